// The cross-promotion list as the promotion server sends it, read as the banner reads it. No
// field holds a line end or a separator, a whole list gives one entry per non-empty line, and
// the own-entry filter removes at most one entry, the first match.
#include <algorithm>
#include <cstdlib>

#include "game/monetisation/cross_promo_banner.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (bf::fuzz::Quiet(), true);
    (void)quiet;
    const std::string_view text = bf::fuzz::Text(data, size);
    std::vector<bf::CrossPromoBanner::CrossGame> games;
    const bool whole = bf::ParseCrossGames(text, games);
    for (const auto& g : games)
        for (const std::string* f : {&g.img, &g.bundle, &g.iosId})
            if (f->find_first_of("\r\n;,") != std::string::npos) std::abort();
    size_t lines = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines += end > start;
        start = end + 1;
    }
    if (whole ? games.size() != lines : games.size() >= lines) std::abort();
    if (games.empty()) return 0;
    const std::string bundle = games.back().bundle;
    const auto first =
        std::find_if(games.begin(), games.end(), [&](const auto& g) { return g.bundle == bundle; });
    const size_t at = static_cast<size_t>(first - games.begin());
    auto kept = games;
    bf::RemoveFirstBundle(kept, bundle);
    if (kept.size() + 1 != games.size()) std::abort();
    for (size_t i = 0; i < kept.size(); ++i)
        if (!(kept[i] == games[i < at ? i : i + 1])) std::abort();
    return 0;
}
