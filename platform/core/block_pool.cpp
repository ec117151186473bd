#include "platform/core/block_pool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// A kept block is poisoned while it waits in its free list, so that the address sanitizer still
// reports a use after free of memory the pool holds back from the heap. Its first word, the link
// to the next kept block, stays readable: the leak checker reads no pointers in poisoned memory and
// would take every block behind the first for a leak.
#if defined(__SANITIZE_ADDRESS__)
#define BF_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BF_POOL_POISONS 1
#endif
#endif
#ifdef BF_POOL_POISONS
#include <sanitizer/asan_interface.h>
#define BF_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BF_POISON(p, n) ((void)(p), (void)(n))
#define BF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace bf {
namespace {

// Each block starts with a header of one alignment unit: its class and its usable size.
constexpr size_t kHeader = 16;
constexpr int kLarge = -1;  // the class of a block above the classes

struct Header {
    int sizeClass;
    size_t size;
};
static_assert(sizeof(Header) <= kHeader);

Header* HeaderOf(void* p) {
    return reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
}
const Header* HeaderOf(const void* p) {
    return reinterpret_cast<const Header*>(static_cast<const char*>(p) - kHeader);
}

}  // namespace

BlockPool::~BlockPool() {
    for (FreeBlock*& list : lists_)
        while (FreeBlock* b = list) {
            BF_UNPOISON(b, HeaderOf(b)->size);
            list = b->next;
            std::free(HeaderOf(b));
        }
}

size_t BlockPool::Roundup(size_t n) {
    n = std::max<size_t>(n, 1);
    if (n <= kLargestClass) return std::max(std::bit_ceil(n), size_t{1} << kMinShift);
    return n > SIZE_MAX - 15 ? SIZE_MAX : (n + 15) & ~size_t{15};
}

void* BlockPool::Allocate(size_t n) {
    const size_t size = Roundup(n);
    if (size > SIZE_MAX - kHeader - 15) return nullptr;
    const int c = size <= kLargestClass ? std::countr_zero(size) - kMinShift : kLarge;
    if (c != kLarge) {
        std::lock_guard lock(mutex_);
        if (FreeBlock* b = lists_[c]) {
            BF_UNPOISON(b, size);
            lists_[c] = b->next;
            kept_ -= size;
            return b;
        }
    }
    void* raw = std::aligned_alloc(16, kHeader + size);
    if (!raw) return nullptr;
    auto* h = static_cast<Header*>(raw);
    h->sizeClass = c;
    h->size = size;
    return static_cast<char*>(raw) + kHeader;
}

void BlockPool::Free(void* p) {
    if (!p) return;
    Header* h = HeaderOf(p);
    if (h->sizeClass != kLarge) {
        std::lock_guard lock(mutex_);
        if (kept_ + h->size <= maxKept_) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = lists_[h->sizeClass];
            lists_[h->sizeClass] = b;
            kept_ += h->size;
            BF_POISON(reinterpret_cast<char*>(b) + sizeof(FreeBlock), h->size - sizeof(FreeBlock));
            return;
        }
    }
    std::free(h);
}

void* BlockPool::Reallocate(void* p, size_t n) {
    if (!p) return Allocate(n);
    const size_t have = HeaderOf(p)->size;
    if (Roundup(n) == have) return p;
    void* q = Allocate(n);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(have, n));
    Free(p);
    return q;
}

size_t BlockPool::Size(const void* p) {
    return p ? HeaderOf(p)->size : 0;
}

size_t BlockPool::KeptBytes() {
    std::lock_guard lock(mutex_);
    return kept_;
}

}  // namespace bf
