// Format scripts against the shipped VST3 and CLAP modules in every build: pseudo-random scripts from
// fixed seeds, and the empty and one-byte scripts, all without a failure.
#include "FormatScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tolvane::fuzzhost {
namespace {

std::vector<unsigned char> script(std::uint32_t seed, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return bytes;
}

void runSeeds(Format format, const char* module) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const auto bytes = script(seed, 64 + (seed * 37) % 1500);
        const FormatScriptResult r = runFormatScript(format, module, bytes.data(), bytes.size());
        ASSERT_EQ(r.failures, 0) << "seed " << seed << ": " << r.firstFailure;
    }
    for (std::size_t n : {0, 1}) {
        const unsigned char one = 0;
        EXPECT_EQ(runFormatScript(format, module, &one, n).failures, 0);
    }
}

TEST(FormatScripts, Vst3ModuleSurvivesAnyCallOrderJunkQueuesEventsAndState) {
    runSeeds(Format::vst3, TOLVANE_VST3_BUNDLE);
}

TEST(FormatScripts, ClapModuleSurvivesAnyCallOrderJunkEventsAndState) {
    runSeeds(Format::clap, TOLVANE_CLAP_MODULE);
}

} // namespace
} // namespace tolvane::fuzzhost
