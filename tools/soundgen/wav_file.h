// 16-bit PCM WAV files, written by hand: the sound generator's output and the test suites'
// fixtures need nothing more than the canonical 44-byte header and the samples.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bf::wav {

// The whole file as bytes; `samples` are interleaved when there is more than one channel.
std::string Encode16(int sampleRate, int channels, const std::vector<int16_t>& samples);

// Writes the file in one go; false with a reason naming the file when it cannot.
bool Write16(const std::filesystem::path& file, int sampleRate, int channels,
             const std::vector<int16_t>& samples, std::string* error);

}  // namespace bf::wav
