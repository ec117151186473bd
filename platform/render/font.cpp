// The text font: baked once with the TrueType rasteriser into an atlas, laid out per draw.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/render/gl_internal.h"

// The library's packer confuses GCC's flow analysis at -O2; its own code is not ours to change.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace bf::render::detail {
namespace {
// Latin-1, and the general punctuation that texts are typeset with (dashes, typographic quotes
// and apostrophes, the ellipsis).
struct CodepointRange {
    // Both ends are inclusive, so a range holds last - first + 1 codepoints.
    uint32_t first, last;
};
// The order here fixes the glyph slots: 32..255 takes slots 0..223 and 0x2010..0x2027 takes
// 224..247. Load bakes in the same order, so a new range needs no other change as long as it does
// not overlap these and the atlas still has room.
constexpr std::array<CodepointRange, 2> kRanges{{{32, 255}, {0x2010, 0x2027}}};
constexpr int kAtlasSize = 1024;

// The glyph slot of a codepoint among the baked ranges, or -1.
int SlotOf(uint32_t cp) {
    // `base` counts the glyphs of the ranges already passed. For 0x2014 the first range does not
    // match, base becomes 224, and the slot is 224 + 4 = 228.
    int base = 0;
    for (const CodepointRange& r : kRanges) {
        if (cp >= r.first && cp <= r.last) return base + static_cast<int>(cp - r.first);
        base += static_cast<int>(r.last - r.first + 1);
    }
    return -1;
}
constexpr size_t kGlyphCount = [] {
    size_t n = 0;
    for (const CodepointRange& r : kRanges)
        n += r.last - r.first + 1;
    return n;
}();
}  // namespace

// The lead byte tells how many continuation bytes follow, and each of those adds six bits. E2 80
// 94 has two: the mask 0x3f >> 2 leaves 2, then 2 << 6 | 0 gives 0x80, and 0x80 << 6 | 0x14 gives
// 0x2014.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : -1;
        // The last continuation byte must lie inside the string. A stray continuation byte or a
        // sequence cut off by the end gives '?' and moves on by one byte only.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
            out.push_back('?');  // a broken sequence shows, rather than swallowing text
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : (c & (0x3fu >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = ok && (cc & 0xc0) == 0x80;
            cp = (cp << 6) | (cc & 0x3f);
        }
        out.push_back(ok ? cp : '?');
        // After a bad continuation byte only the lead byte is consumed, so the byte that broke the
        // sequence is read afresh: C3 41 gives '?' and then 'A'.
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
}

bool Font::Load(const std::string& path, float bakeSize, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "font file not found: " + path;
        return false;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    // The empty check comes first, so the library never reads from a buffer without bytes. Index 0
    // picks the first font if the file is a collection.
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = "not a TrueType font: " + path;
        return false;
    }
    bakeSize_ = bakeSize;
    std::vector<unsigned char> alpha(static_cast<size_t>(kAtlasSize) * kAtlasSize);
    std::vector<stbtt_packedchar> packed(kGlyphCount);
    std::array<stbtt_pack_range, kRanges.size()> ranges{};
    // Each range writes its glyphs to the next stretch of `packed`, which makes the index there
    // the same number that SlotOf returns.
    for (size_t i = 0, at = 0; i < kRanges.size(); ++i) {
        ranges[i].font_size = bakeSize;
        ranges[i].first_unicode_codepoint_in_range = static_cast<int>(kRanges[i].first);
        ranges[i].num_chars = static_cast<int>(kRanges[i].last - kRanges[i].first + 1);
        ranges[i].chardata_for_range = packed.data() + at;
        at += static_cast<size_t>(ranges[i].num_chars);
    }
    stbtt_pack_context pack{};
    // One pixel of padding keeps neighbouring glyphs from bleeding into each other when the atlas
    // is sampled with linear filtering.
    if (!stbtt_PackBegin(&pack, alpha.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) {
        if (error) *error = "cannot bake font " + path + ": out of memory";
        return false;
    }
    stbtt_PackSetOversampling(&pack, 2, 2);  // sharper when scaled down to small UI sizes
    int ok = stbtt_PackFontRanges(&pack, ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&pack);
    if (!ok) {
        if (error) *error = "font " + path + " does not fit its atlas at size " + std::to_string(bakeSize);
        return false;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    float scale = stbtt_ScaleForPixelHeight(&info, bakeSize);
    // Font units become pixels at bake size. The descent normally comes out negative, since it
    // lies below the baseline, which is why LineHeight subtracts it.
    ascent_ = static_cast<float>(ascent) * scale;
    descent_ = static_cast<float>(descent) * scale;
    lineGap_ = static_cast<float>(gap) * scale;

    glyphs_.assign(packed.size(), Glyph{});
    for (size_t i = 0; i < packed.size(); ++i) {
        // The pen starts at 0, 0 for every glyph because the call advances it. The quad is
        // therefore relative to the pen on the baseline, with y down, so parts above the baseline
        // have a negative y.
        float x = 0, y = 0;
        stbtt_aligned_quad q;
        stbtt_GetPackedQuad(packed.data(), kAtlasSize, kAtlasSize, static_cast<int>(i), &x, &y, &q, 0);
        glyphs_[i] = {q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, packed[i].xadvance};
    }
    atlas_.width = kAtlasSize;
    atlas_.height = kAtlasSize;
    // Every pixel is white and only alpha carries the glyph's coverage, so filtering at an edge
    // blends no dark colour in.
    atlas_.rgba.assign(alpha.size() * 4, 255);
    for (size_t i = 0; i < alpha.size(); ++i)
        atlas_.rgba[i * 4 + 3] = alpha[i];
    return true;
}

const Font::Glyph& Font::Get(uint32_t cp) const {
    // The control codes 127..159 have slots in the first range but are treated as missing.
    // Whatever is missing shows as '?', which is slot 31, so the index is valid once Load has
    // succeeded.
    int slot = (cp >= 127 && cp < 160) ? -1 : SlotOf(cp);
    if (slot < 0) slot = SlotOf('?');
    return glyphs_[static_cast<size_t>(slot)];
}

float Font::LineHeight(float size) const {
    return (ascent_ - descent_ + lineGap_) * size / bakeSize_;
}

float Font::LineWidth(const std::vector<uint32_t>& line, float scale) const {
    float w = 0.0f;
    for (uint32_t cp : line)
        w += Get(cp).advance * scale;
    return w;
}

// There is at least one line, even for empty text, and a maxWidth of 0 or less turns wrapping off.
std::vector<std::vector<uint32_t>> Font::Lines(std::string_view text, float size, float maxWidth) const {
    float scale = size / bakeSize_;
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : DecodeUtf8(text)) {
        if (cp == '\r') continue;
        if (cp == '\n') {
            lines.emplace_back();
            continue;
        }
        auto& line = lines.back();
        line.push_back(cp);
        // A space does not start a wrap, so spaces at a line's end may run past maxWidth.
        if (maxWidth <= 0.0f || cp == ' ' || LineWidth(line, scale) <= maxWidth) continue;
        // Too wide: move the last word to a new line, if the line has an earlier break.
        auto space = std::find(line.rbegin(), line.rend(), static_cast<uint32_t>(' '));
        // A single word wider than maxWidth stays whole and overflows.
        if (space == line.rend()) continue;
        // In "ab cd" the space has index 2, so cut is 3: "cd" moves on, and resizing to 2 drops
        // the space. The word is copied out before push_back, which may reallocate `lines` and
        // leave `line` dangling.
        size_t cut = static_cast<size_t>(line.rend() - space);  // index just past the space
        std::vector<uint32_t> word(line.begin() + static_cast<std::ptrdiff_t>(cut), line.end());
        line.resize(cut - 1);
        lines.push_back(std::move(word));
    }
    return lines;
}

glm::vec2 Font::Measure(std::string_view text, float size) const {
    auto lines = Lines(text, size, 0.0f);
    float w = 0.0f;
    for (const auto& l : lines)
        w = std::max(w, LineWidth(l, size / bakeSize_));
    return {w, LineHeight(size) * static_cast<float>(lines.size())};
}

void Font::Layout(std::string_view text, float size, const Rect& box, TextAlign align, VerticalAlign vertical,
                  bool wrap, std::vector<GlyphQuad>* out) const {
    // Quads are appended to `out`; what it already holds stays.
    float scale = size / bakeSize_;
    auto lines = Lines(text, size, wrap ? box.width : 0.0f);
    float lineH = LineHeight(size);
    float total = lineH * static_cast<float>(lines.size());
    float y = box.y;
    // Text taller than the box makes this offset negative, so it spills equally above and below.
    if (vertical == VerticalAlign::Middle) y += (box.height - total) * 0.5f;
    if (vertical == VerticalAlign::Bottom) y += box.height - total;
    for (const auto& line : lines) {
        float width = LineWidth(line, scale);
        float x = box.x;
        if (align == TextAlign::Center) x += (box.width - width) * 0.5f;
        if (align == TextAlign::Right) x += box.width - width;
        // `y` is the top of the line, and glyph offsets count from the baseline, one ascent
        // further down.
        float baseline = y + ascent_ * scale;
        for (uint32_t cp : line) {
            const Glyph& g = Get(cp);
            // A glyph without width adds no quad, but the pen still moves by its advance.
            if (g.x1 > g.x0) {
                out->push_back({x + g.x0 * scale, baseline + g.y0 * scale, x + g.x1 * scale,
                                baseline + g.y1 * scale, g.u0, g.v0, g.u1, g.v1});
            }
            x += g.advance * scale;
        }
        y += lineH;
    }
}

}  // namespace bf::render::detail
