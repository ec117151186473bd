// The stored companion list "TamedAllies": the first byte picks the length of the level's list
// (0 to 7 entries), the rest is the stored text, read as the roster reads it at level start.
// Every index read must name an entry, and every piece must be either read or skipped.
#include <algorithm>
#include <cstdlib>

#include "game/companions/ally_controller.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (bf::fuzz::Quiet(), true);
    (void)quiet;
    if (size == 0) return 0;
    const size_t count = data[0] % 8;
    const std::string_view text = bf::fuzz::Text(data + 1, size - 1);
    const bf::TamedAlliesText read = bf::ReadTamedAllies(text, count);
    for (int32_t index : read.indices)
        if (index < 0 || static_cast<size_t>(index) >= count) std::abort();
    const size_t pieces = text.empty() ? 0 : static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (read.indices.size() + read.skipped.size() != pieces) std::abort();
    // What the roster writes back for the entries read is always read again whole.
    std::string written;
    for (int32_t index : read.indices)
        written += std::to_string(index) + ",";
    if (!written.empty()) written.pop_back();
    const bf::TamedAlliesText again = bf::ReadTamedAllies(written, count);
    if (again.indices != read.indices || !again.skipped.empty()) std::abort();
    return 0;
}
