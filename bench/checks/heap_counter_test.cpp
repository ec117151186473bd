// The benchmarks' allocation counter sees every way the program takes heap memory.
#include <gtest/gtest.h>

#include "bench/heap_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

// Where each allocation escapes to, so that the compiler cannot drop an allocation it sees unused.
void* volatile g_sink = nullptr;

struct Case {
    // Becomes the end of the generated test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    // Must take heap memory exactly once and give it back before returning; a second allocation
    // inside it would make the difference 2 and fail the case.
    std::function<void()> allocateAndFree;
};

class HeapCounter : public ::testing::TestWithParam<Case> {};

TEST_P(HeapCounter, CountsOneAllocation) {
    // The count is compared as a difference, since the test framework and earlier cases have
    // allocated by now.
    const long before = bench_heap::Allocations();
    GetParam().allocateAndFree();
    EXPECT_EQ(bench_heap::Allocations() - before, 1);
}

// An alignment of 64 is above what plain operator new promises on common platforms, so new Wide
// goes through the overload that takes an alignment.
struct alignas(64) Wide {
    char bytes[64];
};

// The C cases free the pointer read back from the volatile g_sink, which keeps the compiler from
// pairing the two calls and removing both. realloc of a null pointer acts as malloc.
INSTANTIATE_TEST_SUITE_P(
    EveryAllocator, HeapCounter,
    ::testing::Values(Case{"malloc", [] { g_sink = std::malloc(24), std::free(g_sink); }},
                      Case{"calloc", [] { g_sink = std::calloc(3, 8), std::free(g_sink); }},
                      Case{"realloc", [] { g_sink = std::realloc(nullptr, 24), std::free(g_sink); }},
                      Case{"aligned_alloc", [] { g_sink = std::aligned_alloc(64, 128), std::free(g_sink); }},
                      Case{"posix_memalign",
                           [] {
                               void* p = nullptr;
                               if (posix_memalign(&p, 64, 100) == 0) g_sink = p;
                               std::free(p);
                           }},
                      Case{"memalign", [] { g_sink = memalign(32, 40), std::free(g_sink); }},
                      Case{"strdup", [] { g_sink = strdup("a text of some length"), std::free(g_sink); }},
                      Case{"strndup",
                           [] { g_sink = strndup("a text of some length", 6), std::free(g_sink); }},
                      Case{"new",
                           [] {
                               // A new and delete pair may be elided by the compiler, so the
                               // pointer is stored in g_sink between them.
                               int* p = new int(7);
                               g_sink = p;
                               delete p;
                           }},
                      Case{"new_array",
                           [] {
                               int* p = new int[9];
                               g_sink = p;
                               delete[] p;
                           }},
                      Case{"aligned_new",
                           [] {
                               Wide* p = new Wide;
                               g_sink = p;
                               delete p;
                           }},
                      Case{"string",
                           [] {
                               // 100 characters do not fit the string's internal buffer, so its
                               // text needs one heap block, released at the end of the scope.
                               std::string s(100, 'x');
                               g_sink = s.data();
                           }}),
    [](const ::testing::TestParamInfo<Case>& tc) { return std::string(tc.param.name); });

TEST(HeapCounterFree, FreeingCountsNothing) {
    void* a = std::malloc(16);
    int* b = new int(1);
    // Read after both blocks exist, so only the free and the delete lie between the two readings.
    const long before = bench_heap::Allocations();
    std::free(a);
    delete b;
    EXPECT_EQ(bench_heap::Allocations(), before);
}

TEST(HeapCounterRealloc, GrowingInPlaceOrNotCountsOnce) {
    void* p = std::malloc(8);
    const long before = bench_heap::Allocations();
    // Growing from 8 to 4096 bytes may move the block, yet it must count as one allocation, not as
    // a new block plus a copy.
    p = std::realloc(p, 4096);
    g_sink = p;
    EXPECT_EQ(bench_heap::Allocations() - before, 1);
    std::free(p);
}

}  // namespace
