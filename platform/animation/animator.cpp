#include "platform/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/animation/animation_internal.h"
#include "platform/core/log.h"

namespace bf {

namespace {
// Transitions that keep firing at once (A to B to A...) stop here for the frame.
constexpr int kMaxSwitchesPerStep = 16;
// One step plays at most this many passes of a looping state; see Stretch.
constexpr int kMaxPassesPerStep = 64;
// Rounds of one step (a switch, the update callbacks, a stretch of playback): a bound on top of
// the two above, for event handlers that keep undoing the transition they were about to take.
constexpr int kMaxRoundsPerStep = 4 * kMaxSwitchesPerStep + 2 * kMaxPassesPerStep;
// Normalised times stay below this, where a double still holds a pass's fraction finely.
constexpr double kMaxPassCount = 1 << 24;

struct ParamValue {
    float f = 0;
    int i = 0;
    bool b = false;
};

struct BoundTrack {
    const TrackDef* def = nullptr;
    Ref<Component> target;  // the float below lives inside it
    float* address = nullptr;
};

enum class Phase { Enter, Update, Exit };
}  // namespace

struct Animator::Runtime {
    explicit Runtime(Animator& o) : owner(o) {}

    Animator& owner;
    std::shared_ptr<const AnimatorController> bound;  // what params and behaviours were made for
    std::vector<ParamValue> params;
    std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;  // per state
    std::vector<std::vector<bool>> trackReported;                                 // per state, per track
    std::vector<BoundTrack> tracks;                                               // of the current state
    int state = -1;  // entered state, -1 before the first step
    double time = 0;
    bool fresh = false;  // the next stretch of playback includes its starting point
    int pending = -1;
    bool pendingHasTime = false;
    double pendingTime = 0;
    uint64_t epoch = 0;  // changes when the state is reset under a running step
    bool stepping = false;
    std::set<std::string, std::less<>> warned;
    AnimationSystem* system = nullptr;
    Ref<Component> host;  // null once the system's world is gone
    bool inSystem = false;

    std::string Who() const {
        return "Animator on " + (owner.gameObject() ? owner.gameObject()->Path() : std::string("?"));
    }
    bool FirstTime(std::string_view key) {
        if (warned.find(key) != warned.end()) return false;
        warned.emplace(key);
        return true;
    }

    bool EnsureBound() {
        if (owner.controller != bound && !stepping) Rebind();
        return bound != nullptr;
    }

    void Rebind() {
        bound = owner.controller;
        params.clear();
        behaviours.clear();
        trackReported.clear();
        pending = -1;
        ResetState();
        if (!bound) return;
        const AnimatorController::Data& d = bound->data();
        for (const ParameterDef& p : d.parameters)
            params.push_back({p.f, p.i, p.kind == ParamKind::Trigger ? false : p.b});
        behaviours.resize(d.states.size());
        trackReported.resize(d.states.size());
        for (size_t s = 0; s < d.states.size(); ++s) {
            trackReported[s].assign(d.states[s].tracks.size(), false);
            for (size_t j = 0; j < d.states[s].behaviours.size(); ++j) {
                const std::string where =
                    "states[" + std::to_string(s) + "].behaviours[" + std::to_string(j) + "]";
                try {
                    behaviours[s].push_back(CreateBehaviour(d.states[s].behaviours[j], bound->file(), where));
                } catch (const std::exception& e) {
                    Log::Errorf("{}: {}; the state runs without it", Who(), e.what());
                }
            }
        }
    }

    void ResetState() {
        ++epoch;
        state = -1;
        time = 0;
        fresh = false;
        tracks.clear();
    }

    int Param(std::string_view name, ParamKind kind) {
        if (!EnsureBound()) {
            if (FirstTime("")) Log::Warningf("{} has no controller; its parameters do nothing", Who());
            return -1;
        }
        const AnimatorController::Data& d = bound->data();
        const int i = d.FindParameter(name);
        if (i < 0) {
            if (FirstTime(name))
                Log::Warningf("{}: controller \"{}\" has no parameter \"{}\"", Who(), bound->name(), name);
            return -1;
        }
        const ParamKind k = d.parameters[i].kind;
        const bool readsTrigger = kind == ParamKind::Bool && k == ParamKind::Trigger;
        if (k != kind && !readsTrigger) {
            if (FirstTime(name))
                Log::Warningf("{}: parameter \"{}\" of controller \"{}\" is a {}, not a {}", Who(), name,
                              bound->name(), ParamKindName(k), ParamKindName(kind));
            return -1;
        }
        return i;
    }

    void RequestPlay(std::string_view name, bool hasTime, double t) {
        if (!EnsureBound()) {
            if (FirstTime("")) Log::Warningf("{} has no controller; Play(\"{}\") does nothing", Who(), name);
            return;
        }
        const int s = bound->data().FindState(name);
        if (s < 0) {
            std::string key = "state:" + std::string(name);
            if (FirstTime(key))
                Log::Warningf("{}: controller \"{}\" has no state \"{}\"", Who(), bound->name(), name);
            return;
        }
        pending = s;
        pendingHasTime = hasTime;
        pendingTime = hasTime && t > 0 ? std::min(t, kMaxPassCount) : 0.0;
    }

    StateInfo Info() const {
        if (state < 0 || !bound) return {};
        const StateDef& s = bound->data().states[state];
        return {s.name, static_cast<float>(time), static_cast<float>(s.length), s.loop};
    }

    // ---- joining the world's animation system -------------------------------------------

    void JoinSystem() {
        World* w = owner.gameObject() ? owner.gameObject()->world() : nullptr;
        if (!w) return;
        if (inSystem && host.get()) return;
        system = &AttachSystem(*w, &host);
        system->Add(&owner);
        inSystem = true;
    }
    void LeaveSystem() {
        if (inSystem && host.get()) system->Remove(&owner);
        inSystem = false;
    }

    // ---- one step ------------------------------------------------------------------------

    // Game callbacks may disable, deactivate or destroy the animator, or reset its state; a
    // step goes on only while none of that happened. `this` is not touched once it returns false.
    struct Liveness {
        Ref<Animator> self;
        uint64_t epoch;
        bool operator()() const {
            Animator* a = self.get();
            return a && a->rt_->epoch == epoch && a->isActiveAndEnabled();
        }
    };

    double Rate(const StateDef& st) const {
        double r = static_cast<double>(owner.speed) * st.speed / st.length;
        if (st.speedParameter >= 0) r *= params[st.speedParameter].f;
        return r;
    }

    bool Holds(const TransitionDef& t) const {
        for (const ConditionDef& c : t.conditions) {
            const ParamValue& p = params[c.parameter];
            const ParamKind kind = bound->data().parameters[c.parameter].kind;
            bool ok = false;
            switch (c.mode) {
                case ConditionMode::Set:
                    ok = p.b;
                    break;
                case ConditionMode::Equals:
                    ok = kind == ParamKind::Bool ? p.b == c.b : p.i == c.i;
                    break;
                case ConditionMode::NotEqual:
                    ok = kind == ParamKind::Bool ? p.b != c.b : p.i != c.i;
                    break;
                case ConditionMode::Greater:
                    ok = kind == ParamKind::Float ? p.f > c.f : p.i > c.i;
                    break;
                case ConditionMode::Less:
                    ok = kind == ParamKind::Float ? p.f < c.f : p.i < c.i;
                    break;
            }
            if (!ok) return false;
        }
        return true;
    }

    // Exit times in a looping state recur at every pass; otherwise they are one point in time.
    static bool Recurring(const StateDef& st, const TransitionDef& t) { return st.loop && t.exitTime <= 1; }

    // A transition that may fire at the present moment, without playback moving on.
    const TransitionDef* Ready(const AnimatorController::Data& d, const StateDef& st) const {
        auto ready = [&](const TransitionDef& t) {
            if (!t.canTransitionToSelf && t.to == state) return false;
            if (t.hasExitTime && (fresh || Recurring(st, t) || time < t.exitTime)) return false;
            return Holds(t);
        };
        for (const TransitionDef& t : d.anyState)
            if (ready(t)) return &t;
        for (const TransitionDef& t : st.transitions)
            if (ready(t)) return &t;
        return nullptr;
    }

    // The first point in (from, to] ([from, to] when inclusive) at which t's exit time is met.
    // Worked out rather than counted up to, so that no number of passes can make it loop.
    static double Crossing(const StateDef& st, const TransitionDef& t, double from, double to,
                           bool inclusive) {
        constexpr double none = -1;
        if (!t.hasExitTime) return none;
        auto inside = [&](double x) { return (inclusive ? x >= from : x > from) && x <= to; };
        if (!Recurring(st, t)) return inside(t.exitTime) ? t.exitTime : none;
        double x = t.exitTime + std::max(0.0, std::ceil(from - t.exitTime));
        if (x < from) x += 1;  // rounding of the subtraction above
        if (!inclusive && !(x > from)) x += 1;
        return inside(x) ? x : none;
    }

    bool RunCallbacks(Phase phase, const Liveness& alive) {
        if (state < 0 || behaviours[state].empty()) return true;
        const StateInfo info = Info();
        auto& list = behaviours[state];
        for (size_t i = 0; i < list.size(); ++i) {
            StateMachineBehaviour* b = list[i].get();
            switch (phase) {
                case Phase::Enter:
                    World::Guard(&owner, "OnStateEnter", [&] { b->OnStateEnter(owner, info); });
                    break;
                case Phase::Update:
                    World::Guard(&owner, "OnStateUpdate", [&] { b->OnStateUpdate(owner, info); });
                    break;
                case Phase::Exit:
                    World::Guard(&owner, "OnStateExit", [&] { b->OnStateExit(owner, info); });
                    break;
            }
            if (!alive()) return false;
        }
        return true;
    }

    bool Send(const StateDef& st, const EventDef& e, const Liveness& alive) {
        const int received = owner.gameObject()->SendMessage(e.message, e.arg);
        if (!alive()) return false;
        if (received == 0 && FirstTime("event:" + e.message))
            Log::Warningf("{}: no component takes \"{}\", the event of state \"{}\" in controller \"{}\"",
                          Who(), e.message, st.name, bound->name());
        return true;
    }

    // Playback stands at each event while it is sent, so that a step cut short by its handler
    // resumes after the event rather than sending it again.
    bool FireEvents(const StateDef& st, double from, double to, bool inclusive, const Liveness& alive) {
        if (st.events.empty()) return true;
        auto inside = [&](double x) { return (inclusive ? x >= from : x > from) && x <= to; };
        auto fire = [&](double at, const EventDef& e) {
            time = at;
            return Send(st, e, alive);
        };
        if (!st.loop) {
            for (const EventDef& e : st.events)
                if (inside(e.time) && !fire(e.time, e)) return false;
            return true;
        }
        // Pass k holds the events at k + time; the event at 1 of one pass comes before the event
        // at 0 of the next. The passes are counted, not the time, so that the loop ends whatever
        // the magnitude (Advance keeps a step to a bounded number of passes).
        const double first = std::max(0.0, std::floor(from) - 1);
        const double passes = std::floor(to) - first + 1;
        for (int n = 0; n < passes && n <= kMaxPassesPerStep + 2; ++n)
            for (const EventDef& e : st.events)
                if (inside(first + n + e.time) && !fire(first + n + e.time, e)) return false;
        return true;
    }

    void BindTracks(const StateDef& st) {
        tracks.clear();
        for (size_t i = 0; i < st.tracks.size(); ++i) {
            const TrackDef& def = st.tracks[i];
            std::string why;
            BoundTrack b;
            b.def = &def;
            Transform* t = def.path.empty() ? owner.transform() : owner.transform()->Find(def.path);
            Component* c = t ? t->gameObject()->GetComponentByTypeName(def.component) : nullptr;
            const TypeInfo* type = c ? c->type() : nullptr;
            const TypeInfo::Field* f = type ? type->FindField(def.field) : nullptr;
            if (!t) {
                why = "no child object at \"" + def.path + "\"";
            } else if (!type) {
                why = "no " + def.component + " component on " + t->gameObject()->Path();
            } else if (!f) {
                why = type->name + " has no field \"" + def.field + "\"";
            } else if (!(b.address =
                             f->floatAddress(type->fromComponent ? type->fromComponent(c) : c, def.sub))) {
                why = "field \"" + def.field + "\" of " + type->name + " has no number" +
                      (def.sub.empty() ? "" : " \"" + def.sub + "\"");
            }
            if (!why.empty()) {
                if (!trackReported[state][i]) {
                    trackReported[state][i] = true;
                    Log::Errorf("{}: controller \"{}\", state \"{}\", track {}: {}; the track is skipped",
                                Who(), bound->name(), st.name, def.label, why);
                }
                continue;
            }
            b.target = c;
            tracks.push_back(std::move(b));
        }
    }

    void WriteTracks(const StateDef& st) {
        if (tracks.empty()) return;
        const double pass = st.loop ? time - std::floor(time) : std::min(time, 1.0);
        const float clipTime = static_cast<float>(pass * st.length);
        for (const BoundTrack& t : tracks)
            if (t.target.get()) *t.address = t.def->curve.Evaluate(clipTime);
    }

    bool SwitchTo(const AnimatorController::Data& d, int s, double t, const Liveness& alive) {
        if (state >= 0 && !RunCallbacks(Phase::Exit, alive)) return false;
        state = s;
        time = t;
        fresh = true;
        BindTracks(d.states[s]);
        WriteTracks(d.states[s]);
        return RunCallbacks(Phase::Enter, alive);
    }

    bool Take(const AnimatorController::Data& d, const TransitionDef& t, const Liveness& alive) {
        for (const ConditionDef& c : t.conditions)
            if (c.mode == ConditionMode::Set) params[c.parameter].b = false;
        return SwitchTo(d, t.to, 0, alive);
    }

    // The step's count of switches and rounds, bounded whatever the controller and the numbers.
    struct Limits {
        Runtime& rt;
        int switches = 0;
        int rounds = 0;
        bool MaySwitch() {
            if (switches < kMaxSwitchesPerStep) return ++switches, true;
            if (rt.FirstTime("switch-limit"))
                Log::Warningf("{}: transitions of controller \"{}\" keep firing at once; each frame stops after {}",
                              rt.Who(), rt.bound->name(), kMaxSwitchesPerStep);
            return false;
        }
        bool MayGoOn() { return ++rounds <= kMaxRoundsPerStep; }
    };

    // A requested Play, or the default state when nothing has been entered yet.
    bool EnterRequested(const AnimatorController::Data& d, const Liveness& alive) {
        if (pending >= 0) {
            const int s = pending;
            const bool restart = pendingHasTime || s != state;
            const double t = pendingTime;
            pending = -1;
            return !restart || SwitchTo(d, s, t, alive);
        }
        if (state < 0) return SwitchTo(d, d.defaultState, 0, alive);
        return true;
    }

    // The exit-time transition met first in (time, end] and where; at one point the earlier one
    // in the lists (any-state first).
    const TransitionDef* FirstCrossing(const AnimatorController::Data& d, const StateDef& st, double end,
                                       double& stop) const {
        stop = end;
        const TransitionDef* chosen = nullptr;
        for (const auto* list : {&d.anyState, &st.transitions})
            for (const TransitionDef& t : *list) {
                if (!t.canTransitionToSelf && t.to == state) continue;
                const double x = Crossing(st, t, time, end, fresh);
                if (x >= 0 && (chosen ? x < stop : x <= stop) && Holds(t)) {
                    stop = x;
                    chosen = &t;
                }
            }
        return chosen;
    }

    // How far playback moves in this round. A looping state that would run more passes than a
    // step handles skips the whole passes before the last few (their events and exit times with
    // them), keeping its phase; a huge number leaves the time where a double still counts passes.
    double Stretch(const StateDef& st, double& budget, double rate) {
        double advance = std::min(budget * rate, kMaxPassCount);
        if (st.loop && advance > kMaxPassesPerStep) {
            const double skipped = std::floor(advance - kMaxPassesPerStep);
            if (FirstTime("pass-limit"))
                Log::Warningf("{}: state \"{}\" of controller \"{}\" plays more than {} passes in one frame; "
                              "the events and exit times of the passes before the last {} are skipped",
                              Who(), st.name, bound->name(), kMaxPassesPerStep, kMaxPassesPerStep);
            time += skipped;
            advance -= skipped;
            budget = std::max(0.0, budget - skipped / rate);
            fresh = false;
        }
        if (st.loop && time > kMaxPassCount) time = kMaxPassCount / 2 + (time - std::floor(time));
        if (!st.loop) time = std::min(time, kMaxPassCount);
        return advance;
    }

    // Plays on from `time`: events up to the first exit-time crossing, then that transition if
    // it still holds. False when the step is over.
    bool PlayOn(const AnimatorController::Data& d, const StateDef& st, double& budget, double rate,
                Limits& limits, const Liveness& alive) {
        const double advance = Stretch(st, budget, rate);
        const double end = time + advance;
        double stop = end;
        const TransitionDef* chosen = FirstCrossing(d, st, end, stop);
        const bool inclusive = fresh;
        const double from = time;
        fresh = false;
        if (!FireEvents(st, from, stop, inclusive, alive)) return false;
        budget = stop >= end ? 0 : std::max(0.0, budget - (stop - from) / rate);
        time = stop;
        WriteTracks(st);
        // An event handler may have changed the parameters the transition looked at.
        if (chosen && Holds(*chosen)) return limits.MaySwitch() && Take(d, *chosen, alive);
        return budget > 0;
    }

    void Step(double dt) {
        const Liveness alive{Ref<Animator>(&owner), epoch};
        // Held here so that the data outlives this step even if a callback swaps the controller.
        const std::shared_ptr<const AnimatorController> keep = bound;
        const AnimatorController::Data& d = keep->data();
        if (!EnterRequested(d, alive)) return;

        double budget = dt > 0 ? dt : 0;
        bool updated = false;
        Limits limits{*this};
        while (limits.MayGoOn()) {
            const StateDef& st = d.states[state];
            if (const TransitionDef* t = Ready(d, st)) {
                if (!limits.MaySwitch() || !Take(d, *t, alive)) return;
                continue;
            }
            if (!updated) {
                updated = true;
                if (!RunCallbacks(Phase::Update, alive)) return;
                continue;
            }
            const double rate = Rate(st);
            if (!(budget > 0) || !(rate > 0)) {
                // A frozen clock still shows what the entered state starts with.
                if (fresh) {
                    fresh = false;
                    FireEvents(st, time, time, true, alive);
                }
                return;
            }
            if (!PlayOn(d, st, budget, rate, limits, alive)) return;
        }
    }
};

// ---- Animator ------------------------------------------------------------------------------

Animator::Animator() : rt_(std::make_unique<Runtime>(*this)) {}

Animator::~Animator() {
    rt_->LeaveSystem();
}

bool Animator::SetController(std::string_view name) {
    std::string error;
    auto c = AnimatorController::Load(name, &error);
    if (!c) {
        Log::Errorf("{}: controller \"{}\" cannot be used: {}", rt_->Who(), name, error);
        return false;
    }
    controller = std::move(c);
    return true;
}

void Animator::Play(std::string_view state) {
    rt_->RequestPlay(state, false, 0);
}
void Animator::Play(std::string_view state, float normalizedTime) {
    rt_->RequestPlay(state, true, normalizedTime);
}

void Animator::SetBool(std::string_view name, bool value) {
    if (int i = rt_->Param(name, ParamKind::Bool); i >= 0) rt_->params[i].b = value;
}
bool Animator::GetBool(std::string_view name) const {
    int i = rt_->Param(name, ParamKind::Bool);
    return i >= 0 && rt_->params[i].b;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (int i = rt_->Param(name, ParamKind::Float); i >= 0) rt_->params[i].f = value;
}
float Animator::GetFloat(std::string_view name) const {
    int i = rt_->Param(name, ParamKind::Float);
    return i >= 0 ? rt_->params[i].f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (int i = rt_->Param(name, ParamKind::Int); i >= 0) rt_->params[i].i = value;
}
int Animator::GetInteger(std::string_view name) const {
    int i = rt_->Param(name, ParamKind::Int);
    return i >= 0 ? rt_->params[i].i : 0;
}
void Animator::SetTrigger(std::string_view name) {
    if (int i = rt_->Param(name, ParamKind::Trigger); i >= 0) rt_->params[i].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = rt_->Param(name, ParamKind::Trigger); i >= 0) rt_->params[i].b = false;
}
bool Animator::HasParameter(std::string_view name) const {
    return rt_->EnsureBound() && rt_->bound->HasParameter(name);
}

StateInfo Animator::GetCurrentStateInfo() const {
    rt_->EnsureBound();
    return rt_->Info();
}
bool Animator::IsInState(std::string_view state) const {
    return GetCurrentStateInfo().name == state && rt_->state >= 0;
}
std::string Animator::currentStateName() const {
    return std::string(GetCurrentStateInfo().name);
}
float Animator::normalizedTime() const {
    return GetCurrentStateInfo().normalizedTime;
}

void Animator::Advance(float dt) {
    if (!isActiveAndEnabled() || rt_->stepping || !rt_->EnsureBound()) return;
    Ref<Animator> self(this);
    rt_->stepping = true;
    rt_->Step(dt);
    if (self.get()) rt_->stepping = false;
}

void Animator::OnEnable() {
    rt_->JoinSystem();
}

void Animator::OnDisable() {
    rt_->LeaveSystem();
    if (!keepStateOnDisable) rt_->ResetState();
}

Json Animator::parameters() const {
    Json out = Json::object();
    if (!controller) return out;
    // Until the animator first binds its controller the parameters hold their defaults.
    const bool bound = rt_->bound == controller;
    const auto& defs = controller->data().parameters;
    for (size_t i = 0; i < defs.size(); ++i) {
        const ParameterDef& d = defs[i];
        const ParamValue v = bound && i < rt_->params.size() ? rt_->params[i]
                                                              : ParamValue{d.f, d.i, d.kind != ParamKind::Trigger && d.b};
        switch (d.kind) {
            case ParamKind::Float:
                out[d.name] = v.f;
                break;
            case ParamKind::Int:
                out[d.name] = v.i;
                break;
            case ParamKind::Bool:
            case ParamKind::Trigger:
                out[d.name] = v.b;
                break;
        }
    }
    return out;
}

void Animator::Bind(TypeBuilder<Animator>& t) {
    t.base<Behaviour>()
        .field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("updateMode", &Animator::updateMode)
        .field("keepStateOnDisable", &Animator::keepStateOnDisable)
        .method("Play", static_cast<void (Animator::*)(std::string_view)>(&Animator::Play))
        .method("SetTrigger", &Animator::SetTrigger)
        .method("ResetTrigger", &Animator::ResetTrigger)
        .getter("state", &Animator::currentStateName)
        .getter("normalizedTime", &Animator::normalizedTime)
        .getter("parameters", &Animator::parameters);
}

void RegisterAnimationTypes() {
    RegisterCoreTypes();
    RegisterEnum<AnimatorUpdateMode>(
        "AnimatorUpdateMode",
        {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
    Registry::Register<StateMachineBehaviour>("StateMachineBehaviour");
    Registry::Register<Animator>("Animator");
}

}  // namespace bf
