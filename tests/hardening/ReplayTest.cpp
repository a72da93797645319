// Every committed fuzz input (the seed corpus and the minimised regressions) replayed through the
// host-call script runner against the built plug-in module.
#include "HostScript.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane::hardening {
namespace {

// Paths stay relative to TOLVANE_FUZZ_DIR, as in "corpus/a.bin"; the test joins them to that root
// again.
std::vector<std::string> committedInputs() {
    std::vector<std::string> files;
    for (const char* dir : {"corpus", "regressions"}) {
        const std::filesystem::path folder = std::filesystem::path(TOLVANE_FUZZ_DIR) / dir;
        // directory_iterator would throw on a missing folder.
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            if (item.is_regular_file()) {
                files.push_back(std::string(dir) + "/" + item.path().filename().string());
            }
        }
    }
    // Directory order is unspecified; sorting keeps the test order the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, KeepsEveryPromiseToTheHost) {
    PluginModule module(TOLVANE_PLUGIN_PATH);
    ASSERT_NE(module.entry(), nullptr) << module.error();
    // Text mode on Windows would alter CR LF pairs and stop at byte 0x1A.
    std::ifstream in(std::filesystem::path(TOLVANE_FUZZ_DIR) / GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // The cast joins two separately declared EntryProc types, which must agree in signature and
    // calling convention.
    const fuzzhost::ScriptResult result = fuzzhost::runHostScript(
        reinterpret_cast<fuzzhost::EntryProc>(module.entry()), bytes.data(), bytes.size());
    EXPECT_EQ(result.failures, 0) << result.firstFailure;
    // Zero failures must not come from a script that ran nothing.
    EXPECT_GT(result.operations, 0);
}

// GoogleTest accepts only letters, digits and underscores, so "corpus/a.bin" becomes
// "corpus_a_bin". Names must stay unique after that: "a-b" and "a.b" in one folder would clash.
std::string testName(const testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(FuzzInputs, Replay, testing::ValuesIn(committedInputs()), testName);

} // namespace
} // namespace tolvane::hardening
