/*
 * Checks how BlockPool rounds requests up to size classes, keeps freed blocks for reuse and gives
 * the others back to the heap. Each test builds its own pool, and the constructor argument bounds
 * the bytes that pool may keep, so the KeptBytes figures follow from that test's calls alone. A
 * block goes from Allocate through Free into the kept store and out again to a later request of
 * its class. The death test is built only under the address sanitizer, since it needs the
 * sanitizer to notice the write.
 */
#include "platform/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bf {
namespace {

// The usable size is checked twice, against Roundup before the allocation and against Size on the
// block itself.
struct SizeCase {
    const char* name;
    size_t request;
    size_t usable;
};

class BlockPoolSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BlockPoolSizes, GivesAnAlignedBlockOfItsClassThatHoldsTheRequest) {
    BlockPool pool(1 << 20);
    const SizeCase& c = GetParam();
    EXPECT_EQ(BlockPool::Roundup(c.request), c.usable);
    void* p = pool.Allocate(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(BlockPool::Size(p), c.usable);
    std::memset(p, 0xab, c.usable);  // every usable byte is the caller's
    pool.Free(p);
}

// A request for zero bytes still gets a real 16-byte block. Above the largest class the size goes
// up to the next multiple of 16, so 65537 becomes 65552 and not double the class.
INSTANTIATE_TEST_SUITE_P(Requests, BlockPoolSizes,
                         ::testing::Values(SizeCase{"Zero", 0, 16}, SizeCase{"One", 1, 16},
                                           SizeCase{"SmallestClass", 16, 16}, SizeCase{"JustAbove", 17, 32},
                                           SizeCase{"Odd", 1000, 1024}, SizeCase{"LargestClass", 65536, 65536},
                                           SizeCase{"AboveTheClasses", 65537, 65552}),
                         [](const ::testing::TestParamInfo<SizeCase>& c) { return std::string(c.param.name); });

TEST(BlockPool, AFreedBlockServesTheNextRequestOfItsClass) {
    BlockPool pool(1 << 20);
    // Requests of 100 and 120 bytes both round to 128, so the count rises and falls in steps of
    // 128 and ends at 256 with both blocks kept.
    void* a = pool.Allocate(100);
    pool.Free(a);
    EXPECT_EQ(pool.KeptBytes(), 128u);
    EXPECT_EQ(pool.Allocate(120), a);  // same class
    EXPECT_EQ(pool.KeptBytes(), 0u);
    void* b = pool.Allocate(100);
    EXPECT_NE(b, a);  // the one kept is out again
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.KeptBytes(), 256u);
}

TEST(BlockPool, BlocksAboveTheClassesAndPastTheBoundGoBackToTheHeap) {
    BlockPool pool(3 * 1024);
    pool.Free(pool.Allocate(BlockPool::kLargestClass + 1));
    EXPECT_EQ(pool.KeptBytes(), 0u);
    // All four blocks are taken before one is freed; freeing each at once would hand the same
    // block round. Three fill the bound of 3072 bytes and the fourth would make 4096.
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Allocate(1024));
    for (void* p : blocks)
        pool.Free(p);
    EXPECT_EQ(pool.KeptBytes(), 3u * 1024);
}

#if defined(__SANITIZE_ADDRESS__)
#define BF_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature is nested because a compiler without __has_feature could not parse the
// call, even behind a defined() check on the same line.
#define BF_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef BF_TEST_UNDER_ASAN
// The heap never sees a kept block freed, so without the pool's poisoning a write through a
// stale pointer would go unreported by the sanitizer.
TEST(BlockPoolDeathTest, WritingToAKeptBlockIsReportedByTheSanitizer) {
    BlockPool pool(1 << 20);
    // Through a volatile pointer the store below can't be optimised away. EXPECT_DEATH performs it
    // in a child process, so this process's block stays untouched for the reuse that follows.
    auto* stale = static_cast<volatile char*>(pool.Allocate(64));
    pool.Free(const_cast<char*>(stale));
    EXPECT_DEATH(stale[40] = 1, "use-after-poison");
    // Handed out again, the block is writable whole.
    auto* again = static_cast<char*>(pool.Allocate(64));
    std::memset(again, 7, 64);
    pool.Free(again);
}
#endif

TEST(BlockPool, ReallocateKeepsTheBytesAndStaysPutWithinItsClass) {
    BlockPool pool(1 << 20);
    auto* p = static_cast<char*>(pool.Allocate(40));
    for (int i = 0; i < 40; ++i)
        p[i] = static_cast<char>(i);
    EXPECT_EQ(pool.Reallocate(p, 64), p);  // still the 64-byte class
    // Growing to 5000 bytes needs the 8192 class, so the bytes are copied and p must not be used
    // afterwards. Shrinking to 20 leaves the class too, and only the first 20 bytes are checked
    // there.
    auto* grown = static_cast<char*>(pool.Reallocate(p, 5000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(BlockPool::Size(grown), 8192u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(grown[i], static_cast<char>(i));
    auto* shrunk = static_cast<char*>(pool.Reallocate(grown, 20));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(BlockPool::Size(shrunk), 32u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(shrunk[i], static_cast<char>(i));
    pool.Free(shrunk);
    // A null pointer makes Reallocate act as Allocate, here with 10 bytes rounded to 16.
    void* fresh = pool.Reallocate(nullptr, 10);
    EXPECT_EQ(BlockPool::Size(fresh), 16u);
    pool.Free(fresh);
}

}  // namespace
}  // namespace bf
