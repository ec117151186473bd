// Counts the program's heap allocations, for benchmarks that report allocations per operation.
// Include it from exactly one file of a benchmark program: it replaces the C library's allocation
// functions (malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign, valloc, pvalloc) by
// counting ones. Everything else that takes heap memory ends in one of them: operator new, strdup,
// fopen, the libraries' own allocations. The program must be dynamically linked against glibc.
//
// To find where allocations come from, set BF_HEAP_STACKS=N in the environment: the first N
// allocations made inside a `bench_heap::Watch` scope print their call stack to stderr
// (resolve the addresses with `addr2line -Cfipe PROGRAM`).
#pragma once
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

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

extern "C" {
void* malloc(std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    bench_heap::detail::Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_realloc(p, n);
}
void free(void* p) noexcept {
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench_heap::detail::Count();
    void* p = __libc_memalign(alignment, n);
    if (!p && n) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_valloc(n);
}
void* pvalloc(std::size_t n) noexcept {
    bench_heap::detail::Count();
    return __libc_pvalloc(n);
}
}
