// Format scripts against the shipped VST3 and CLAP modules in every build: pseudo-random scripts from
// fixed seeds, and the empty and one-byte scripts, all without a failure.
#include "FormatScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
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

// The committed seeds (one for each way a host's events and queues can go wrong) are the ones the script
// code writes, and each runs without a failure against its format's module.
TEST(FormatScripts, CommittedSeedsAreTheWrittenOnesAndRunWithoutAFailure) {
    std::size_t count = 0;
    const FormatSeed* seeds = formatSeeds(count);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(TOLVANE_FUZZ_DIR) + "/format-corpus/" + seeds[i].name + ".bin";
        std::ifstream in(path, std::ios::binary);
        const std::basic_string<unsigned char> committed((std::istreambuf_iterator<char>(in)),
                                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, seeds[i].bytes)
            << path << ": rewrite with tolvane-format-fuzz-seeds fuzz/format-corpus";
        ASSERT_FALSE(committed.empty()) << path;
        const bool clap = (committed[0] & 1) != 0;
        const FormatScriptResult r = runFormatScript(clap ? Format::clap : Format::vst3,
                                                     clap ? TOLVANE_CLAP_MODULE : TOLVANE_VST3_BUNDLE,
                                                     committed.data() + 1, committed.size() - 1);
        EXPECT_EQ(r.failures, 0) << seeds[i].name << ": " << r.firstFailure;
        EXPECT_GT(r.operations, 2) << seeds[i].name;
    }
}

} // namespace
} // namespace tolvane::fuzzhost
