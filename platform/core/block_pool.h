// Memory for a library that takes and frees small blocks all the time (SQLite, Bullet): freed
// blocks are kept by size class and handed out again for the next request of their class, so
// that work the library has done once takes no heap memory when it is done again. What a pool
// keeps is bounded; past the bound, freed blocks go back to the heap. Thread-safe.
#pragma once
#include <cstddef>
#include <mutex>

namespace bf {

class BlockPool {
public:
    explicit BlockPool(size_t maxKeptBytes) : maxKept_(maxKeptBytes) {}
    // Gives the kept blocks back; blocks still out must not be freed through it afterwards.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // At least `n` bytes (a block of one byte for 0), 16-byte aligned; null when the heap has none.
    void* Allocate(size_t n);
    // A block of this pool, or null.
    void Free(void* p);
    // The block grown or shrunk to at least `n` bytes, its first bytes kept; `p` itself when
    // its class fits. Null when the heap has none (then `p` is left as it was).
    void* Reallocate(void* p, size_t n);
    // The usable bytes of a block of the pool, 0 for null.
    static size_t Size(const void* p);
    // The usable bytes a request of `n` gets.
    static size_t Roundup(size_t n);
    // Bytes kept in the free lists now.
    size_t KeptBytes();

    // Requests above this many bytes are no size class: they go to the heap and back.
    static constexpr size_t kLargestClass = size_t{1} << 16;

private:
    static constexpr int kMinShift = 4;
    static constexpr int kMaxShift = 16;
    static constexpr int kClasses = kMaxShift - kMinShift + 1;
    struct FreeBlock {
        FreeBlock* next;
    };
    std::mutex mutex_;
    FreeBlock* lists_[kClasses] = {};
    size_t kept_ = 0;
    const size_t maxKept_;
};

}  // namespace bf
