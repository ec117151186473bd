// What the fuzz harnesses share: a quiet log, a scratch folder of their own and inputs made of
// several files.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"

namespace bf::fuzz {

// Each harness runs millions of inputs: log lines would cost more than the code under test.
inline void Quiet() {
    Log::SetEcho(false);
    Log::SetLevel(LogLevel::Error);
}

// A fresh folder below $TMPDIR (or /tmp), one per process so that parallel runs never meet,
// removed when the process exits.
inline std::filesystem::path ScratchDir(const std::string& name) {
    struct Owned {
        std::filesystem::path path;
        ~Owned() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path parent = tmp && *tmp ? tmp : "/tmp";
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / ("bf-fuzz-" + name + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    static Owned owned{buf.data()};
    return owned.path;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The parts of an input separated by lines of "@@": a scene and the prefabs it places, say.
inline std::vector<std::string_view> Parts(std::string_view input, size_t most) {
    std::vector<std::string_view> parts;
    constexpr std::string_view sep = "\n@@\n";
    while (parts.size() + 1 < most) {
        const size_t at = input.find(sep);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + sep.size());
    }
    parts.push_back(input);
    return parts;
}

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace bf::fuzz
