/*
 * Keeps decoded pictures as pixel blocks that are replaced whole and not edited once stored, so a
 * sprite cut earlier is unaffected by a later load.
 */
#include "platform/render/texture.h"

#include <algorithm>

#include "platform/render/renderer.h"

namespace bf {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : format_(format), mipChain_(mipChain) {
    auto p = std::make_shared<SpritePixels>();
    // Sizes below 1 become 1, so the pixel buffer is never empty.
    p->width = std::max(width, 1);
    p->height = std::max(height, 1);
    // A new texture is opaque grey until something is loaded into it.
    p->rgba.assign(static_cast<size_t>(p->width) * p->height * 4, 205);
    pixels_ = std::move(p);
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, std::string* error) {
    render::Image image;
    if (!render::DecodeImage(bytes.data(), bytes.size(), &image, error)) return false;
    auto p = std::make_shared<SpritePixels>();
    p->width = image.width;
    p->height = image.height;
    p->rgba = std::move(image.rgba);
    // Alpha is each fourth byte, starting at index 3.
    if (format_ == TextureFormat::RGB24)
        for (size_t i = 3; i < p->rgba.size(); i += 4)
            p->rgba[i] = 255;
    pixels_ = std::move(p);
    return true;
}

// The rectangle is stored as given, without being checked against the texture's size.
Sprite SpriteMaker::Create(const Texture2D& texture, Rect rect) {
    Sprite s;
    s.rect = rect;
    s.textureSize = {static_cast<float>(texture.width()), static_cast<float>(texture.height())};
    s.pixels = texture.pixels();
    return s;
}

}  // namespace bf
