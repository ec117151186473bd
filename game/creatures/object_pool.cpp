/*
 * Keeps two maps in step: `hash` lists the copies of each key with a flag for those handed out,
 * and `aux` holds the template that further copies are made from. Init must run first, since it
 * fills both maps; until then Pop and Return know no key. Pop clears out destroyed copies, takes
 * the first free one and falls back on Extend when there is none. Return by object alone searches
 * for the key and then hands over to Return with a key, which does the actual release.
 */
#include "game/creatures/object_pool.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace bf {

Ref<MonoPull> MonoPull::Instance;

void MonoPull::PullNode::Bind(TypeBuilder<PullNode>& t) {
    t.field("obj", &PullNode::obj).field("active", &PullNode::active);
}

// A group with children T, A and B ends up with T as its template and A and B as free copies.
// Nothing is activated or deactivated here, so the copies keep the state the scene gave them.
void MonoPull::Init() {
    Instance = this;
    hash.clear();
    aux.clear();
    for (Transform* groupTransform : transform()->children()) {
        GameObject* group = groupTransform->gameObject();
        const std::string& key = group->name;
        if (hash.contains(key)) {
            Log::Errorf("MonoPull {}: a second pool group named \"{}\" is ignored; the first one is kept",
                        gameObject()->Path(), key);
            continue;
        }
        if (groupTransform->childCount() == 0) {
            Log::Errorf("MonoPull {}: pool group \"{}\" has no template (its first child) and is ignored",
                        gameObject()->Path(), key);
            continue;
        }
        // Reached only after both checks, so `hash` and `aux` hold the same keys. Indexing creates
        // the list even for a group with a template alone; Pop then finds the key and extends the
        // empty list.
        std::vector<PullNode>& nodes = hash[key];
        aux[key] = groupTransform->GetChild(0)->gameObject();
        for (int i = 1; i < groupTransform->childCount(); ++i)
            nodes.push_back(PullNode{groupTransform->GetChild(i)->gameObject(), false});
    }
}

GameObject* MonoPull::Pop(const std::string& key) {
    auto it = hash.find(key);
    if (it == hash.end()) {
        Log::Errorf("MonoPull: Pop(\"{}\"): no pool group has that name", key);
        return nullptr;
    }
    // Must come before the search: erasing shifts the entries `node` would point at, and a
    // destroyed copy still marked free could otherwise be picked and dereferenced below.
    DropGone(key, it->second);
    PullNode* node = nullptr;
    for (PullNode& candidate : it->second)
        if (!candidate.active) {
            node = &candidate;
            break;
        }
    if (!node) node = Extend(key);
    if (!node) return nullptr;
    node->active = true;
    GameObject* obj = node->obj.get();
    obj->SetActive(true);
    return obj;
}

MonoPull::PullNode* MonoPull::Extend(const std::string& key) {
    auto nodes = hash.find(key);
    auto templ = aux.find(key);
    if (nodes == hash.end() || templ == aux.end()) {
        Log::Errorf("MonoPull: Extend(\"{}\"): no pool group has that name", key);
        return nullptr;
    }
    GameObject* original = templ->second.get();
    if (!original) {
        Log::Errorf("MonoPull: the template of pool group \"{}\" was destroyed; no copy can be made", key);
        return nullptr;
    }
    // Under the template's own parent with its local placement: the same world position and
    // rotation as the template.
    GameObject* copy = Instantiate(*original, original->transform()->parent());
    if (!copy) return nullptr;
    // Added as free, because marking it handed out is Pop's job. The push may move the whole list,
    // so the pointer returned is good only until the list next changes.
    nodes->second.push_back(PullNode{copy, false});
    return &nodes->second.back();
}

void MonoPull::Return(GameObject* obj, const std::string& key) {
    auto it = hash.find(key);
    if (it == hash.end()) {
        Log::Errorf("MonoPull: Return(\"{}\"): no pool group has that name", key);
        return;
    }
    DropGone(key, it->second);
    if (obj)
        for (PullNode& node : it->second)
            if (node.obj == obj) {
                // Returning a copy that is already free also ends here and merely repeats both
                // steps.
                node.active = false;
                obj->SetActive(false);
                return;
            }
    Log::Errorf("MonoPull: Return(\"{}\"): {} is not a copy of that pool group", key,
                obj ? obj->Path() : std::string("a null object"));
}

void MonoPull::Return(GameObject* obj) {
    for (auto& [key, nodes] : hash)
        DropGone(key, nodes);
    // The pointer refers to the key inside the map. It stays valid through the call below, which
    // may erase list entries but no map keys.
    const std::string* key = KeyHolding(obj);
    if (!key) {
        Log::Errorf("MonoPull: Return: {} is not a copy of any pool group",
                    obj ? obj->Path() : std::string("a null object"));
        return;
    }
    Return(obj, *key);
}

const std::string* MonoPull::KeyHolding(const GameObject* obj) const {
    if (!obj) return nullptr;
    for (const auto& [key, nodes] : hash)
        for (const PullNode& node : nodes)
            if (node.obj == obj) return &key;
    return nullptr;
}

// The remaining copies keep their order. A list that becomes empty stays in `hash`, so its key can
// still be extended from the template.
void MonoPull::DropGone(const std::string& key, std::vector<PullNode>& nodes) {
    std::erase_if(nodes, [&key](const PullNode& node) {
        if (node.obj) return false;
        Log::Warningf("MonoPull: a copy of pool group \"{}\" was destroyed and leaves the pool", key);
        return true;
    });
}

void MonoPull::Bind(TypeBuilder<MonoPull>& t) {
    t.base<Behaviour>()
        .instance(&MonoPull::Instance)
        .field("hash", &MonoPull::hash)
        .field("aux", &MonoPull::aux)
        .method("Init", &MonoPull::Init);
}

}  // namespace bf
