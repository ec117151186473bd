// Animators: state machines read from controller files. Each state plays for a length of time,
// sends animation events to its object, runs state callbacks and writes registered fields from
// curves, so that flashes, blinks and screen entries are data rather than code.
//
// A controller is assets/animators/<name>.json:
//   {
//     "parameters": [{"name": "Speed", "type": "float", "default": 1},    // bool, float, int, trigger
//                    {"name": "AttackEnable", "type": "trigger"}],
//     "defaultState": "Idle",                                          // else the first state
//     "states": [{
//       "name": "Idle", "length": 1.0, "loop": true,                   // seconds; loop default false
//       "speed": 1, "speedParameter": "Speed",                         // float parameter as a factor
//       "events": [{"time": 1.0, "message": "AE_Hide"},                // normalised time 0..1
//                  {"time": 0.5, "message": "AE_Step", "int": 2}],     // or "float" / "string"
//       "behaviours": ["MotionSpeedSMB", {"type": "SomeSMB", "field": 1}],
//       "tracks": [{"path": "Overlay", "component": "Image", "field": "color", "sub": "a",
//                   "curve": [[0, 1], [0.5, 0]]}],                     // curve time in seconds
//       "transitions": [{"to": "Attack", "hasExitTime": false, "exitTime": 0.9, "duration": 0.1,
//                        "conditions": [{"parameter": "AttackEnable"},
//                                       {"parameter": "Agrro", "mode": "equals", "value": true}]}]
//     }],
//     "anyState": [{"to": "Death", "canTransitionToSelf": false, "conditions": [...]}]
//   }
// Condition modes: a trigger is "set" (the default); a bool "equals" or "notEqual"; an int
// "equals", "notEqual", "greater" or "less"; a float "greater" or "less". Unknown keys, unknown
// names and values of the wrong kind refuse the file with a message naming it and the key.
//
// Playback rules:
// - Switches are instant: a transition's "duration" is accepted and ignored.
// - Any-state transitions are tried before the current state's, each list in file order; a
//   transition fires when its conditions hold and, with "hasExitTime", when the state's normalised
//   time reaches "exitTime" (default 1; in a looping state an exit time up to 1 recurs at each
//   pass, and its conditions are checked at those points; in other states they are checked at
//   every step once it has passed). A transition without exit time needs a condition. The
//   triggers of the transition that fires are consumed; others stay set until consumed or reset.
//   Any-state transitions skip the state they lead to unless "canTransitionToSelf" is true.
// - Each step of an animator: a requested Play (or the default state's entry), transitions that
//   hold now, OnStateUpdate of the state then playing, then playback time, during which events
//   fire and exit times may switch states with the rest of the frame's time carried over.
// - Normalised time counts passes: 2.25 is a quarter into the third loop. A non-looping state
//   holds its last frame once past 1. An event fires once each time playback crosses its time,
//   including every crossing inside one long frame, in time order.
// - So Play, the default state's entry and transitions take effect inside the animator's step
//   in the frame's animation phase; until the first step the current state has no name.
// - Property tracks bind when their state is entered; one that names nothing is reported once
//   per animator (controller, state, track) and skipped.
// - Disabling the animator or deactivating its object keeps its parameters; unless
//   keepStateOnDisable is set, it enters its default state again when next enabled (no exit
//   callbacks run for the state it was in).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/animation/curve.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bf {

class Animator;
class AnimationSystem;

enum class AnimatorUpdateMode {
    Normal,        // game time: frozen at time scale 0
    UnscaledTime,  // real time: runs during pauses (end-of-level screens)
};

struct StateInfo {
    std::string_view name;     // valid while the animator keeps its controller
    float normalizedTime = 0;  // passes through the state, see above
    float length = 0;          // seconds at speed 1
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

// A callback object attached to a controller state. Each animator gets its own instances.
// Register subclasses with RegisterStateMachineBehaviour<T>("Name"); a controller names them.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator&, const StateInfo&) {}
    virtual void OnStateUpdate(Animator&, const StateInfo&) {}
    virtual void OnStateExit(Animator&, const StateInfo&) {}
};

namespace animation_detail {
struct BehaviourFactory {
    std::function<std::unique_ptr<StateMachineBehaviour>()> create;
    // The registered class's address, for reading its fields from the controller file.
    std::function<void*(StateMachineBehaviour*)> object;
};
void AddBehaviourFactory(std::type_index type, BehaviourFactory factory);
}  // namespace animation_detail

// Enters T in the type registry (fields from T::Bind, if any) and lets controllers create it.
template <class T>
TypeInfo& RegisterStateMachineBehaviour(std::string name) {
    static_assert(std::is_base_of_v<StateMachineBehaviour, T> && std::is_default_constructible_v<T>);
    TypeInfo& info = Registry::Register<T>(std::move(name));
    animation_detail::AddBehaviourFactory(
        typeid(T), {[] { return std::unique_ptr<StateMachineBehaviour>(new T()); },
                    [](StateMachineBehaviour* b) -> void* { return static_cast<T*>(b); }});
    return info;
}

// A parsed controller file, shared by every animator that uses it.
class AnimatorController {
public:
    // assets/animators/<name>.json, read once and then shared. nullptr with the reason (naming
    // the file and the bad key) when the file is missing or does not fit.
    static std::shared_ptr<const AnimatorController> Load(std::string_view name, std::string* error);
    // From JSON already in memory; `file` names it in messages.
    static std::shared_ptr<const AnimatorController> FromJson(const Json& j, std::string name,
                                                              std::string file, std::string* error);
    // Forgets every loaded controller (tests, asset reloads); animators keep what they hold.
    static void ClearCache();

    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }
    bool HasState(std::string_view state) const;
    bool HasParameter(std::string_view parameter) const;

    struct Data;
    const Data& data() const { return *data_; }
    explicit AnimatorController(std::unique_ptr<Data> data, std::string name, std::string file);
    ~AnimatorController();

private:
    std::unique_ptr<Data> data_;
    std::string name_;
    std::string file_;
};

// Controllers in scene data are written by name; a file that does not fit fails the scene load.
template <>
struct Serializer<std::shared_ptr<const AnimatorController>> {
    static void Read(const Json& j, std::shared_ptr<const AnimatorController>& out, ReadContext& ctx);
    static Json Write(const std::shared_ptr<const AnimatorController>& c, WriteContext&);
};

class Animator : public Behaviour {
public:
    std::shared_ptr<const AnimatorController> controller;
    float speed = 1;  // playback multiplier on top of each state's speed
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    bool keepStateOnDisable = false;

    Animator();
    ~Animator() override;

    // Loads assets/animators/<name>.json; false (and an error in the log) when it cannot.
    bool SetController(std::string_view name);

    // Starts `state` from its beginning, or keeps it playing when it is already the current one.
    void Play(std::string_view state);
    // Starts `state` at a normalised time, also when it is already playing.
    void Play(std::string_view state, float normalizedTime);

    // Unknown names and parameters of another kind log a warning once per name and change nothing.
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;
    // Every parameter of the controller with its value now, by name (probes and dumps).
    Json parameters() const;

    // The state playing now; an empty name before the first step or without a controller.
    StateInfo GetCurrentStateInfo() const;
    bool IsInState(std::string_view state) const;
    std::string currentStateName() const;
    float normalizedTime() const;

    // One step of `dt` seconds of this animator's clock (the animation system calls it).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

    static void Bind(TypeBuilder<Animator>& t);

    struct Runtime;

private:
    std::unique_ptr<Runtime> rt_;
};

// Steps every active, enabled animator of one world in creation order (frame step 5).
class AnimationSystem final : public System {
public:
    void Animate(float scaledDt, float unscaledDt) override;
    void Add(Animator* a);
    void Remove(Animator* a);
    size_t animatorCount() const;

private:
    std::vector<Animator*> animators_;  // creation order; null while removed during a step
    std::vector<Animator*> joining_;    // enabled during a step, joins after it
    bool stepping_ = false;
    bool holes_ = false;
};

namespace Animation {
// The world's animation system, created and added to the world on first use. Animators attach
// by themselves; the runner calls this once at start so that no system joins mid-frame.
AnimationSystem& Attach(World& world);
}  // namespace Animation

// Registers Animator, its update modes and the state callback base; calls RegisterCoreTypes().
void RegisterAnimationTypes();

}  // namespace bf
