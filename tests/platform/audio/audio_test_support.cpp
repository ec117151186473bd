#include "tests/platform/audio/audio_test_support.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/trace.h"
#include "tools/soundgen/wav_file.h"

namespace bf::test {

void WriteTinyWav(const std::filesystem::path& file, int frames, int sampleRate, int channels) {
    std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(3000 * std::sin(0.05 * static_cast<double>(i)));
    std::string error;
    ASSERT_TRUE(wav::Write16(file, sampleRate, channels, samples, &error)) << error;
}

std::shared_ptr<AudioClip> MakeClip(const std::string& name, float seconds) {
    return AudioClip::Create(name, 1, 1000,
                             std::vector<int16_t>(static_cast<size_t>(std::lround(seconds * 1000))));
}

TraceRecorder::TraceRecorder() {
    Trace::SetListener([this](const Json& e) { events_.push_back(e); });
}

TraceRecorder::~TraceRecorder() {
    Trace::SetListener(nullptr);
}

std::vector<Json> TraceRecorder::Events(const std::string& ev) const {
    std::vector<Json> out;
    for (const Json& e : events_)
        if (e["ev"] == ev) out.push_back(e);
    return out;
}

int TraceRecorder::WarningsMentioning(const std::string& text) const {
    int n = 0;
    for (const Json& e : Events("log"))
        if (e["level"] != "info" && e["level"] != "debug" &&
            e["msg"].get<std::string>().find(text) != std::string::npos)
            ++n;
    return n;
}

}  // namespace bf::test
