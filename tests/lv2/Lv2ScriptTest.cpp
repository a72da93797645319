// The LV2 fuzz scripts against the built module in every build: a script of every kind of call, and
// junk bytes, keep every promise to the host.
#include "Lv2Script.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tolvane::fuzzlv2 {
namespace {

DescriptorProc moduleEntry() {
    static void* module = dlopen(TOLVANE_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<DescriptorProc>(dlsym(module, "lv2_descriptor")) : nullptr;
}

TEST(Lv2Script, EveryKindOfCallKeepsThePromises) {
    const DescriptorProc entry = moduleEntry();
    ASSERT_NE(nullptr, entry) << dlerror();
    // One operation a line.
    // clang-format off
    const std::vector<std::uint8_t> script = {
        0,                                    // 44100 Hz
        kOpRun, 0x00, 0x02, 1, 7,             // 512 frames of noise
        kOpEvent, 0, 10, 0, 3, 0x90, 60, 100, // a note at frame 10
        kOpEvent, 1, 20, 0, 17, 0, 0, 0, 0, 0, 0x80, 0x3F, 1, 0, 0, 0, // command: h1 scale to 1.0, automated
        kOpEvent, 3, 30, 0, 99, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, // junk
        kOpEvent, 5, 0, 0, 64,                // a note far past the block
        kOpControl, 30, 0, 0, 0xC0, 0x7F,     // NaN on a control port
        kOpRun, 0x00, 0x01, 3,                // 256 frames of the largest floats
        kOpConnect, 0, 0,                     // the left input gone
        kOpRun, 0x40, 0x00, 1, 3,             // still runs
        kOpConnect, 0, 1, kOpConnect, 5, 0,   // back, and the notify port gone
        kOpRun, 0x10, 0x00, 0,
        kOpConnect, 5, 1, kOpSave,            // saved and taken back
        kOpRestore, 1, 8, 0, 'T', 'l', 'v', 'S', 9, 9, 9, 9, // a damaged bank
        kOpActivate, 0, kOpActivate, 1, kOpRun, 0xFF, 0x1F, 1, 9,
        kOpRenew, 6,                          // 1 Hz
        kOpRun, 0x00, 0x01, 1, 2, kOpSave,
    };
    // clang-format on
    const ScriptResult result = runLv2Script(entry, script.data(), script.size());
    EXPECT_EQ(0, result.failures) << result.firstFailure;
    EXPECT_GT(result.operations, 20);
}

TEST(Lv2Script, RandomBytesKeepThePromises) {
    const DescriptorProc entry = moduleEntry();
    ASSERT_NE(nullptr, entry) << dlerror();
    std::mt19937 random(7);
    for (int run = 0; run < 40; ++run) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(64 + run * 16));
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
        const ScriptResult result = runLv2Script(entry, bytes.data(), bytes.size());
        ASSERT_EQ(0, result.failures) << "run " << run << ": " << result.firstFailure;
    }
}

// The committed seeds (one for each way a host's atoms or a snapshot can go wrong) are the ones the
// script code writes, and each keeps every promise; under the sanitizers, no read past a buffer.
TEST(Lv2Script, CommittedSeedsAreTheWrittenOnesAndKeepThePromises) {
    const DescriptorProc entry = moduleEntry();
    ASSERT_NE(nullptr, entry) << dlerror();
    std::size_t count = 0;
    const Lv2Seed* seeds = lv2Seeds(count);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(TOLVANE_FUZZ_DIR) + "/lv2-corpus/" + seeds[i].name + ".bin";
        std::ifstream in(path, std::ios::binary);
        const std::basic_string<std::uint8_t> committed((std::istreambuf_iterator<char>(in)),
                                                        std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, seeds[i].bytes)
            << path << ": rewrite with tolvane-lv2-fuzz-seeds fuzz/lv2-corpus";
        const ScriptResult result = runLv2Script(entry, committed.data(), committed.size());
        EXPECT_EQ(0, result.failures) << seeds[i].name << ": " << result.firstFailure;
        EXPECT_GT(result.operations, 0) << seeds[i].name;
    }
}

} // namespace
} // namespace tolvane::fuzzlv2
