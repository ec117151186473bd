// Sprites: named regions of images, and the icon atlas they are named in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/serialize.h"
#include "platform/ui/screen.h"

namespace bf {

// The pixels of a picture made at run time (a downloaded banner): RGBA, rows from the top down.
// The renderer makes its texture on first use.
struct SpritePixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A named region of an image. In data a sprite is written by its name in the build's icon atlas
// (ui/icons.json); sprites made by code from other pictures are written out whole.
struct Sprite {
    std::string name;
    std::string texture;  // the image the region is cut from (the atlas's "image"); empty: none
    Rect rect;            // the region in the image's pixels, as the atlas gives it
    Vector2 textureSize{0, 0};
    // The picture of a sprite made at run time; null for the atlas's sprites.
    std::shared_ptr<const SpritePixels> pixels;
    bool empty() const { return name.empty() && texture.empty() && !pixels; }
    bool operator==(const Sprite&) const = default;
};

// What ui/icons.json says: the picture's file name and size in pixels, and the named pixel
// rectangles in it in the file's order. Players may edit the file, so it is read strictly: the
// project's JSON reader (no key twice), known keys only, whole numbers that fit 32 bits (a width
// of 4294967300 is refused, not wrapped) and every rectangle inside the picture (summed without
// overflow).
struct AtlasDescription {
    struct Icon {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::string image;
    int width = 0, height = 0;
    std::vector<Icon> icons;
};

// Reads the text of the atlas file `file`; false with one line naming the file and the entry
// ("ui/icons.json: icons.heart.w: ...") when it does not fit.
bool ParseAtlasDescription(std::string_view text, const std::string& file, AtlasDescription* out,
                           std::string* error);

namespace SpriteAtlas {
// The sprite of this name in ui/icons.json. When no atlas file exists at all (a build without
// generated assets) the name alone is kept and one warning is logged; an unreadable atlas or an
// unknown name is an error naming the sprite.
bool Find(std::string_view name, Sprite* out, std::string* error);
// Forgets the loaded atlas, so the next lookup reads the file again.
void Reload();
}  // namespace SpriteAtlas

template <>
struct Serializer<Sprite> {
    static void Read(const Json& j, Sprite& out, ReadContext& ctx);
    static Json Write(const Sprite& s, WriteContext& ctx);
};

}  // namespace bf
