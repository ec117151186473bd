// Timed routines: C++20 coroutines that run on a behaviour across frames.
//
//   Routine cr_Blink() {
//       while (true) { co_await WaitForSeconds(0.5f); Toggle(); }
//   }
//   StartCoroutine(cr_Blink());
//
// A routine runs at once up to its first wait. Waits: NextFrame(), WaitForSeconds(s) on game
// time, WaitForSecondsRealtime(s), WaitUntil(predicate), any Pollable, or another Routine
// (resumes when that one finishes). Coroutine frames come from a pool, so steady play does not
// touch the heap.
#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace bf {

class Behaviour;

struct RoutineHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Something a routine can wait on by polling once per frame (a web request, for one).
class Pollable {
public:
    virtual ~Pollable() = default;
    virtual bool Ready() const = 0;
};

namespace routine_detail {
void* AllocateFrame(std::size_t size);
void FreeFrame(void* p, std::size_t size);

enum class WaitKind : uint8_t { None, Frame, Scaled, Realtime, Until, Poll, Child };

struct Wait {
    WaitKind kind = WaitKind::None;
    int64_t frame = 0;
    double until = 0;
    bool (*predicate)(void*) = nullptr;
    void* context = nullptr;
    const Pollable* pollable = nullptr;
};
}  // namespace routine_detail

struct NextFrame {};
struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
};
struct WaitForSecondsRealtime {
    float seconds;
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
};
template <class F>
struct WaitUntilT {
    F predicate;
};
template <class F>
WaitUntilT<F> WaitUntil(F f) {
    return WaitUntilT<F>{std::move(f)};
}

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        // The default argument names the coroutine itself, for error reports. The builtin rather
        // than std::source_location: clang 14 with this standard library has no source_location.
        explicit promise_type(const char* where = __builtin_FUNCTION()) : function(where) {}

        routine_detail::Wait wait;
        promise_type* root = this;             // the routine the scheduler holds
        promise_type* innermost = this;        // the nested routine that is waiting now (root only)
        std::coroutine_handle<> continuation;  // the routine awaiting this one
        bool finished = false;
        bool aborted = false;  // an exception escaped: the whole routine ends
        const char* function;  // "cr_Show"
        // Root only: what ended the routine and in which of its nested routines.
        std::exception_ptr error;
        const char* failedIn = nullptr;

        static void* operator new(std::size_t size) { return routine_detail::AllocateFrame(size); }
        static void operator delete(void* p, std::size_t size) { routine_detail::FreeFrame(p, size); }

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                auto& p = h.promise();
                p.finished = true;
                if (p.continuation && !p.root->aborted) {
                    p.root->innermost = static_cast<promise_type*>(
                        &std::coroutine_handle<promise_type>::from_address(p.continuation.address())
                             .promise());
                    return p.continuation;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        // Each wait records itself in the promise; the scheduler reads it once per frame.
        struct Suspend {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) noexcept {}
            void await_resume() noexcept {}
        };
        Suspend await_transform(NextFrame);
        Suspend await_transform(WaitForSeconds w);
        Suspend await_transform(WaitForSecondsRealtime w);
        Suspend await_transform(const Pollable& p);
        template <class F>
        Suspend await_transform(WaitUntilT<F>& w) {
            Set({routine_detail::WaitKind::Until, 0, 0,
                 [](void* c) { return static_cast<bool>((*static_cast<F*>(c))()); }, &w.predicate, nullptr});
            return {};
        }
        // The awaited temporary lives until the routine resumes, so its predicate stays valid.
        template <class F>
        Suspend await_transform(WaitUntilT<F>&& w) {
            return await_transform(w);
        }
        struct ChildAwaiter {
            Handle child;
            bool await_ready() noexcept { return !child || child.done(); }
            std::coroutine_handle<> await_suspend(Handle parent) noexcept;
            void await_resume() noexcept {}
        };
        ChildAwaiter await_transform(Routine&& child);
        ChildAwaiter await_transform(Routine& child) { return await_transform(std::move(child)); }

    private:
        void Set(const routine_detail::Wait& w);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// The routines of one world, resumed at step 4 of every frame.
class RoutineScheduler {
public:
    RoutineHandle Start(Behaviour* owner, Routine&& routine, const char* name);
    void Stop(RoutineHandle handle);
    void StopNamed(const Behaviour* owner, const char* name);
    void StopAll(const Behaviour* owner);
    void Tick();
    void Clear();
    size_t ActiveCount() const;
    // Frames kept in the pool, for the benchmark's heap accounting.
    static size_t PooledFrameBytes();

private:
    struct Slot {
        uint32_t id = 0;
        Behaviour* owner = nullptr;
        Routine::Handle root;
        const char* name = nullptr;
        bool running = false;
        bool kill = false;
    };
    void Resume(size_t index);
    void Destroy(size_t index);
    // Logs an error that ended a routine with its object, component and routine.
    void Report(const Slot& s, const char* message) const;
    std::vector<Slot> slots_;
    uint32_t nextId_ = 1;
};

}  // namespace bf
