// The icon atlas's description (ui/icons.json, which players may edit).
#include "platform/ui/sprite.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bf::AtlasDescription atlas;
    std::string error;
    if (!bf::ParseAtlasDescription(bf::fuzz::Text(data, size), "icons.json", &atlas, &error)) {
        if (error.rfind("icons.json: ", 0) != 0) std::abort();  // every refusal names the file
        return 0;
    }
    // What is taken lies inside the picture (compared without sums that could overflow).
    if (atlas.width < 1 || atlas.height < 1 || atlas.image.empty()) std::abort();
    for (const bf::AtlasDescription::Icon& icon : atlas.icons) {
        if (icon.x < 0 || icon.y < 0 || icon.width < 1 || icon.height < 1 || icon.x > atlas.width - icon.width ||
            icon.y > atlas.height - icon.height)
            std::abort();
    }
    return 0;
}
