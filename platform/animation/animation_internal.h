// What the facility's sources share: the parsed form of a controller file and the world's system.
#pragma once
#include <string>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/core/value.h"

namespace bf {

enum class ParamKind { Bool, Float, Int, Trigger };
const char* ParamKindName(ParamKind k);

struct ParameterDef {
    std::string name;
    ParamKind kind = ParamKind::Bool;
    float f = 0;
    int i = 0;
    bool b = false;
};

enum class ConditionMode { Set, Equals, NotEqual, Greater, Less };

struct ConditionDef {
    int parameter = -1;
    ConditionMode mode = ConditionMode::Set;
    float f = 0;
    int i = 0;
    bool b = false;
};

struct TransitionDef {
    int to = -1;
    std::vector<ConditionDef> conditions;
    bool hasExitTime = false;
    double exitTime = 1;
    bool canTransitionToSelf = true;  // only any-state transitions may say otherwise
};

struct EventDef {
    double time = 0;
    std::string message;
    Value arg;
};

struct BehaviourDef {
    std::string type;
    std::type_index cppType = typeid(void);
    animation_detail::BehaviourFactory factory;
    Json fields = Json::object();
};

struct TrackDef {
    std::string path;
    std::string component;
    std::string field;
    std::string sub;
    AnimationCurve curve;
    std::string label;  // how messages name the track
};

struct StateDef {
    std::string name;
    double length = 1;
    bool loop = false;
    double speed = 1;
    int speedParameter = -1;
    std::vector<EventDef> events;  // in time order
    std::vector<BehaviourDef> behaviours;
    std::vector<TrackDef> tracks;
    std::vector<TransitionDef> transitions;
};

struct AnimatorController::Data {
    std::vector<ParameterDef> parameters;
    std::vector<StateDef> states;
    std::vector<TransitionDef> anyState;
    int defaultState = 0;

    int FindParameter(std::string_view n) const;
    int FindState(std::string_view n) const;
};

namespace animation_detail {
const BehaviourFactory* FindBehaviourFactory(std::type_index type);
}

// Creates a state's callbacks with the fields the controller gives them.
std::unique_ptr<StateMachineBehaviour> CreateBehaviour(const BehaviourDef& def, const std::string& file,
                                                       const std::string& where);

// The world's animation system and a handle that reads as null once the world is gone.
AnimationSystem& AttachSystem(World& world, Ref<Component>* host);

}  // namespace bf
