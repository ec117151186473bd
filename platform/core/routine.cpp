#include "platform/core/routine.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

#include "platform/core/object.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {

namespace routine_detail {
namespace {
// Size classes of 64 bytes up to 4 KiB; frames are recycled per class, never given back.
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;
struct FreeNode {
    FreeNode* next;
};
std::array<FreeNode*, kClasses> g_free{};
std::size_t g_pooledBytes = 0;

std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule;
}
}  // namespace

void* AllocateFrame(std::size_t size) {
    std::size_t c = ClassOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (FreeNode* n = g_free[c]) {
        g_free[c] = n->next;
        g_pooledBytes -= c * kGranule;
        return n;
    }
    return ::operator new(c* kGranule);
}

void FreeFrame(void* p, std::size_t size) {
    std::size_t c = ClassOf(size);
    if (c >= kClasses) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<FreeNode*>(p);
    n->next = g_free[c];
    g_free[c] = n;
    g_pooledBytes += c * kGranule;
}
}  // namespace routine_detail

using routine_detail::Wait;
using routine_detail::WaitKind;

void Routine::promise_type::unhandled_exception() {
    // The scheduler reports it once the routine is back in its hands: only it knows the owner.
    root->aborted = true;
    root->error = std::current_exception();
    root->failedIn = function;
}

void Routine::promise_type::Set(const Wait& w) {
    wait = w;
    root->innermost = this;
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(NextFrame) {
    Set({WaitKind::Frame, Time::frameCount, 0, nullptr, nullptr, nullptr});
    return {};
}
namespace {
// Designers write waits like 0.1 as floats; read them to the microsecond so that 0.1 s at 60
// frames per second ends on frame 6 rather than on frame 7 because 0.1f is a hair above 0.1.
double ExactSeconds(float s) {
    return std::round(static_cast<double>(s) * 1e6) / 1e6;
}
}  // namespace

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitForSeconds w) {
    Set({WaitKind::Scaled, 0, Time::timeAsDouble + ExactSeconds(w.seconds), nullptr, nullptr, nullptr});
    return {};
}
Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
    Set({WaitKind::Realtime, 0, Time::unscaledTimeAsDouble + ExactSeconds(w.seconds), nullptr, nullptr,
         nullptr});
    return {};
}
Routine::promise_type::Suspend Routine::promise_type::await_transform(const Pollable& p) {
    Set({WaitKind::Poll, 0, 0, nullptr, nullptr, &p});
    return {};
}

Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    // The child stays owned by the awaited temporary, which lives until this routine resumes.
    return ChildAwaiter{child.h_};
}

std::coroutine_handle<> Routine::promise_type::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& pp = parent.promise();
    auto& cp = child.promise();
    cp.root = pp.root;
    cp.continuation = parent;
    pp.wait = {WaitKind::Child, 0, 0, nullptr, nullptr, nullptr};
    pp.root->innermost = &cp;
    return child;
}

namespace {
// The 1e-9 s tolerance absorbs double rounding: a 0.5 s wait at 1/60 s frames ends on frame 30.
bool WaitOver(const Wait& w) {
    switch (w.kind) {
        case WaitKind::None:
            return true;
        case WaitKind::Frame:
            return Time::frameCount > w.frame;
        case WaitKind::Scaled:
            return Time::timeAsDouble + 1e-9 >= w.until;
        case WaitKind::Realtime:
            return Time::unscaledTimeAsDouble + 1e-9 >= w.until;
        case WaitKind::Until:
            return w.predicate(w.context);
        case WaitKind::Poll:
            return w.pollable->Ready();
        case WaitKind::Child:
            return false;
    }
    return true;
}
}  // namespace

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine&& routine, const char* name) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (slots_.capacity() == slots_.size()) slots_.reserve(slots_.size() * 2 + 16);
    uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    slots_.push_back({id, owner, h, name, false, false});
    // A routine runs at once up to its first wait.
    Resume(slots_.size() - 1);
    return {id};
}

void RoutineScheduler::Resume(size_t index) {
    Slot& s = slots_[index];
    Routine::promise_type* inner = s.root.promise().innermost;
    inner->wait = {};
    s.running = true;
    auto h = Routine::Handle::from_promise(*inner);
    h.resume();
    // The vector may have grown while the routine ran: look the slot up again.
    Slot& after = slots_[index];
    after.running = false;
    if (after.root.promise().aborted) {
        std::string message = "unknown error";
        try {
            std::rethrow_exception(after.root.promise().error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        Report(after, message.c_str());
    }
    if (after.kill || after.root.done() || after.root.promise().aborted) Destroy(index);
}

void RoutineScheduler::Report(const Slot& s, const char* message) const {
    const Routine::promise_type& p = s.root.promise();
    std::string what = "routine ";
    what += s.name ? s.name : p.function;
    if (p.failedIn && p.failedIn != p.function) {
        what += " (in ";
        what += p.failedIn;
        what += ")";
    }
    World::ReportCallbackError(s.owner, what.c_str(), message);
}

void RoutineScheduler::Destroy(size_t index) {
    Slot& s = slots_[index];
    if (!s.root) return;
    if (s.running) {
        // It is executing right now (it stopped itself): end it when it next suspends.
        s.kill = true;
        return;
    }
    Routine::Handle h = s.root;
    s.root = {};
    s.owner = nullptr;
    h.destroy();
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].id == handle.id && slots_[i].root) Destroy(i);
}

void RoutineScheduler::StopNamed(const Behaviour* owner, const char* name) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].root && slots_[i].owner == owner && slots_[i].name == name) Destroy(i);
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].root && slots_[i].owner == owner) Destroy(i);
}

void RoutineScheduler::Tick() {
    const size_t n = slots_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!slots_[i].root || slots_[i].running) continue;
        const Wait& w = slots_[i].root.promise().innermost->wait;
        bool over = false;
        try {
            over = WaitOver(w);
        } catch (const std::exception& e) {
            Report(slots_[i], (std::string("its wait condition failed: ") + e.what()).c_str());
            Destroy(i);
            continue;
        }
        if (over) Resume(i);
    }
    // Compact in place; the vector keeps its capacity so steady play allocates nothing.
    size_t out = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].root) slots_[out++] = slots_[i];
    slots_.resize(out);
}

void RoutineScheduler::Clear() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].running = false;
        Destroy(i);
    }
    slots_.clear();
}

size_t RoutineScheduler::ActiveCount() const {
    size_t n = 0;
    for (auto& s : slots_)
        if (s.root) ++n;
    return n;
}

size_t RoutineScheduler::PooledFrameBytes() {
    return routine_detail::g_pooledBytes;
}

}  // namespace bf
