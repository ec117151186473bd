/*
 * Builds test sound in two ways: a tone written to a WAV file and a silent clip held in memory.
 */
#include "tests/platform/audio/audio_test_support.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/trace.h"
#include "tools/soundgen/wav_file.h"

namespace bf::test {

void WriteTinyWav(const std::filesystem::path& file, int frames, int sampleRate, int channels) {
    // One number per channel per frame. Number 20 is 3000 * sin(1), about 2524, so a tone can be
    // told from silence there.
    std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(3000 * std::sin(0.05 * static_cast<double>(i)));
    std::string error;
    // A failed ASSERT returns from this function only; the calling test runs on.
    ASSERT_TRUE(wav::Write16(file, sampleRate, channels, samples, &error)) << error;
}

std::shared_ptr<AudioClip> MakeClip(const std::string& name, float seconds) {
    // Rounding keeps a length such as 0.1f at exactly 100 frames.
    return AudioClip::Create(name, 1, 1000,
                             std::vector<int16_t>(static_cast<size_t>(std::lround(seconds * 1000))));
}

}  // namespace bf::test
