// A folder of takes rendered on every core with the commands the musicians' guide gives (xargs -P and
// GNU parallel): every take comes out as the renderer makes it alone, under its own name.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tolvane::test {
namespace {

// The guide's commands, with the renderer and plug-in of this build (PATH and TOLVANE_PLUGIN).
const char* const kXargs =
    "mkdir -p out && find takes -name '*.wav' -print0 | xargs -0 -P \"$(nproc)\" -I{} "
    "sh -c 'tolvane-render \"$1\" \"out/$(basename \"$1\")\" --state \"Octave doubling\" "
    "--quiet' _ {}";
const char* const kParallel =
    "mkdir -p out && parallel tolvane-render {} out/{/} --state \"'Octave doubling'\" "
    "--quiet ::: takes/*.wav";

class BatchRender : public ::testing::TestWithParam<const char*> {};

TEST_P(BatchRender, EveryTakeComesOutAsARenderOfItsOwn) {
    const std::string command = GetParam();
    const std::string tool = command.find("parallel") != std::string::npos ? "parallel" : "xargs";
    if (runProgram({"sh", "-c", "command -v " + tool}).exitCode != 0) {
        GTEST_SKIP() << tool << " is not installed (Debian package parallel, scripts/packages.d/render.txt)";
    }
    TempFolder dir("batch");
    ASSERT_EQ(mkdir(dir.file("takes").c_str(), 0755), 0);
    const std::vector<std::string> takes = {"verse 1.wav", "chorus.wav", "it's a bridge.wav", "outro.wav"};
    for (size_t i = 0; i < takes.size(); ++i) {
        saveAudio(dir.file("takes/" + takes[i]), harmonicTone(180.0 + 40.0 * i, 0.3, 44100.0, 1));
    }
    const std::string bin =
        std::string(TOLVANE_RENDER_EXE).substr(0, std::string(TOLVANE_RENDER_EXE).rfind('/'));
    const RunResult r =
        runProgram({"sh", "-c",
                    "cd " + shellQuote(dir.path()) + " && export PATH=" + shellQuote(bin) +
                        ":\"$PATH\" TOLVANE_PLUGIN=" + shellQuote(TOLVANE_PLUGIN_FILE) + " && " + command});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& take : takes) {
        SCOPED_TRACE(take);
        const RunResult alone =
            runProgram({TOLVANE_RENDER_EXE, dir.file("takes/" + take), dir.file("alone.wav"), "--plugin",
                        TOLVANE_PLUGIN_FILE, "--state", "Octave doubling", "--quiet"});
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        ASSERT_TRUE(fileExists(dir.file("out/" + take)));
        // The samples: libsndfile stamps each file's peak chunk with the time it was written.
        EXPECT_EQ(loadAudio(dir.file("out/" + take)).samples, loadAudio(dir.file("alone.wav")).samples);
    }
}

INSTANTIATE_TEST_SUITE_P(GuideCommands, BatchRender, ::testing::Values(kXargs, kParallel),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string(p.index == 0 ? "XargsP" : "GnuParallel");
                         });

} // namespace
} // namespace tolvane::test
