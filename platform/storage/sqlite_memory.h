// The memory SQLite works in. The system's SQLite is built without its per-connection lookaside
// buffers, so each statement it runs takes and frees a few blocks of heap memory: every save of
// the progress (one at each kill) would cost the frame dozens of allocations. SQLite's blocks
// come from a BlockPool instead.
#pragma once

namespace bf::sqlite_memory {

// Makes the pool SQLite's allocator, once per process, before SQLite is first used. False when
// SQLite had already started: it then keeps its own allocator, which works the same.
bool Install();

}  // namespace bf::sqlite_memory
