/*
 * Turns animator pace into a tail's bend phase, collects the screen effects that are on into a
 * frame's settings, and fills the scene-wide light, fog and clear colours from JSON. TailBeat
 * advances an angle at each Update and hands it to a MeshRenderer. Effects enter and leave one
 * shared list as they are enabled, disabled or destroyed, and ApplyAll walks that list for one
 * world. Render settings are static, so all worlds share them; a system reapplies them at the end
 * of the frame after a scene unload.
 */
#include "platform/render/components.h"

#include <cmath>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/core/loader.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_atlas.h"
#include "platform/ui/ui.h"

namespace bf {

void MeshRenderer::Bind(TypeBuilder<MeshRenderer>& t) {
    t.base<Behaviour>()
        .field("generator", &MeshRenderer::generator)
        .field("params", &MeshRenderer::params)
        .field("color", &MeshRenderer::color)
        .field("transparent", &MeshRenderer::transparent)
        .field("water", &MeshRenderer::water)
        .field("unlit", &MeshRenderer::unlit)
        .field("doubleSided", &MeshRenderer::doubleSided)
        .field("fog", &MeshRenderer::fog)
        .field("sky", &MeshRenderer::sky)
        .field("sortingOrder", &MeshRenderer::sortingOrder)
        .field("bendAmplitude", &MeshRenderer::bendAmplitude)
        .field("bendAxis", &MeshRenderer::bendAxis)
        .field("bendPhase", &MeshRenderer::bendPhase)
        .field("sharedMaterial", &MeshRenderer::sharedMaterial)
        .field("textureRect", &MeshRenderer::textureRect);
}

// Finds the Animator on this object or above it, and remembers it only when it sits on this object
// or its direct parent. One found higher up is returned but looked up again each time, since a
// change in the ancestors between would go unnoticed here. Finding none is not remembered either,
// so an Animator added later is picked up.
Animator* TailBeat::FoundAnimator() {
    const GameObject* own = gameObject();
    const Transform* self = own->transform();
    const auto& comps = own->components();
    // The kept answer holds while the Animator is still on the same transform, that transform is
    // still ours or our parent's, and our own component list has the same length and last entry. A
    // nearer Animator added to this object changes that list and forces a new lookup.
    if (Animator* kept = found_.get())
        if (!kept->destroyed() && kept->transform() == foundOn_ && (foundOn_ == self || foundOn_ == self->parent()) &&
            comps.size() == ownComponents_ && ownLast_.get() == comps.back().get())
            return kept;
    Animator* a = own->GetComponentInParent<Animator>();
    const Transform* on = a ? a->transform() : nullptr;
    const bool keep = on && (on == self || on == self->parent());
    found_ = keep ? a : nullptr;
    foundOn_ = keep ? on : nullptr;
    ownComponents_ = comps.size();
    ownLast_ = comps.back().get();
    return a;
}

void TailBeat::Update() {
    Animator* a = animator.get();
    if (!a) a = FoundAnimator();
    MeshRenderer* r = target.get();
    if (!r) r = gameObject()->GetComponentInChildren<MeshRenderer>();
    const float pace = a ? a->GetFloat(parameter) : 0.0f;
    // With phase 350, 2 beats per second, pace 1 and a 0.05 s frame, the step is 36 degrees: 386
    // wraps to 26. Without an Animator the pace is 0 and the phase stands still.
    phase = std::fmod(phase + 360.0f * beatsPerSecond * pace * Time::deltaTime, 360.0f);
    // fmod keeps the sign, so a negative pace can leave -26, which becomes 334.
    if (phase < 0) phase += 360.0f;
    if (r) r->bendPhase = phase;
}

void TailBeat::Bind(TypeBuilder<TailBeat>& t) {
    t.base<Behaviour>()
        .field("animator", &TailBeat::animator)
        .field("target", &TailBeat::target)
        .field("parameter", &TailBeat::parameter)
        .field("beatsPerSecond", &TailBeat::beatsPerSecond)
        .field("phase", &TailBeat::phase);
}

// ---- screen effects --------------------------------------------------------------------------

namespace {
// The effects that are on, in the order they came on. The renderer asks every frame, so it looks
// among these few rather than among all objects. Never destroyed: an effect of a world that
// outlives static destruction still leaves the list.
std::vector<const ScreenEffect*>& LiveEffects() {
    static auto* effects = new std::vector<const ScreenEffect*>();
    return *effects;
}
}  // namespace

// Covers an effect destroyed while still listed; erasing one that is absent does nothing.
ScreenEffect::~ScreenEffect() {
    std::erase(LiveEffects(), this);
}

void ScreenEffect::OnEnable() {
    // Erasing first keeps a single entry per effect and moves it to the end, so the latest enabled
    // is applied last.
    std::erase(LiveEffects(), this);
    LiveEffects().push_back(this);
}

void ScreenEffect::OnDisable() {
    std::erase(LiveEffects(), this);
}

bool ScreenEffect::allowed = true;

void ScreenEffect::ApplyAll(const World& world, render::FrameSettings& frame) {
    // Cleared before the switch is checked, so turning effects off also wipes what an earlier
    // frame left. Tint and distortion write separate fields and combine; of two tints, the one
    // enabled later wins.
    frame.underwaterEffect = false;
    frame.underwaterTint.a = 0;
    frame.underwaterDistortion = 0;
    if (!allowed) return;
    for (const ScreenEffect* e : LiveEffects())
        if (e->gameObject()->world() == &world && e->isActiveAndEnabled()) e->Apply(frame);
}

void ScreenTint::Apply(render::FrameSettings& frame) const {
    frame.underwaterEffect = true;
    frame.underwaterTint = {color.r, color.g, color.b, color.a};
}

void ScreenTint::Bind(TypeBuilder<ScreenTint>& t) {
    t.base<Behaviour>().field("color", &ScreenTint::color);
}

void ScreenDistortion::Apply(render::FrameSettings& frame) const {
    frame.underwaterEffect = true;
    frame.underwaterDistortion = strength;
}

void ScreenDistortion::Bind(TypeBuilder<ScreenDistortion>& t) {
    t.base<Behaviour>().field("strength", &ScreenDistortion::strength);
}

// ---- scene settings --------------------------------------------------------------------------

// The defaults match the renderer's own frame defaults.
bool RenderSettings::fog = false;
Color RenderSettings::fogColor{0.10f, 0.35f, 0.45f, 1.0f};
float RenderSettings::fogDensity = 0.02f;
Color RenderSettings::ambientLight{0.42f, 0.46f, 0.52f, 1.0f};
Vector3 RenderSettings::lightDirection{0.35f, -1.0f, 0.45f};
Color RenderSettings::lightColor{1.0f, 0.96f, 0.88f, 1.0f};
Color RenderSettings::clearColor{0.55f, 0.75f, 0.92f, 1.0f};

namespace {

// Fails on a wrong length or a non-number, possibly after writing some of out, so callers pass a
// scratch array.
bool ReadNumbers(const Json& j, int minCount, int maxCount, float* out) {
    if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > maxCount)
        return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

bool ReadColor(const Json& j, Color& out) {
    // Alpha starts at 1, so three numbers give an opaque colour. On failure the caller's colour
    // stays untouched.
    float c[4] = {out.r, out.g, out.b, 1.0f};
    if (!ReadNumbers(j, 3, 4, c)) return false;
    out = Color{c[0], c[1], c[2], c[3]};
    return true;
}

// Reapplies the settings once a scene has loaded (loads finish before the end of the frame).
class SceneSettingsSystem : public System {
public:
    void OnSceneUnload() override { stale_ = true; }
    void EndOfFrame() override {
        if (!stale_) return;
        // Cleared before applying, so bad settings are warned about once rather than every frame.
        // It starts true, which makes the first frame apply settings without any unload.
        stale_ = false;
        std::string error;
        if (!RenderSettings::Apply(CurrentSceneSettings(), &error)) Log::Warning("render settings: " + error);
    }

private:
    bool stale_ = true;
};

}  // namespace

// Repeats the initial values of the statics above; the two sets must be changed together.
void RenderSettings::Reset() {
    fog = false;
    fogColor = Color{0.10f, 0.35f, 0.45f, 1.0f};
    fogDensity = 0.02f;
    ambientLight = Color{0.42f, 0.46f, 0.52f, 1.0f};
    lightDirection = Vector3{0.35f, -1.0f, 0.45f};
    lightColor = Color{1.0f, 0.96f, 0.88f, 1.0f};
    clearColor = Color{0.55f, 0.75f, 0.92f, 1.0f};
}

// Starts from the defaults, so nothing carries over from the previous scene. A bad value or
// unknown key is reported while the remaining keys still take effect; false therefore means some
// problem, not that nothing was applied. Null settings count as empty.
bool RenderSettings::Apply(const Json& settings, std::string* error) {
    Reset();
    std::string problems;
    auto complain = [&](const std::string& what) { problems += (problems.empty() ? "" : "; ") + what; };
    bool haveClear = false;
    if (!settings.is_null() && !settings.is_object()) {
        complain("\"settings\" must be an object");
    } else if (settings.is_object()) {
        for (auto& [key, v] : settings.items()) {
            bool ok = true;
            if (key == "fog") {
                ok = v.is_boolean();
                if (ok) fog = v.get<bool>();
            } else if (key == "fogColor") {
                ok = ReadColor(v, fogColor);
            } else if (key == "fogDensity") {
                ok = v.is_number() && v.get<float>() >= 0;
                if (ok) fogDensity = v.get<float>();
            } else if (key == "ambient") {
                ok = ReadColor(v, ambientLight);
            } else if (key == "lightDirection") {
                float d[3];
                // The zero vector is refused because it has no direction; d is read only once all
                // three numbers are in.
                ok = ReadNumbers(v, 3, 3, d) && (d[0] != 0 || d[1] != 0 || d[2] != 0);
                if (ok) lightDirection = Vector3{d[0], d[1], d[2]};
            } else if (key == "lightColor") {
                ok = ReadColor(v, lightColor);
            } else if (key == "clearColor" || key == "skyColor") {
                ok = ReadColor(v, clearColor);
                haveClear = haveClear || ok;
            } else {
                complain("unknown key \"" + key + "\"");
                continue;
            }
            if (!ok) complain("bad value of \"" + key + "\": " + v.dump());
        }
    }
    // The main camera's background is used only when no valid clear colour was given, so a
    // malformed one also falls back to it.
    if (!haveClear)
        if (Camera* cam = Camera::main()) clearColor = cam->backgroundColor;
    if (error) *error = problems;
    return problems.empty();
}

std::unique_ptr<System> RenderSettings::MakeSceneSystem() {
    return std::make_unique<SceneSettingsSystem>();
}

// One call also registers the UI, animation and atlas types.
void RegisterRenderTypes() {
    RegisterUiTypes();
    RegisterAnimationTypes();
    Registry::Register<MeshRenderer>("MeshRenderer");
    Registry::Register<TailBeat>("TailBeat");
    Registry::Register<ScreenTint>("ScreenTint");
    Registry::Register<ScreenDistortion>("ScreenDistortion");
    RegisterAtlasTypes();
}

}  // namespace bf
