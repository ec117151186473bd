// Fixtures shared by the audio suites: tiny WAV files, clips made in code, and a recorder of
// what reaches the trace (sound events and log lines).
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/json.h"
#include "tests/support/trace_recorder.h"

namespace bf::test {

// A mono or stereo 16-bit WAV of `frames` frames of a quiet tone.
void WriteTinyWav(const std::filesystem::path& file, int frames, int sampleRate = 22050, int channels = 1);
// A clip of `seconds` at 1000 frames per second, so lengths come out exact.
std::shared_ptr<AudioClip> MakeClip(const std::string& name, float seconds);

}  // namespace bf::test
