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
#include <cerrno>
#include <cstddef>

#include "bench/heap_count.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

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
