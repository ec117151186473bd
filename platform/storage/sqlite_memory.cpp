/*
 * Routes SQLite's heap requests through a table of small adapters to one process-wide BlockPool,
 * translating between SQLite's int sizes and the pool's size_t. Install() hands over the table on
 * its first call and remembers the outcome, so later calls return that same answer without
 * configuring SQLite again.
 */
#include "platform/storage/sqlite_memory.h"

#include <sqlite3.h>

#include <climits>

#include "platform/core/block_pool.h"

namespace bf::sqlite_memory {
namespace {

// The store's working set is small: a few statements and the page cache.
constexpr size_t kMaxKeptBytes = size_t{8} << 20;

BlockPool& Pool() {
    static BlockPool* pool = new BlockPool(kMaxKeptBytes);  // outlives every store closed at exit
    return *pool;
}

void* Allocate(int n) {
    return n < 0 ? nullptr : Pool().Allocate(static_cast<size_t>(n));
}
void Free(void* p) {
    Pool().Free(p);
}
void* Reallocate(void* p, int n) {
    return n < 0 ? nullptr : Pool().Reallocate(p, static_cast<size_t>(n));
}
int Size(void* p) {
    const size_t n = BlockPool::Size(p);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
int Roundup(int n) {
    const size_t r = BlockPool::Roundup(n < 0 ? 0 : static_cast<size_t>(n));
    // A rounded size above INT_MAX cannot be returned as an int, so the request is passed back
    // unrounded.
    return r > INT_MAX ? n : static_cast<int>(r);
}
int Init(void*) {
    return SQLITE_OK;
}
void Shutdown(void*) {}

}  // namespace

bool Install() {
    static const bool installed = [] {
        static const sqlite3_mem_methods methods{Allocate, Free, Reallocate, Size, Roundup, Init, Shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace bf::sqlite_memory
