// Counts the program's heap allocations, for benchmarks that report allocations per operation.
// Include it from exactly one file of a benchmark program: it replaces the global operator new.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_heap {
inline std::atomic<long> allocations{0};
inline long Allocations() {
    return allocations.load(std::memory_order_relaxed);
}
}  // namespace bench_heap

// GCC cannot see that malloc and free pair up through these replacements and warns wrongly.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    bench_heap::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
