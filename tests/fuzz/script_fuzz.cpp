// Input scripts: parsed whole, then each line run against a world that has none of what it names.
#include "app/script.h"
#include "platform/core/world.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (bf::fuzz::Quiet(), true);
    (void)quiet;
    std::vector<bf::ScriptLine> lines;
    std::string error;
    if (!bf::ParseScriptText(std::string(bf::fuzz::Text(data, size)), "fuzz.jsonl", lines, error)) return 0;
    bf::World world;
    bf::World::SetCurrent(&world);
    world.CreateObject("A");
    for (const bf::ScriptLine& line : lines)
        (void)bf::RunScriptLine(world, line, error);
    bf::World::SetCurrent(nullptr);
    return 0;
}
