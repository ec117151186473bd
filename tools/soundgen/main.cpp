// bf_soundgen: writes the game's synthesised sound clips as 16-bit mono WAV files.
//   bf_soundgen --out DIR   writes every clip of the table into DIR
//   bf_soundgen --list      prints the table: name, seconds, loop, use
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tools/soundgen/clips.h"
#include "tools/soundgen/wav_file.h"

namespace fs = std::filesystem;
using namespace bf::soundgen;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: bf_soundgen --out DIR | --list\n");
    return 2;
}

void List() {
    for (const ClipRecipe& c : Clips())
        std::printf("%-18s %6.2f s %-5s %s\n", c.name, c.seconds, c.loop ? "loop" : "once", c.use);
}

bool WriteClip(const ClipRecipe& c, const fs::path& dir) {
    Signal s(FramesOf(c.seconds), 0.0f);
    Rng rng(SeedOf(c.name));
    c.render(s, rng, c.loop);
    Normalize(s, c.peak);
    // Written aside and renamed, so a reader never sees half a clip.
    const fs::path file = dir / (std::string(c.name) + ".wav");
    const fs::path part = dir / (std::string(c.name) + ".wav.part");
    std::string error;
    if (!bf::wav::Write16(part, kSampleRate, 1, ToPcm16(s), &error)) {
        std::fprintf(stderr, "bf_soundgen: %s\n", error.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    if (ec) {
        std::fprintf(stderr, "bf_soundgen: %s: cannot be replaced (%s)\n", file.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

// The folder belongs to the generator: a clip dropped from the table must not linger there.
void RemoveStale(const fs::path& dir) {
    std::set<std::string> wanted;
    for (const ClipRecipe& c : Clips())
        wanted.insert(std::string(c.name) + ".wav");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".wav" && !wanted.count(name)) {
            fs::remove(e.path(), ec);
            std::printf("bf_soundgen: removed %s (no longer in the table)\n", name.c_str());
        }
    }
}

int Generate(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "bf_soundgen: %s: cannot be created (%s)\n", dir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const ClipRecipe& c : Clips())
        if (!WriteClip(c, dir)) return 1;
    RemoveStale(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        List();
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--out") return Generate(argv[2]);
    return Usage();
}
