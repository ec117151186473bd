// The image decoder (PNG and JPEG bytes from the network or the asset folders).
#include "platform/render/renderer.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bf::render::Image image;
    std::string error;
    if (bf::render::DecodeImage(data, size, &image, &error) &&
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        std::abort();
    return 0;
}
