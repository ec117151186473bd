// Image decoding and PNG writing: the one place the image codecs are compiled.
#include <cstring>
#include <fstream>

#include "platform/render/renderer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Pictures may come from the network: a forged header must not make us allocate gigabytes.
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace bf::render {

bool DecodeImage(const uint8_t* bytes, size_t size, Image* out, std::string* error) {
    if (!bytes || size == 0) {
        if (error) *error = "cannot decode image: no data";
        return false;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        if (error) *error = "cannot decode image: too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        if (error)
            *error = std::string("cannot decode image (PNG or JPEG expected): ") + stbi_failure_reason();
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        if (error) *error = "cannot write " + path + ": the image is empty or malformed";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
    };
    int ok =
        stbi_write_png_to_func(sink, &file, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    file.close();
    if (!ok || !file) {
        if (error) *error = "cannot write " + path + ": writing failed (disk full?)";
        return false;
    }
    return true;
}

}  // namespace bf::render
