// Sprites: named regions of images, and the icon atlas they are named in.
#pragma once
#include <string>
#include <string_view>

#include "platform/core/serialize.h"
#include "platform/ui/screen.h"

namespace bf {

// A named region of an image. In data a sprite is written by its name in the build's icon atlas
// (ui/icons.json); sprites made by code from other pictures are written out whole.
struct Sprite {
    std::string name;
    std::string texture;  // the image the region is cut from (the atlas's "image"); empty: none
    Rect rect;            // the region in the image's pixels, as the atlas gives it
    Vector2 textureSize{0, 0};
    bool empty() const { return name.empty() && texture.empty(); }
    bool operator==(const Sprite&) const = default;
};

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
