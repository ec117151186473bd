// The project settings file.
#include "platform/core/project.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set once, before the first input loads anything: the comma runs Quiet first, then the
    // current settings are copied.
    static const bf::ProjectSettings defaults = (bf::fuzz::Quiet(), bf::Project::Get());
    std::string error;
    if (bf::Project::LoadText(bf::fuzz::Text(data, size), "project.json", &error)) {
        const bf::ProjectSettings& s = bf::Project::Get();
        (void)s.LayerIndex("Water");
        (void)s.HasTag("Player");
        (void)bf::LayerMask::FromNames(s.layers);
        // Put back so that one input's settings do not reach the next.
        bf::Project::Set(defaults);
    }
    return 0;
}
