/*
 * Defines a handful of small behaviours that exercise timers, random numbers, input, triggers and
 * calls by name, and enters them in the type registry. Each Bind names the fields, methods and
 * routines that can be reached by text, which is how a script's call and probe lines get at them.
 * The behaviours keep no shared state; the one link between them is Greeter's reference to a
 * Spinner, whose speed it changes.
 */
#include "app/sandbox.h"

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {

// Logs a numbered tick on a timer from a routine.
class TimerLogger : public Behaviour {
public:
    float interval = 0.5f;
    std::string label = "tick";
    int ticks = 0;
    Ref<AudioSource> chime;

    // The routine is started by its text name, which has to match the one given to routine() in
    // Bind.
    void Start() override { StartCoroutine("cr_Tick"); }
    Routine cr_Tick() {
        while (true) {
            // Waiting comes first, so with the default interval the first tick is logged after
            // about 0.5 s, not at the start. The interval is read anew on each pass, so a changed
            // value counts from the next wait.
            co_await WaitForSeconds(interval);
            ++ticks;
            Log::Infof("{} {}", label, ticks);
            if (chime) chime->Play();
        }
    }
    static void Bind(TypeBuilder<TimerLogger>& t) {
        t.base<Behaviour>()
            .field("interval", &TimerLogger::interval)
            .field("label", &TimerLogger::label)
            .field("ticks", &TimerLogger::ticks)
            .field("chime", &TimerLogger::chime)
            .routine("cr_Tick", &TimerLogger::cr_Tick);
    }
};

// Turns about its own up axis, wandering a little by the engine's random source.
class Spinner : public Behaviour {
public:
    float degreesPerSecond = 90;
    float wobble = 0;
    void Update() override {
        transform()->Rotate({0, degreesPerSecond * Time::deltaTime, 0});
        // With wobble at 0 no random number is drawn, so such a spinner leaves the seeded sequence
        // untouched for other users.
        if (wobble > 0) transform()->Translate({Random::Range(-wobble, wobble) * Time::deltaTime, 0, 0});
    }
    static void Bind(TypeBuilder<Spinner>& t) {
        t.base<Behaviour>()
            .field("degreesPerSecond", &Spinner::degreesPerSecond)
            .field("wobble", &Spinner::wobble);
    }
};

// Answers a method call from the script.
class Greeter : public Behaviour {
public:
    std::string greeting = "Hello";
    Ref<Spinner> spinner;
    int greeted = 0;
    void Greet(std::string who) {
        ++greeted;
        Log::Infof("{}, {}!", greeting, who);
    }
    void Faster(float factor) {
        // The factor applies to the current speed, so calls add up: 90 with a factor of 2 given
        // twice becomes 360. After a factor of 0 no later factor sets it turning again.
        if (spinner) spinner->degreesPerSecond *= factor;
    }
    static void Bind(TypeBuilder<Greeter>& t) {
        t.base<Behaviour>()
            .field("greeting", &Greeter::greeting)
            .field("spinner", &Greeter::spinner)
            .field("greeted", &Greeter::greeted)
            .method("Greet", &Greeter::Greet)
            .method("Faster", &Greeter::Faster);
    }
};

// Swims by the joystick axes, so a script's "axes" lines show up as motion.
class AxisMover : public Behaviour {
public:
    float speed = 2;
    void Update() override {
        Vector3 step{Input::GetAxis("Horizontal"), 0, Input::GetAxis("Vertical")};
        // World space keeps the direction independent of the way the object faces. An axis at 0.5
        // with speed 2 moves it one unit per second.
        transform()->Translate(step * speed * Time::deltaTime, Space::World);
    }
    static void Bind(TypeBuilder<AxisMover>& t) { t.base<Behaviour>().field("speed", &AxisMover::speed); }
};

// Logs what its trigger volume meets, and animation events sent to its object.
class Reporter : public Behaviour {
public:
    void OnTriggerEnter(Collider& other) override { Log::Infof("{} meets {}", name(), other.name()); }
    void OnTriggerExit(Collider& other) override { Log::Infof("{} leaves {}", name(), other.name()); }
    void AE_Blink(int n) { Log::Infof("{} blinks {}", name(), n); }
    static void Bind(TypeBuilder<Reporter>& t) {
        t.base<Behaviour>().method("AE_Blink", &Reporter::AE_Blink);
    }
};

}  // namespace

// The texts given here are the names that a script's "component" is matched against, so renaming
// one breaks the lines that use it.
void RegisterSandboxTypes() {
    Registry::Register<AxisMover>("AxisMover");
    Registry::Register<Reporter>("Reporter");
    Registry::Register<TimerLogger>("TimerLogger");
    Registry::Register<Spinner>("Spinner");
    Registry::Register<Greeter>("Greeter");
}

}  // namespace bf
