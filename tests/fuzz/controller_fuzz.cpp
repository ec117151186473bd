// Animator controller files, and a few frames of an animator playing what loaded.
#include "platform/animation/animation_internal.h"
#include "platform/core/world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Takes every event a controller may send, so that playback reaches the message path.
class Receiver : public bf::Behaviour {
public:
    int calls = 0;
    void Take() { ++calls; }
    void TakeInt(int) { ++calls; }
    static void Bind(bf::TypeBuilder<Receiver>& t) {
        t.base<bf::Behaviour>().method("AE_Hide", &Receiver::Take).method("AE_Count", &Receiver::TakeInt);
    }
};

struct Setup {
    Setup() {
        bf::fuzz::Quiet();
        bf::RegisterAnimationTypes();
        bf::Registry::Register<Receiver>("Receiver");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    bf::Json j;
    std::string error;
    if (!bf::ParseJson(bf::fuzz::Text(data, size), j, &error)) return 0;
    auto controller = bf::AnimatorController::FromJson(j, "fuzz", "animators/fuzz.json", &error);
    if (!controller) return 0;
    bf::World world;
    bf::World::SetCurrent(&world);
    bf::Animation::Attach(world);
    bf::GameObject* go = world.CreateObject("Animated");
    go->AddComponent<Receiver>();
    auto* animator = go->AddComponent<bf::Animator>();
    animator->controller = controller;
    // Every trigger and bool set, so that conditioned transitions get their chance.
    for (const auto& p : controller->data().parameters) {
        if (p.kind == bf::ParamKind::Trigger) animator->SetTrigger(p.name);
        if (p.kind == bf::ParamKind::Bool) animator->SetBool(p.name, true);
    }
    for (double dt : {1.0 / 60, 1.0 / 60, 0.5, 30.0, 1.0 / 60})
        world.Frame(dt);
    bf::World::SetCurrent(nullptr);
    return 0;
}
