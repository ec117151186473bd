// Textures made by code from picture bytes (a downloaded banner), and sprites cut from them. The
// pixels stay in memory, so headless runs and tests hold them too; the renderer uploads them
// when a sprite of them is first drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/ui/sprite.h"

namespace bf {

enum class TextureFormat {
    RGB24,  // opaque: a picture's transparency is dropped when loaded
    RGBA32
};

class Texture2D {
public:
    Texture2D(int width, int height, TextureFormat format, bool mipChain);

    int width() const { return pixels_->width; }
    int height() const { return pixels_->height; }
    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }
    const std::shared_ptr<const SpritePixels>& pixels() const { return pixels_; }

    // Decodes PNG or JPEG bytes with the engine's picture decoder and its limits; the texture
    // takes the picture's size. On failure the texture keeps what it had and `error` says why.
    bool LoadImage(std::span<const uint8_t> bytes, std::string* error = nullptr);

private:
    TextureFormat format_;
    bool mipChain_;
    std::shared_ptr<const SpritePixels> pixels_;
};

namespace SpriteMaker {
// A sprite of the region `rect` (pixels, from the picture's top-left corner) of `texture`.
Sprite Create(const Texture2D& texture, Rect rect);
}  // namespace SpriteMaker

}  // namespace bf
