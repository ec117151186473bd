// The allocation gate of the level benchmarks: each benchmark adds the heap allocations of the
// frames it holds to the rule "a frame after the warm-up allocates nothing" (spawn, return and
// kill frames included), and with --fail_on_alloc the program exits 1 when any of them did, which
// is how the test suite runs the level benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace bench_gate {

// Allocations of the gated frames of each benchmark, by its name.
inline std::map<std::string, long>& Measured() {
    static std::map<std::string, long> m;
    return m;
}

// Runs the benchmarks of the command line; `what` names the frames in the report.
inline int Main(int argc, char** argv, const char* what) {
    bool failOnAlloc = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fail_on_alloc") == 0)
            failOnAlloc = true;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = 0;
    for (const auto& [name, allocs] : Measured()) {
        if (allocs == 0) continue;
        std::cerr << "measured frames of " << what << " " << name << " made " << allocs << " heap allocations\n";
        if (failOnAlloc) status = 1;
    }
    return status;
}

}  // namespace bench_gate
