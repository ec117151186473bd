/*
 * Turns scene and prefab JSON into game objects and hands them to a world in one batch. A Stager
 * builds the tree into a staging list and binds references through fixups once their targets
 * exist; CommitStaged then moves the list into the world, and a failure before that drops the list
 * with the world's own lists untouched. Prefabs placed in a file are built from their JSON on the
 * spot, while PrefabTemplate keeps one hidden object tree per name and world for Instantiate to
 * copy. The writing half turns objects back into the same JSON form, which InstantiateThroughData
 * uses to copy by writing and rereading.
 */
#include "platform/core/loader.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/assets.h"
#include "platform/core/engine_access.h"
#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bf {

namespace {

// Settings of the scene committed last, an empty object until then. CommitStaged replaces them
// only for a staging that has a name.
Json g_sceneSettings = Json::object();

// Objects nest at most this deep in one scene or prefab, prefabs placed inside it included.
constexpr int kMaxObjectDepth = 64;

// Names {"hut", "door"} with last "hut" give "hut → door → hut", which shows where a loop of
// prefabs closes.
std::string Chain(const std::vector<std::string>& names, const std::string& last) {
    std::string c;
    for (const std::string& n : names)
        c += Clip(n, 40) + " → ";
    return c + Clip(last, 40);
}

std::optional<Json> ReadJsonAsset(const std::string& relative, std::string* error) {
    auto path = Assets::Find(relative);
    if (!path) {
        if (error) *error = relative + ": file not found in the asset folders";
        return std::nullopt;
    }
    auto text = Assets::ReadText(*path, error);
    if (!text) return std::nullopt;
    Json j;
    std::string why;
    if (!ParseJson(*text, j, &why)) {
        if (error) *error = relative + ": not valid JSON: " + why;
        return std::nullopt;
    }
    return j;
}

// Builds objects from JSON into a staging list; nothing touches the world's lists.
class Stager {
public:
    // The list belongs to the caller and must outlive the stager. When a build throws, the objects
    // made so far are still in it and are destroyed with it.
    Stager(World& w, std::string file, std::vector<std::unique_ptr<GameObject>>& out) : world_(w), out_(out) {
        ctx_.file = std::move(file);
    }

    ReadContext& ctx() { return ctx_; }
    // Set before Build: MakeResolver takes a copy of the flag while component fields are read, so
    // a later change would miss the references already met.
    bool cloneMode = false;

    // `scopeRoot` is the root that local paths start from (nullptr: the scene's roots).
    // `newScope` makes this object the scope root for itself and its children.
    GameObject* Build(const Json& j, GameObject* parent, GameObject* scopeRoot, bool newScope,
                      const std::string& parentPath, int depth = 0) {
        // The root has depth 0, so depth 64 still passes and 65 is refused. The root of a placed
        // prefab counts one deeper than the entry that places it, so nested prefabs use up the
        // same allowance.
        if (depth > kMaxObjectDepth)
            Fail(parentPath, "children", "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        if (!j.is_object())
            Fail(parentPath, "", "expected an object, got " + serialize_detail::TypeOfJson(j));
        if (j.contains("prefab")) return BuildPrefabInstance(j, parent, scopeRoot, parentPath, depth);

        std::string name = "GameObject";
        if (j.contains("name")) {
            if (!j["name"].is_string()) Fail(parentPath, "name", "expected a text");
            name = j["name"].get<std::string>();
        }
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        auto owned = std::make_unique<GameObject>(&world_, name);
        GameObject* go = owned.get();
        EngineAccess::Stage(*go);
        // The object enters the list before its fields are read, so it has an owner if a later key
        // fails, and it stands ahead of its children. PrefabTemplate relies on this when it takes
        // the first entry as the root.
        out_.push_back(std::move(owned));
        if (parent) go->transform()->SetParent(parent->transform(), false);
        // Done before the components are read, so that the root's own references start from itself
        // too.
        if (newScope) scopeRoot = go;

        for (auto& [key, value] : j.items()) {
            if (key == "name" || key == "components" || key == "children") continue;
            if (key == "tag") {
                if (!value.is_string()) Fail(path, "tag", "expected a text");
                if (!Project::Get().HasTag(value.get<std::string>()))
                    Fail(path, "tag", "\"" + Clip(value.get<std::string>()) + "\" is not a tag of the project");
                go->tag = value.get<std::string>();
            } else if (key == "layer") {
                go->layer = ReadLayer(value, path);
            } else if (key == "active") {
                if (!value.is_boolean()) Fail(path, "active", "expected true or false");
                go->SetActive(value.get<bool>());
            } else if (key == "transform") {
                ReadTransform(value, *go->transform(), path);
            } else {
                Fail(path, Clip(key), "unknown key of an object");
            }
        }
        // Components wait until the loop has gone through the other keys, so tag, layer, active
        // state and transform are set before any component is added, whatever order the file gives
        // them in.
        if (j.contains("components")) ReadComponents(j["components"], go, scopeRoot, path);
        if (j.contains("children")) {
            const Json& kids = j["children"];
            if (!kids.is_array()) Fail(path, "children", "expected an array");
            for (auto& k : kids)
                Build(k, go, scopeRoot, false, path, depth + 1);
        }
        return go;
    }

    // FindScene searches these for scene paths, so they have to be set after the last Build and
    // before the fixups run.
    void SetSceneRoots(std::vector<GameObject*> roots) { sceneRoots_ = std::move(roots); }
    // The prefab whose file this stager reads, so that it cannot place itself.
    void ReadingPrefab(const std::string& name) { placing_.push_back(name); }
    std::vector<GameObject*> StagedRoots() const {
        std::vector<GameObject*> r;
        for (auto& o : out_)
            if (!o->transform()->parent()) r.push_back(o.get());
        return r;
    }

private:
    // Puts the place into the context first, because ctx_.Fail builds its message from there.
    // Being noreturn, it depends on ctx_.Fail throwing; callers go straight on to use the value
    // they have just checked.
    [[noreturn]] void Fail(const std::string& path, const std::string& field, const std::string& what) {
        ctx_.objectPath = path;
        ctx_.field = field;
        ctx_.Fail(what);
    }

    int ReadLayer(const Json& v, const std::string& path) {
        if (v.is_number()) {
            // The range is tested in 64 bits before the value is narrowed to int: 4294967296 is
            // refused here, where a plain conversion could have turned it into layer 0. A fraction
            // such as 3.0 is refused as well.
            if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31 ||
                (v.is_number_unsigned() && v.get<uint64_t>() > 31))
                Fail(path, "layer", "layer numbers are 0 to 31, not " + Clip(v.dump()));
            return v.get<int>();
        }
        if (!v.is_string()) Fail(path, "layer", "expected a layer name");
        int l = Project::Get().LayerIndex(v.get<std::string>());
        if (l < 0) Fail(path, "layer", "\"" + Clip(v.get<std::string>()) + "\" is not a layer of the project");
        return l;
    }

    // Parts that are not given keep their present values, which lets a placed prefab change its
    // position and keep the rotation and scale from its file. Keys apply in file order, so of
    // "rotation" and "quaternion" in one transform the later one counts.
    void ReadTransform(const Json& t, Transform& tr, const std::string& path) {
        if (!t.is_object()) Fail(path, "transform", "expected an object");
        ctx_.objectPath = path;
        for (auto& [key, value] : t.items()) {
            ctx_.field = "transform." + key;
            if (key == "position") {
                Serializer<Vector3>::Read(value, tr.localPosition, ctx_);
            } else if (key == "rotation") {
                Serializer<Quaternion>::Read(value, tr.localRotation, ctx_);
            } else if (key == "quaternion") {
                Vector4 q;
                Serializer<Vector4>::Read(value, q, ctx_);
                // The file gives x, y, z, w while the constructor takes w first. Normalizing keeps
                // the rotation at unit length when the written numbers are rounded.
                tr.localRotation = glm::normalize(Quaternion(q.w, q.x, q.y, q.z));
            } else if (key == "scale") {
                Serializer<Vector3>::Read(value, tr.localScale, ctx_);
            } else {
                ctx_.field = "transform." + Clip(key);
                ctx_.Fail("unknown key of a transform");
            }
        }
        ctx_.field.clear();
    }

    void ReadComponents(const Json& list, GameObject* go, GameObject* scopeRoot, const std::string& path) {
        if (!list.is_array()) Fail(path, "components", "expected an array");
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& cj = list[i];
            std::string at = "components[" + std::to_string(i) + "]";
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                Fail(path, at, "a component needs a \"type\" text");
            std::string typeName = cj["type"].get<std::string>();
            const TypeInfo* type = Registry::Find(typeName);
            if (!type) Fail(path, at + ".type", "unknown type \"" + Clip(typeName) + "\"");
            if (typeName == "Transform") Fail(path, at, "the transform is given by the \"transform\" key");
            // Two messages for two mistakes: a type with fromComponent but no createComponent is a
            // base that can't be added by itself, and a type with neither is no component at all.
            if (!type->createComponent && type->fromComponent)
                Fail(path, at + ".type", "\"" + typeName + "\" is only a base of component types");
            if (!type->createComponent)
                Fail(path, at + ".type", "\"" + typeName + "\" is not a component type");
            Component* c = go->AddComponent(*type);
            ReadFields(*type, c, cj, scopeRoot, path, typeName, {"type"});
        }
    }

public:
    void ReadFields(const TypeInfo& type, Component* c, const Json& fields, GameObject* scopeRoot,
                    const std::string& path, const std::string& typeName,
                    std::initializer_list<const char*> skip) {
        // The field readers take an untyped pointer, so it must be the one the type's fields are
        // based on. fromComponent supplies it where the type has one; the same conversion is used
        // for writing and copying.
        void* self = type.fromComponent ? type.fromComponent(c) : c;
        ctx_.objectPath = path;
        // Each component gets a fresh resolver, since the scope can differ between calls: an
        // override resolves from the placing file's scope, the prefab's own components from the
        // prefab root.
        ctx_.resolve = MakeResolver(scopeRoot);
        for (auto& [key, value] : fields.items()) {
            bool skipped = false;
            // A component entry keeps "type" among its fields, so that key must be passed over.
            // Overrides hold their fields in a separate object and pass an empty list.
            for (const char* s : skip)
                skipped = skipped || key == s;
            if (skipped) continue;
            ctx_.field = typeName + "." + key;
            const TypeInfo::Field* f = type.FindField(key);
            if (!f) {
                ctx_.field = typeName + "." + Clip(key);
                ctx_.Fail("unknown field of " + typeName);
            }
            f->read(self, value, ctx_);
        }
        ctx_.field.clear();
    }

    std::function<bool(const Json&, RefTarget&, std::string&)> MakeResolver(GameObject* scopeRoot) {
        // The root is held by a Ref, which reads as null once the object is gone, and `hadScope`
        // tells that case from a scene reference that never had a root. Without the flag, a lost
        // prefab root would turn a local path into a search of the scene. The lambda also captures
        // this stager, so it may run only while the stager lives.
        return [this, scope = Ref<GameObject>(scopeRoot), clone = cloneMode,
                hadScope = scopeRoot != nullptr](const Json& ref, RefTarget& out, std::string& err) {
            GameObject* root = scope.get();
            if (hadScope && !root) return err = "the prefab root is gone", false;
            return Resolve(ref, hadScope ? root : nullptr, clone, out, err);
        };
    }

private:
    // `root` is the prefab root that local paths start from, or nullptr for scene paths.
    bool Resolve(const Json& ref, GameObject* root, bool clone, RefTarget& out, std::string& err) {
        if (ref.is_string()) return ResolvePath(ref.get<std::string>(), root, out, err);
        // The comma form used here and below stores the message and then returns false.
        if (!ref.is_object()) return err = "a reference is a path, an object or null", false;
        if (ref.contains("prefab")) return ResolvePrefab(ref, out, err);
        // The copy forms count only in clone mode. In a data file, {"id": 5} passes this line, has
        // no "path" and ends in the error below.
        if (clone && (ref.contains("local") || ref.contains("id"))) return ResolveCopied(ref, root, out, err);
        if (ref.contains("path")) {
            if (!OnlyKeys(ref, {"path", "type", "nth", "component"}, err)) return false;
            if (!ref["path"].is_string()) return err = "\"path\" of a reference must be a text", false;
            return ResolvePath(ref["path"].get<std::string>(), root, out, err) && PickComponent(ref, out, err);
        }
        err = "a reference is a path, {\"path\": ...}, {\"prefab\": ...} or null, not " + Clip(ref.dump());
        return false;
    }

    // Refuses unknown keys, so that a misspelt "nth" is reported and does not silently select the
    // first match.
    static bool OnlyKeys(const Json& ref, std::initializer_list<const char*> allowed, std::string& err) {
        for (auto& [key, value] : ref.items()) {
            (void)value;
            bool known = false;
            for (const char* a : allowed)
                known = known || key == a;
            if (!known) return err = "\"" + Clip(key) + "\" is not a key of a reference", false;
        }
        return true;
    }

    bool ResolvePath(const std::string& p, GameObject* root, RefTarget& out, std::string& err) {
        out.object = root ? FindLocal(root, p) : FindScene(p);
        if (!out.object) err = "reference \"" + Clip(p) + "\" points at nothing";
        return out.object != nullptr;
    }

    bool ResolvePrefab(const Json& ref, RefTarget& out, std::string& err) {
        if (!OnlyKeys(ref, {"prefab"}, err)) return false;
        if (!ref["prefab"].is_string()) return err = "a prefab reference needs a name", false;
        // This can load another prefab while one is still being built. PrefabTemplate's list of
        // names in progress is what ends a circle of such references.
        out.object = PrefabTemplate(world_, ref["prefab"].get<std::string>(), &err);
        return out.object != nullptr;
    }

    // The forms Instantiate writes: a child path by indices inside the copy, or an outside object
    // by its handle.
    bool ResolveCopied(const Json& ref, GameObject* root, RefTarget& out, std::string& err) {
        // The indices lead down from the copy's root: [1, 0] is the first child of the second
        // child, and an empty list is the root itself. A root is needed here;
        // InstantiateThroughData provides it by building with newScope.
        if (ref.contains("local")) {
            Transform* t = root->transform();
            for (auto& idx : ref["local"]) {
                const int i = idx.get<int>();
                if (i < 0 || i >= t->childCount()) return err = "a copied reference lost its target", false;
                t = t->GetChild(i);
            }
            out.object = t->gameObject();
        } else {
            const uint64_t id = ref["id"].get<uint64_t>();
            // The handle is packed into one number, the first part in the low 32 bits:
            // 0x0000000200000005 unpacks to {5, 2}.
            Object* o = HandleTable::Get({static_cast<uint32_t>(id & 0xffffffffu), static_cast<uint32_t>(id >> 32)});
            // The cast gives null both for a handle that finds nothing and for an object that is
            // not a GameObject, so one check covers the two.
            out.object = dynamic_cast<GameObject*>(o);
            if (!out.object) return err = "a copied reference points at a destroyed object", false;
        }
        // The index is -1 when the reference meant the object itself; ComponentIndex writes that
        // for a null component.
        if (ref.contains("component")) out.componentIndex = ref["component"].get<int>();
        return true;
    }

    // {"type": "T", "nth": k}: the k-th component of type T; {"component": k}: the k-th component.
    bool PickComponent(const Json& ref, RefTarget& out, std::string& err) {
        const std::string& path = ref["path"].get_ref<const std::string&>();
        if (ref.contains("component")) {
            if (ref.contains("type")) return err = "a reference gives \"component\" or \"type\", not both", false;
            const Json& c = ref["component"];
            // The transform is part of this list, so it takes up a number as well.
            const int count = static_cast<int>(out.object->components().size());
            if (!c.is_number_integer() || !std::in_range<int>(c.get<int64_t>()) || c.get<int64_t>() < 0 ||
                c.get<int64_t>() >= count)
                return err = Clip(path) + " has no component number " + Clip(c.dump()), false;
            out.componentIndex = c.get<int>();
            return true;
        }
        // With neither "component" nor "type" the reference stays on the object, and no component
        // index is set.
        if (!ref.contains("type")) {
            if (ref.contains("nth")) return err = "\"nth\" of a reference needs a \"type\"", false;
            return true;
        }
        if (!ref["type"].is_string()) return err = "\"type\" of a reference must be a text", false;
        const std::string& typeName = ref["type"].get_ref<const std::string&>();
        int nth = 0;
        if (ref.contains("nth")) {
            const Json& n = ref["nth"];
            if (!n.is_number_integer() || n.get<int64_t>() < 0 || n.get<int64_t>() > 1000)
                return err = "\"nth\" of a reference must be a whole number from 0", false;
            nth = n.get<int>();
        }
        const TypeInfo* want = Registry::Find(typeName);
        if (!want) return err = "unknown type \"" + Clip(typeName) + "\" in a reference", false;
        int seen = 0;
        auto& comps = out.object->components();
        for (size_t i = 0; i < comps.size(); ++i) {
            const TypeInfo* t = comps[i]->type();
            // `seen` advances only on a match, because && stops before it otherwise. For
            // components Transform, Light, Mesh, Light, type "Light" with nth 1 passes over index
            // 1 and picks index 3. Types derived from the wanted one match too.
            if (t && t->IsA(*want) && seen++ == nth) {
                out.componentIndex = static_cast<int>(i);
                return true;
            }
        }
        return err = Clip(path) + " has no " + want->name + (nth ? " number " + std::to_string(nth) : ""), false;
    }

    // Searches below `root` only. An empty path or "." means the root itself, which an override
    // uses to address the top object of its prefab.
    GameObject* FindLocal(GameObject* root, const std::string& p) {
        if (p.empty() || p == ".") return root;
        Transform* t = root->transform()->Find(p);
        return t ? t->gameObject() : nullptr;
    }

    GameObject* FindScene(const std::string& pathIn) {
        std::string_view path = pathIn;
        if (!path.empty() && path.front() == '/') path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view rootName = path.substr(0, slash);
        // Roots may share a name, so a root that lacks the rest of the path does not end the
        // search. The staged roots come first and win over a kept object with the same path.
        for (GameObject* r : sceneRoots_) {
            if (r->name != rootName) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
        }
        // Objects kept from earlier scenes can be referred to as well.
        for (GameObject* r : world_.Roots()) {
            if (!EngineAccess::Persistent(*r) || r->name != rootName) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
        }
        return nullptr;
    }

    GameObject* BuildPrefabInstance(const Json& j, GameObject* parent, GameObject* outerScope,
                                    const std::string& parentPath, int depth) {
        if (!j["prefab"].is_string()) Fail(parentPath, "prefab", "expected a prefab name");
        std::string prefabName = j["prefab"].get<std::string>();
        // The list holds the prefabs now being placed, not those already finished: a prefab may
        // appear many times side by side but never inside itself.
        if (std::find(placing_.begin(), placing_.end(), prefabName) != placing_.end())
            Fail(parentPath, "prefab", "prefab \"" + Clip(prefabName) + "\" places itself (" + Chain(placing_, prefabName) + ")");
        std::string error;
        auto prefab = ReadJsonAsset("prefabs/" + prefabName + ".json", &error);
        if (!prefab) Fail(parentPath, "prefab", error);
        if (!prefab->is_object() || !prefab->contains("root"))
            Fail(parentPath, "prefab", "prefabs/" + prefabName + ".json: expected {\"root\": {object}}");
        // Errors inside the prefab must name its file, while errors in the overrides must name the
        // file that places it, so the name is switched for the build and put back after it.
        std::string savedFile = ctx_.file;
        ctx_.file = "prefabs/" + prefabName + ".json";
        placing_.push_back(prefabName);
        // Marks where this prefab's fixups begin. With three already pending, only those from the
        // fourth on run below; the earlier ones belong to the outer file, whose targets may not
        // exist yet.
        const size_t firstFixup = ctx_.DeferredCount();
        // No outer scope is passed and newScope is true, so paths in the prefab's file start at
        // its own root wherever it is placed.
        GameObject* go = Build((*prefab)["root"], parent, nullptr, true, parentPath, depth + 1);
        // An override may read over a list that a pending reference points into (a button's calls
        // with more calls than the prefab's): bind the prefab's own references first.
        ctx_.RunFixups(firstFixup);
        placing_.pop_back();
        ctx_.file = savedFile;
        std::string path = (parentPath.empty() ? "" : parentPath + "/");
        for (auto& [key, value] : j.items()) {
            if (key == "prefab") continue;
            if (key == "name") {
                if (!value.is_string()) Fail(path + go->name, "name", "expected a text");
                // Messages for the keys that follow use the new name, since their path is put
                // together from go->name each time.
                go->name = value.get<std::string>();
            } else if (key == "transform") {
                ReadTransform(value, *go->transform(), path + go->name);
            } else if (key == "active") {
                if (!value.is_boolean()) Fail(path + go->name, "active", "expected true or false");
                go->SetActive(value.get<bool>());
            } else if (key == "tag") {
                if (!value.is_string() || !Project::Get().HasTag(value.get<std::string>()))
                    Fail(path + go->name, "tag", "not a tag of the project");
                go->tag = value.get<std::string>();
            } else if (key == "layer") {
                go->layer = ReadLayer(value, path + go->name);
            } else if (key == "overrides") {
                // The overrides are written in the placing file, so their references resolve from
                // that file's scope and not from inside the prefab.
                ApplyOverrides(value, go, outerScope, path + go->name);
            } else {
                Fail(path + go->name, Clip(key), "unknown key of a placed prefab");
            }
        }
        return go;
    }

    void ApplyOverrides(const Json& list, GameObject* instance, GameObject* outerScope,
                        const std::string& path) {
        if (!list.is_array()) Fail(path, "overrides", "expected an array");
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& o = list[i];
            std::string at = "overrides[" + std::to_string(i) + "]";
            if (!o.is_object()) Fail(path, at, "expected an object");
            // Without a "path" the override applies to the prefab's root.
            std::string sub = o.contains("path") && o["path"].is_string() ? o["path"].get<std::string>() : "";
            GameObject* target = FindLocal(instance, sub);
            if (!target) Fail(path, at + ".path", "\"" + Clip(sub) + "\" is not inside the prefab");
            std::string targetPath = sub.empty() ? path : path + "/" + sub;
            if (o.contains("active")) {
                if (!o["active"].is_boolean()) Fail(targetPath, at + ".active", "expected true or false");
                target->SetActive(o["active"].get<bool>());
            }
            // The type is optional: an entry may switch an object on or off without touching a
            // component.
            if (o.contains("type")) {
                if (!o["type"].is_string()) Fail(targetPath, at + ".type", "expected a component type");
                std::string typeName = o["type"].get<std::string>();
                const TypeInfo* type = Registry::Find(typeName);
                if (!type) Fail(targetPath, at + ".type", "unknown type \"" + Clip(typeName) + "\"");
                Component* c = target->GetComponentByTypeName(typeName);
                if (!c) Fail(targetPath, at + ".type", "the prefab has no " + typeName + " there");
                // The conditional yields a temporary in both cases, and binding it to a const
                // reference keeps it alive to the end of the block.
                const Json& fields = o.contains("fields") ? o["fields"] : Json::object();
                if (!fields.is_object()) Fail(targetPath, at + ".fields", "expected an object");
                ReadFields(*c->type(), c, fields, outerScope, targetPath, typeName, {});
            }
        }
    }

    World& world_;
    std::vector<std::unique_ptr<GameObject>>& out_;
    ReadContext ctx_;
    std::vector<GameObject*> sceneRoots_;
    // ReadingPrefab puts the name of a template's own file at the front.
    std::vector<std::string> placing_;  // prefabs being placed, outermost first
};

// Parsed prefab templates per world; a handle goes null with its world's objects.
std::unordered_map<World*, std::map<std::string, Ref<GameObject>>>& Templates() {
    static std::unordered_map<World*, std::map<std::string, Ref<GameObject>>> t;
    return t;
}

}  // namespace

// Returns the staged scene without committing it, so the caller can still drop it. Any failure
// gives null and a message, and the objects built so far go with `staged`.
std::unique_ptr<StagedScene> StageSceneJson(World& world, const Json& scene, const std::string& fileName,
                                            std::string* error) {
    auto staged = std::make_unique<StagedScene>();
    staged->name = fileName;
    try {
        if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
            throw DataError(fileName + ": expected {\"objects\": [...]}");
        for (auto& [k, v] : scene.items())
            if (k != "objects" && k != "settings")
                throw DataError(fileName + ": unknown key \"" + Clip(k) + "\" of a scene");
        // The JSON may have been built in memory and so never met ParseJson's depth limit. The
        // check stands before the settings are copied and the objects built, since both recurse
        // into the value.
        if (JsonDeeperThan(scene, kMaxJsonDepth))
            throw DataError(fileName + ": nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        if (scene.contains("settings")) staged->settings = scene["settings"];
        Stager st(world, fileName, staged->objects);
        for (auto& o : scene["objects"])
            st.Build(o, nullptr, nullptr, false, "");
        // Fixups wait for the complete list of roots, so a reference may point to an object that
        // the file gives later.
        st.SetSceneRoots(st.StagedRoots());
        st.ctx().RunFixups();
    } catch (const DataError& e) {
        if (error) *error = e.what();
        return nullptr;
    } catch (const std::exception& e) {
        if (error) *error = fileName + ": " + e.what();
        return nullptr;
    }
    return staged;
}

std::unique_ptr<StagedScene> StageScene(World& world, const std::string& name, std::string* error) {
    std::string file = "scenes/" + name + ".json";
    auto j = ReadJsonAsset(file, error);
    if (!j) return nullptr;
    auto staged = StageSceneJson(world, *j, file, error);
    // Replaces the file path that StageSceneJson stored: "scenes/cove.json" becomes "cove".
    if (staged) staged->name = name;
    return staged;
}

void CommitStaged(World& world, StagedScene& staged) {
    // Copies and prefab templates are staged without a name, so committing them in the middle of
    // play leaves the scene's settings alone.
    if (!staged.name.empty()) g_sceneSettings = staged.settings;
    // Everything is adopted between BeginBatch and EndBatch, so no object is treated as having
    // joined before the whole group is in the world.
    world.BeginBatch();
    for (auto& o : staged.objects)
        EngineAccess::Adopt(world, std::move(o));
    // Adopting has moved the pointers out and left empty entries. Raw pointers to the objects stay
    // valid, because ownership moved and the objects did not.
    staged.objects.clear();
    world.EndBatch();
}

// Hands out a reference to the stored value, so its contents change when the next named scene is
// committed. Copy what has to outlast that.
const Json& CurrentSceneSettings() {
    return g_sceneSettings;
}

namespace {
// Templates being built per world: a template whose references lead back to itself is refused
// rather than loaded again without end.
std::unordered_map<World*, std::vector<std::string>>& Loading() {
    static std::unordered_map<World*, std::vector<std::string>> l;
    return l;
}
// Takes the name off the list on every way out, early returns and exceptions included. Nested
// loads end in reverse order, so the last entry is always the guard's own. Holding a reference is
// sound because an unordered_map does not move its elements when it grows.
struct LoadingGuard {
    std::vector<std::string>& list;
    LoadingGuard(World& w, const std::string& name) : list(Loading()[&w]) { list.push_back(name); }
    ~LoadingGuard() { list.pop_back(); }
};
}  // namespace

GameObject* PrefabTemplate(World& world, const std::string& name, std::string* error) {
    auto& cache = Templates()[&world];
    // An entry counts only while its handle is alive; a template that has been destroyed is built
    // again from its file.
    if (auto it = cache.find(name); it != cache.end() && it->second) return it->second.get();
    std::string file = "prefabs/" + name + ".json";
    if (auto& loading = Loading()[&world]; std::find(loading.begin(), loading.end(), name) != loading.end()) {
        if (error)
            *error = "prefab \"" + Clip(name) + "\" refers to itself (" + Chain(loading, name) + ")";
        return nullptr;
    }
    // Must follow the search above, which would otherwise find this very load and refuse it.
    LoadingGuard guard(world, name);
    auto j = ReadJsonAsset(file, error);
    if (!j) return nullptr;
    if (!j->is_object() || !j->contains("root")) {
        if (error) *error = file + ": expected {\"root\": {object}}";
        return nullptr;
    }
    StagedScene staged;
    try {
        Stager st(world, file, staged.objects);
        // Enters the name before building, so that the prefab's file cannot place itself at any
        // depth.
        st.ReadingPrefab(name);
        st.Build((*j)["root"], nullptr, nullptr, true, "");
        st.ctx().RunFixups();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    GameObject* shelf = nullptr;
    // The shelf's handle sits in the same cache as the templates: it is created once per world,
    // and again only if the object has gone.
    if (auto it = cache.find(""); it != cache.end() && it->second) shelf = it->second.get();
    if (!shelf) {
        // Templates live under one inactive, hidden root so that they never wake or get found.
        shelf = world.CreateObject("__templates");
        shelf->SetActive(false);
        EngineAccess::Hide(*shelf);
        world.DontDestroyOnLoad(shelf);
        cache[""] = shelf;
    }
    GameObject* root = staged.objects.front().get();
    // Hung below the inactive shelf before the commit, so the template is already inactive in the
    // hierarchy when it joins the world.
    root->transform()->SetParent(shelf->transform(), false);
    EngineAccess::Hide(*root);
    CommitStaged(world, staged);
    // Stored only after success; a failed load leaves no entry, and the next call reads the file
    // again.
    cache[name] = root;
    return root;
}

namespace {
// Records for each object the child indices leading to it from the top: the top has an empty path,
// and the first child of its second child has [1, 0]. WriteObject and Build keep the order of
// children, so the same indices find the twin in the copy. `path` is shared scratch and is back to
// its old state after each child.
void IndexSubtree(const GameObject* go, std::vector<int>& path,
                  std::unordered_map<const GameObject*, std::vector<int>>& out) {
    out[go] = path;
    auto& kids = go->transform()->children();
    for (size_t i = 0; i < kids.size(); ++i) {
        path.push_back(static_cast<int>(i));
        IndexSubtree(kids[i]->gameObject(), path, out);
        path.pop_back();
    }
}

// Gives the position in the full component list, transform included, or -1 for a null component or
// one the object does not hold.
int ComponentIndex(const GameObject* obj, const Component* comp) {
    if (!comp) return -1;
    auto& cs = obj->components();
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i].get() == comp) return static_cast<int>(i);
    return -1;
}

Json WriteObject(const GameObject& go, WriteContext& ctx, bool exact) {
    Json o = Json::object();
    // Tag, layer and active state are written only where they differ from a new object's defaults,
    // so the output stays short and Build fills in the rest.
    o["name"] = go.name;
    if (go.tag != "Untagged") o["tag"] = go.tag;
    const auto& layers = Project::Get().layers;
    if (go.layer != 0) {
        // A layer without a name is written as its number; ReadLayer accepts both forms.
        if (go.layer < static_cast<int>(layers.size()) && !layers[go.layer].empty()) {
            o["layer"] = layers[go.layer];
        } else {
            o["layer"] = go.layer;
        }
    }
    if (!go.activeSelf()) o["active"] = false;
    const Transform& t = *go.transform();
    Json tj = Json::object();
    tj["position"] = Serializer<Vector3>::Write(t.localPosition, ctx);
    // The exact form stores the four components in the order ReadTransform expects, x, y, z, w,
    // and avoids converting the rotation to another form and back. The other form uses the
    // "rotation" key of the data files.
    if (exact) {
        tj["quaternion"] =
            Json::array({t.localRotation.x, t.localRotation.y, t.localRotation.z, t.localRotation.w});
    } else {
        tj["rotation"] = Serializer<Quaternion>::Write(t.localRotation, ctx);
    }
    tj["scale"] = Serializer<Vector3>::Write(t.localScale, ctx);
    o["transform"] = tj;
    Json comps = Json::array();
    for (auto& c : go.components()) {
        if (c.get() == go.transform() || c->destroyed()) continue;
        const TypeInfo* type = c->type();
        if (!type || !type->createComponent) {
            const Component& unregistered = *c;
            Log::Warningf("{}: a component of unregistered type {} is not copied", go.Path(),
                          DemangledName(typeid(unregistered)));
            continue;
        }
        Json cj = Json::object();
        cj["type"] = type->name;
        const void* self = type->fromComponent ? type->fromComponent(c.get()) : c.get();
        // Inherited fields have to be included, because ReadFields looks up every key through the
        // component's one TypeInfo.
        for (const TypeInfo::Field* f : type->AllFields())
            cj[f->name] = f->write(self, ctx);
        comps.push_back(std::move(cj));
    }
    if (!comps.empty()) o["components"] = std::move(comps);
    Json kids = Json::array();
    for (Transform* child : t.children())
        kids.push_back(WriteObject(*child->gameObject(), ctx, exact));
    if (!kids.empty()) o["children"] = std::move(kids);
    return o;
}
}  // namespace

// Gives the data file form. The context keeps its default way of writing references, unlike the
// one in InstantiateThroughData.
Json SerializeObject(const GameObject& obj) {
    WriteContext ctx;
    return WriteObject(obj, ctx, false);
}

GameObject* InstantiateThroughData(const GameObject& original, Transform* parent) {
    World* w = original.world();
    if (!w) throw std::logic_error("Instantiate of an object outside any world");
    std::unordered_map<const GameObject*, std::vector<int>> inside;
    std::vector<int> path;
    // The index has to be complete before anything is written, since the reference writer asks it
    // whether a target lies inside the copied tree.
    IndexSubtree(&original, path, inside);
    WriteContext wctx;
    // Writes the two forms that ResolveCopied reads. A target inside the tree becomes a path of
    // indices, so the copy refers to its own twin; a target outside keeps its identity through its
    // handle.
    wctx.writeRef = [&](const GameObject* obj, const Component* comp) -> Json {
        Json r = Json::object();
        if (auto it = inside.find(obj); it != inside.end()) {
            r["local"] = it->second;
        } else {
            r["id"] = obj->instanceId();
        }
        r["component"] = ComponentIndex(obj, comp);
        return r;
    };
    Json data = WriteObject(original, wctx, true);
    data["name"] = original.name + "(Clone)";
    StagedScene staged;
    GameObject* root = nullptr;
    try {
        Stager st(*w, "copy of " + original.Path(), staged.objects);
        st.cloneMode = true;
        // newScope makes the copy's root the start of each "local" path. Build's depth limit holds
        // here too: a hierarchy with objects more than 64 levels below its root fails and gives
        // null.
        root = st.Build(data, nullptr, nullptr, true, "");
        st.ctx().RunFixups();
    } catch (const std::exception& e) {
        Log::Errorf("Instantiate failed: {}", e.what());
        return nullptr;
    }
    CommitCopy(*w, staged, *root, original, parent);
    return root;
}

// The first call for a name reads the file, and later ones copy the template. The template is
// inactive only through its shelf, and Instantiate copies each object's own active flag, so the
// copy comes out as active as the prefab's file made it.
GameObject* InstantiatePrefab(World& world, const std::string& name, Transform* parent) {
    std::string error;
    GameObject* t = PrefabTemplate(world, name, &error);
    if (!t) {
        Log::Errorf("Prefab '{}' could not be loaded: {}", name, error);
        return nullptr;
    }
    return Instantiate(*t, parent);
}

}  // namespace bf
