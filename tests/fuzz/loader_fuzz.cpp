// The scene and prefab loader. An input is a scene file, optionally followed by the prefabs "p"
// and "q" it may place or refer to, each after a line of "@@".
#include "app/sandbox.h"
#include "platform/core/registry.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/project.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Setup {
    std::filesystem::path dir = bf::fuzz::ScratchDir("loader");
    Setup() {
        bf::fuzz::Quiet();
        std::filesystem::create_directories(dir / "prefabs");
        auto roots = bf::Assets::Roots();
        roots.insert(roots.begin(), dir);
        bf::Assets::SetRoots(roots);
        std::string error;
        if (auto project = bf::Assets::Find("project.json")) bf::Project::Load(project->string(), &error);
        bf::RegisterCoreTypes();
        bf::RegisterSandboxTypes();
        bf::RegisterFacilityTypes();
        bf::RegisterGameTypes();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const auto parts = bf::fuzz::Parts(bf::fuzz::Text(data, size), 3);
    const char* prefabs[] = {"prefabs/p.json", "prefabs/q.json"};
    for (size_t i = 0; i < 2; ++i) {
        if (i + 1 < parts.size()) {
            bf::fuzz::WriteFile(setup.dir / prefabs[i], parts[i + 1]);
        } else {
            std::filesystem::remove(setup.dir / prefabs[i]);
        }
    }
    bf::Json scene;
    std::string error;
    if (!bf::ParseJson(parts[0], scene, &error)) return 0;
    bf::World world;
    bf::World::SetCurrent(&world);
    if (auto staged = bf::StageSceneJson(world, scene, "scenes/fuzz.json", &error)) {
        // What loaded is written back as a copy would be.
        for (auto& o : staged->objects)
            if (!o->transform()->parent()) (void)bf::SerializeObject(*o);
    }
    bf::World::SetCurrent(nullptr);
    return 0;
}
