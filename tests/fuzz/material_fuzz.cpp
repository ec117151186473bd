// A material's file (assets/materials/<name>.json, which players may edit).
#include "platform/render/sprite_atlas.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto material = bf::Material::Parse(bf::fuzz::Text(data, size), "m", "m.json", &error);
    if (!material) {
        // Every refusal names the material, in one line.
        if (error.rfind("material \"m\": ", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (material->name != "m") std::abort();
    return 0;
}
