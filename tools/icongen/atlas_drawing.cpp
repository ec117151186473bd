/*
 * Packs icons into one PNG and writes a JSON index of their rectangles beside it. Places are
 * settled first, because the canvas height depends on them; then each icon draws into its cell and
 * the same coordinates go into the JSON. The PNG is written before the JSON, so a failure on the
 * JSON leaves the new PNG behind.
 */
#include "atlas_drawing.h"

#include <cstdio>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace bf::atlasgen {

int WriteAtlas(const std::filesystem::path& out, const std::string& stem, const std::vector<IconDef>& icons,
               int atlasWidth, const char* tool) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", tool, out.string().c_str(), ec.message().c_str());
        return 1;
    }
    // Shelf packing into a fixed width; 2 pixels of air around each icon keep filtering clean.
    const int pad = 2;
    struct Placed {
        int x, y;
    };
    std::vector<Placed> at;
    int x = 0, y = 0, shelf = 0;
    for (const auto& icon : icons) {
        // An icon that would pass the right edge opens a new shelf below the tallest icon of the
        // last one. At width 128, icons of 60x60 take 64 each: two sit at x 2 and 66, the third at
        // (2, 66).
        if (x + icon.w + 2 * pad > atlasWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        at.push_back({x + pad, y + pad});
        x += icon.w + 2 * pad;
        shelf = std::max(shelf, icon.h + 2 * pad);
    }
    int atlasHeight = 1;
    // Rounds up to a power of two: 130 used rows give 256, and an empty icon list gives 1.
    while (atlasHeight < y + shelf)
        atlasHeight *= 2;
    Canvas canvas(atlasWidth, atlasHeight);
    std::string json = "{\n  \"width\": " + std::to_string(atlasWidth) +
                       ",\n  \"height\": " + std::to_string(atlasHeight) + ",\n  \"image\": \"" + stem +
                       ".png\",\n  \"icons\": {\n";
    for (size_t i = 0; i < icons.size(); ++i) {
        icons[i].draw(Cell{&canvas, at[i].x, at[i].y, icons[i].w, icons[i].h});
        json += "    \"" + icons[i].name + "\": {\"x\": " + std::to_string(at[i].x) +
                ", \"y\": " + std::to_string(at[i].y) + ", \"w\": " + std::to_string(icons[i].w) +
                ", \"h\": " + std::to_string(icons[i].h) + "}" + (i + 1 < icons.size() ? ",\n" : "\n");
    }
    json += "  }\n}\n";

    std::vector<unsigned char> bytes(canvas.px.size() * 4);
    for (size_t i = 0; i < canvas.px.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            bytes[i * 4 + static_cast<size_t>(k)] =
                static_cast<unsigned char>(std::lround(std::clamp(canvas.px[i][k], 0.0f, 1.0f) * 255.0f));
        }
    }
    const std::string png = (out / (stem + ".png")).string();
    if (!stbi_write_png(png.c_str(), atlasWidth, atlasHeight, 4, bytes.data(), atlasWidth * 4)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, png.c_str());
        return 1;
    }
    const std::string jsonPath = (out / (stem + ".json")).string();
    std::ofstream file(jsonPath, std::ios::trunc);
    file << json;
    file.close();
    // Closing first flushes the buffer, so a failed last write shows in the stream state too.
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, jsonPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bf::atlasgen
