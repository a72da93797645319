// Our host on a VST 2.x plug-in that someone else built (Debian's dpf-plugins-vst), and the install rules.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::test {
namespace {

const std::string kHost = TOLVANE_HOST_EXE;
const std::string kEq = "/usr/lib/vst/3BandEQ-vst.so";

TEST(ThirdPartyPlugin, ThreeBandEqualiserCutsTheBandItIsToldTo) {
    if (!fileExists(kEq)) {
        GTEST_SKIP() << kEq << " is missing: install the Debian package dpf-plugins-vst";
    }
    TempFolder dir("eq");
    // 100 Hz on the left sits in the low band, 5 kHz on the right in the high band.
    host::AudioData in;
    in.channels = 2;
    in.sampleRate = 44100.0;
    for (long i = 0; i < 44100; ++i) {
        in.samples.push_back(
            static_cast<float>(0.5 * std::sin(2 * M_PI * 100.0 * static_cast<double>(i) / 44100.0)));
        in.samples.push_back(
            static_cast<float>(0.5 * std::sin(2 * M_PI * 5000.0 * static_cast<double>(i) / 44100.0)));
    }
    saveAudio(dir.file("in.wav"), in);

    const RunResult info = runProgram({kHost, kEq, "--params"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    ASSERT_NE(info.out.find("param 0 \"Low\" label \"dB\""), std::string::npos) << info.out;

    const auto render = [&](const std::string& out, std::vector<std::string> settings) {
        std::vector<std::string> argv{kHost,   kEq,           "--in",    dir.file("in.wav"),
                                      "--out", dir.file(out), "--block", "256"};
        for (const std::string& s : settings) {
            argv.insert(argv.end(), {"--set", s});
        }
        const RunResult r = runProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return loadAudio(dir.file(out));
    };
    const host::AudioData flat = render("flat.wav", {});
    const host::AudioData all = render("all.wav", {"Low=-24", "Mid=-24", "High=-24"});
    const host::AudioData lowCut = render("low.wav", {"Low=-24"});
    ASSERT_EQ(all.frames(), in.frames());
    const double low = rms(channelSlice(in, 0, 22050, 22050)), high = rms(channelSlice(in, 1, 22050, 22050));
    const auto level = [](const host::AudioData& a, int channel) {
        return rms(channelSlice(a, channel, 22050, 22050));
    };
    // Flat: unchanged. Every band at -24 dB: the whole signal at 0.063 of its level. Only the low band cut:
    // the 100 Hz side loses most of its level (its crossover is gentle), the 5 kHz side keeps it.
    EXPECT_NEAR(level(flat, 0) / low, 1.0, 0.02);
    EXPECT_NEAR(level(flat, 1) / high, 1.0, 0.02);
    EXPECT_NEAR(level(all, 0) / low, std::pow(10.0, -24.0 / 20.0), 0.005);
    EXPECT_NEAR(level(all, 1) / high, std::pow(10.0, -24.0 / 20.0), 0.005);
    EXPECT_LT(level(lowCut, 0) / low, 0.6);
    EXPECT_NEAR(level(lowCut, 1) / high, 1.0, 0.05);
}

TEST(Install, PutsThePluginWhereLinuxHostsLookAndTheToolsInBin) {
    TempFolder prefix("install");
    const RunResult r =
        runProgram({TOLVANE_CMAKE_COMMAND, "--install", TOLVANE_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fileExists(prefix.file("lib/vst/Tolvane.so")));
    EXPECT_TRUE(fileExists(prefix.file("bin/tolvane-render")));
    // The installed renderer finds the installed plug-in beside it.
    const RunResult demo = runProgram({prefix.file("bin/tolvane-render"), "--demo", prefix.file("demo.wav")},
                                      "env -u TOLVANE_PLUGIN");
    EXPECT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_TRUE(fileExists(prefix.file("demo-dry.wav")));
}

} // namespace
} // namespace tolvane::test
