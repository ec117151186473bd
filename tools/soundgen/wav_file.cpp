/*
 * Builds the whole WAV image in memory and then writes it out, so the sizes in the header are
 * known before any byte reaches the disk. Encode16 lays out header and samples through Put, and
 * Write16 reports a failure to open, write or close as false.
 */
#include "tools/soundgen/wav_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace bf::wav {

namespace {
// WAV is little-endian whatever the machine is.
void Put(std::string& out, uint32_t v, int bytes) {
    // Lowest byte first: 22050 is 0x5622 and goes out as 22 56.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string Encode16(int sampleRate, int channels, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const uint32_t blockAlign = static_cast<uint32_t>(channels * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so 200 data bytes give 236.
    Put(out, 36 + dataBytes, 4);
    out += "WAVE";
    out += "fmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);  // integer PCM
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(sampleRate), 4);
    Put(out, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
    Put(out, blockAlign, 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, dataBytes, 4);
    for (int16_t s : samples)
        Put(out, static_cast<uint16_t>(s), 2);
    return out;
}

bool Write16(const std::filesystem::path& file, int sampleRate, int channels,
             const std::vector<int16_t>& samples, std::string* error) {
    const std::string bytes = Encode16(sampleRate, channels, samples);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write failure shows up in the check below.
    if (out) out.close();
    if (!out) {
        if (error) *error = file.string() + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace bf::wav
