// The 64-bit Windows VST3 in our VST3 host's Windows build, under wine, renders the sung voice as the
// native build does in the native host. TOLVANE_WIN64_BIN names the win64 build's bin folder (the
// bundle is in its lib folder); without it, or without wine, the test says it is skipped.
#include "ProcessRunner.h"
#include "Vst2Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tolvane::test {
namespace {

void writeRaw(const std::string& path, const Stereo& s) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < s.ch[0].size(); ++i) {
        out.write(reinterpret_cast<const char*>(&s.ch[0][i]), sizeof(float));
        out.write(reinterpret_cast<const char*>(&s.ch[1][i]), sizeof(float));
    }
}

Stereo readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stereo s;
    for (std::size_t f = 0; f + 1 < raw.size() / sizeof(float); f += 2) {
        for (int c = 0; c < 2; ++c) {
            float x;
            std::memcpy(&x, raw.data() + (f + c) * sizeof(float), sizeof(float));
            s.ch[c].push_back(x);
        }
    }
    return s;
}

TEST(Vst3Wine, TheWindowsBundleUnderWineRendersAsTheNativeOne) {
    const char* bin = std::getenv("TOLVANE_WIN64_BIN");
    if (bin == nullptr || *bin == '\0' || runProgram({"sh", "-c", "command -v wine"}).exitCode != 0) {
        GTEST_SKIP() << "set TOLVANE_WIN64_BIN to the win64 build's bin folder, with wine installed (stage 55 does)";
    }
    const std::string exe = std::string(bin) + "/tolvane-vst3-render.exe", bundle = std::string(bin) + "/../lib/Tolvane.vst3";
    ASSERT_TRUE(fileExists(exe)) << exe;
    ASSERT_TRUE(fileExists(bundle + "/Contents/x86_64-win/Tolvane.vst3")) << bundle;
    TempFolder dir("vst3-wine");
    writeRaw(dir.file("in.raw"), sungVoice());
    std::vector<std::string> settings;
    for (const NormSetting& s : harmonySettings()) {
        settings.insert(settings.end(), {"--norm", std::to_string(s.index) + "=" + std::to_string(s.value)});
    }
    std::vector<std::string> native{TOLVANE_VST3_RENDER, TOLVANE_VST3_BUNDLE, dir.file("in.raw"), dir.file("native.raw")};
    std::vector<std::string> windows{"wine", exe, bundle, dir.file("in.raw"), dir.file("win.raw")};
    native.insert(native.end(), settings.begin(), settings.end());
    windows.insert(windows.end(), settings.begin(), settings.end());
    const RunResult n = runProgram(native);
    ASSERT_EQ(n.exitCode, 0) << n.err;
    const RunResult w = runProgram(windows, "env WINEDEBUG=-all");
    ASSERT_EQ(w.exitCode, 0) << w.out << w.err;
    const Stereo a = readRaw(dir.file("native.raw")), b = readRaw(dir.file("win.raw"));
    ASSERT_EQ(a.ch[0].size(), sungVoice().ch[0].size());
    ASSERT_EQ(b.ch[0].size(), a.ch[0].size());
    double worst = 0, energy = 0;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < a.ch[c].size(); ++i) {
            worst = std::fmax(worst, std::fabs(static_cast<double>(a.ch[c][i]) - b.ch[c][i]));
            energy += static_cast<double>(a.ch[c][i]) * a.ch[c][i];
        }
    }
    EXPECT_GT(energy, 1.0);
    // The same tolerance as the VST 2.x DLL's run under wine (the C runtimes' mathematics may differ).
    EXPECT_LE(worst, 1e-5);
}

} // namespace
} // namespace tolvane::test
