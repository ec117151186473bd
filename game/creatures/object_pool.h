// The level's object pool: ready-made copies of creatures, food and floating texts handed out by a
// text key and taken back, so that play does not create and destroy scene objects. A copy that is
// handed out is active; one that is given back is deactivated, never destroyed.
//
// Scene layout read by Init(): every direct child of the pool's object is a group whose name is the
// key; the group's first child is the key's template (only ever copied, never handed out; a placed
// prefab works as well as a plain object), its further children are ready copies. When every copy
// of a key is out, the next Pop adds one more copy of the template to the group for good.
//
// A copy whose object was destroyed (a creature whose death routine outlived its corpse) can never
// come back: the pool drops its entry, with one warning, the next time it looks at that key.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class MonoPull : public Behaviour {
public:
    struct PullNode {
        Ref<GameObject> obj;
        // Handed out: true between the Pop that gave `obj` away and the next Return of it.
        bool active = false;

        static void Bind(TypeBuilder<PullNode>& t);
    };

    // The pool of the running level, set by Init. A weak handle, so it reads as null once the
    // level scene is unloaded; tests may simply assign nullptr.
    static Ref<MonoPull> Instance;

    // Builds every group anew from the scene layout and becomes Instance.
    void Init();
    // An activated copy of `key`, made from the template when none is available. Null, with an
    // error in the log, when no group has that name.
    GameObject* Pop(const std::string& key);
    // Takes back a copy handed out under `key` and deactivates it. An object that is not a copy of
    // `key` is refused with an error in the log and the pool stays as it was.
    void Return(GameObject* obj, const std::string& key);
    // The same, under whichever key holds `obj`.
    void Return(GameObject* obj);

    static void Bind(TypeBuilder<MonoPull>& t);

private:
    // One more copy of the key's template, available, appended to the key's list; null when the
    // key has no group or the template is gone.
    PullNode* Extend(const std::string& key);
    const std::string* KeyHolding(const GameObject* obj) const;
    // Removes the entries of `key` whose object is gone, warning once for each.
    static void DropGone(const std::string& key, std::vector<PullNode>& nodes);

    // Every copy of each key, in the order in which it joined the pool.
    std::map<std::string, std::vector<PullNode>> hash;
    // The template of each key.
    std::map<std::string, Ref<GameObject>> aux;
};

}  // namespace bf
