// preferences.json as a person may have left it: whatever the bytes, the reading keeps every value
// in its range, and what it writes back reads again as the same preferences with no warning.
#include <cstdlib>

#include "platform/storage/preferences.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (bf::fuzz::Quiet(), true);
    (void)quiet;
    const auto read = bf::PreferencesFile::Parse(bf::fuzz::Text(data, size));
    const bf::PreferenceValues& v = read.values;
    if (!(v.musicVolume >= 0 && v.musicVolume <= 1 && v.effectsVolume >= 0 && v.effectsVolume <= 1))
        std::abort();
    bool knownCap = false;
    for (int cap : bf::PreferencesFile::kFrameCaps)
        knownCap |= v.frameCap == cap;
    if (!knownCap || !v.keys.is_object() || !v.gamepad.is_object()) std::abort();
    const auto again = bf::PreferencesFile::Parse(bf::PreferencesFile::ToJson(v).dump());
    if (!again.warnings.empty() || !(again.values == v)) std::abort();
    return 0;
}
