// The seed corpus, written with ScriptBuilder: one script for each kind of session a host can run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::fuzzhost {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Seed> seedScripts();

// Minimised inputs of faults found and mended, replayed by the tests (fuzz/regressions).
std::vector<Seed> regressionScripts();

} // namespace tolvane::fuzzhost
