// What a benchmark reads of the heap allocation counter: the count so far, and a scope in which
// allocations print their call stacks (BF_HEAP_STACKS=N, see bench/heap_counter.h). Any bench
// source may include it; only a program that also includes bench/heap_counter.h (from exactly one
// file) counts, elsewhere the count stays 0.
#pragma once
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace bench_heap {
inline std::atomic<long> allocations{0};
inline long Allocations() {
    return allocations.load(std::memory_order_relaxed);
}

namespace detail {
inline std::atomic<long> stacksLeft{0};
inline std::atomic<int> watching{0};
inline thread_local bool inHook = false;

inline void Count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (watching.load(std::memory_order_relaxed) == 0 || inHook) return;
    if (stacksLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) return;
    inHook = true;  // backtrace may allocate the first time it runs
    void* frames[48];
    const int n = backtrace(frames, 48);
    static const char kHead[] = "---- heap allocation\n";
    if (write(2, kHead, sizeof kHead - 1) > 0) backtrace_symbols_fd(frames + 1, n - 1, 2);
    inHook = false;
}
}  // namespace detail

// While one is alive, allocations print their stacks (see above).
class Watch {
public:
    Watch() {
        if (const char* n = std::getenv("BF_HEAP_STACKS")) {
            void* warm[1];
            detail::inHook = true;
            backtrace(warm, 1);  // loads the unwinder now, outside the watched code
            detail::inHook = false;
            detail::stacksLeft.store(std::atol(n), std::memory_order_relaxed);
        }
        detail::watching.fetch_add(1, std::memory_order_relaxed);
    }
    ~Watch() { detail::watching.fetch_sub(1, std::memory_order_relaxed); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};
}  // namespace bench_heap
