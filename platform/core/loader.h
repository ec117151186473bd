// Scene and prefab files, and copying hierarchies. A file is staged whole, with every reference
// bound, before any object of it joins the world; a file that does not fit creates nothing.
//
// An object:  {"name", "tag", "layer", "active", "transform": {"position", "rotation" (Euler
//              degrees), "scale"}, "components": [{"type": "Name", field: value...}],
//              "children": [...]}
// A placed prefab: {"prefab": "Name", "name"?, "transform"?, "active"?, "parent"?,
//              "overrides": [{"path": "Child/Path", "type": "Component", "fields": {...}},
//                            {"path": "", "active": false}]}
// A scene:    {"objects": [...], "settings": {...}}   A prefab: {"root": {object}}
// References: "Root/Child" (from the scene root; inside a prefab from its root, "" being the
// root), {"path": "...", "type": "Component", "nth": k} for the k-th component of a type,
// {"path": "...", "component": k} for the object's k-th component (which must be of the field's
// type), and {"prefab": "Name"} for a prefab's template object.
// Bounds: files nest at most kMaxJsonDepth (128) levels and objects 64, prefabs placed inside
// included; a prefab may neither place itself nor refer to its own template, directly or through
// others. Numbers must fit their fields (a layer 0..31, a whole number its type, a float 32 bits).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/object.h"

namespace bf {

class World;

struct StagedScene {
    std::string name;
    Json settings = Json::object();
    std::vector<std::unique_ptr<GameObject>> objects;  // depth-first file order
};

// Reads assets/scenes/<name>.json. nullptr with the reason when it does not fit.
std::unique_ptr<StagedScene> StageScene(World& world, const std::string& name, std::string* error);
std::unique_ptr<StagedScene> StageSceneJson(World& world, const Json& scene, const std::string& fileName,
                                            std::string* error);
// Adds the objects to the world and runs their Awake/OnEnable in file order.
void CommitStaged(World& world, StagedScene& staged);
// Places a staged copy of `original` (where the original is, or under `parent`) and commits it.
void CommitCopy(World& world, StagedScene& staged, GameObject& copy, const GameObject& original,
                Transform* parent);

// The scene settings of the scene loaded last (fog, lighting), for the renderer.
const Json& CurrentSceneSettings();

// The template object of a prefab (inactive, never found by lookups), loaded once per world.
GameObject* PrefabTemplate(World& world, const std::string& name, std::string* error);
GameObject* InstantiatePrefab(World& world, const std::string& name, Transform* parent = nullptr);

// A hierarchy as data, with its references written as `ctx` says (paths by default).
Json SerializeObject(const GameObject& obj);

// Instantiate by writing the hierarchy out as data and loading it back: the slow path that
// Instantiate replaced, kept to measure against and to check that both give the same copy.
GameObject* InstantiateThroughData(const GameObject& original, Transform* parent = nullptr);

}  // namespace bf
