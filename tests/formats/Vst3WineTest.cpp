// The Windows VST3 bundles and CLAP modules (64-bit, and 32-bit where built) in our format host's Windows
// builds, under wine, render the sung voice as the native VST3 build does in the native host; the Windows
// modules' export and import tables. TOLVANE_WIN64_BIN and TOLVANE_WIN32_BIN name the builds' bin folders
// (the bundles are in their lib folders); without them, or without wine, the tests say they are skipped.
#include "ProcessRunner.h"
#include "Vst2Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace tolvane::test {
namespace {

// Interleaves the channels as headerless floats in the machine's byte order, channel 0 first in
// each frame; readRaw is the inverse. Channel 0 sets the length, so channel 1 must be at least as
// long.
void writeRaw(const std::string& path, const Stereo& s) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < s.ch[0].size(); ++i) {
        out.write(reinterpret_cast<const char*>(&s.ch[0][i]), sizeof(float));
        out.write(reinterpret_cast<const char*>(&s.ch[1][i]), sizeof(float));
    }
}

Stereo readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as no bytes and so gives two empty channels; the callers'
    // size checks turn that into a failure.
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stereo s;
    // f counts floats, not frames, and f + 1 must exist too, so an unpaired last float is dropped:
    // 7 floats give 3 frames. An empty file skips the loop.
    for (std::size_t f = 0; f + 1 < raw.size() / sizeof(float); f += 2) {
        for (int c = 0; c < 2; ++c) {
            float x;
            std::memcpy(&x, raw.data() + (f + c) * sizeof(float), sizeof(float));
            s.ch[c].push_back(x);
        }
    }
    return s;
}

TEST(Vst3Wine, TheWindowsVst3AndClapModulesUnderWineRenderAsTheNativeBundle) {
    struct Case {
        const char* binVariable;
        const char* plugin; // in the build's lib folder
        // Empty for CLAP, where the module is itself the DLL; a VST3 bundle is a folder with the
        // DLL deeper inside.
        const char* binary; // the DLL in it
    } cases[] = {{"TOLVANE_WIN64_BIN", "Tolvane.vst3", "/Contents/x86_64-win/Tolvane.vst3"},
                 {"TOLVANE_WIN32_BIN", "Tolvane.vst3", "/Contents/x86-win/Tolvane.vst3"},
                 {"TOLVANE_WIN64_BIN", "Tolvane.clap", ""},
                 {"TOLVANE_WIN32_BIN", "Tolvane.clap", ""}};
    // `command` is built into the shell, so it has to be run through sh.
    if (runProgram({"sh", "-c", "command -v wine"}).exitCode != 0) {
        GTEST_SKIP() << "wine is not installed";
    }
    TempFolder dir("vst3-wine");
    writeRaw(dir.file("in.raw"), sungVoice());
    std::vector<std::string> settings;
    for (const NormSetting& s : harmonySettings()) {
        // std::to_string keeps six decimals, so 0.555555582 would be passed as 0.555556. Native
        // and Windows hosts receive these same strings, so the rounding cannot make their outputs
        // differ.
        settings.insert(settings.end(), {"--norm", std::to_string(s.index) + "=" + std::to_string(s.value)});
    }
    std::vector<std::string> native{TOLVANE_FORMAT_RENDER, TOLVANE_VST3_BUNDLE, dir.file("in.raw"),
                                    dir.file("native.raw")};
    native.insert(native.end(), settings.begin(), settings.end());
    const RunResult n = runProgram(native);
    ASSERT_EQ(n.exitCode, 0) << n.err;
    const Stereo a = readRaw(dir.file("native.raw"));
    // The render must be as long as the input, which also catches an output file that is absent or
    // cut short.
    ASSERT_EQ(a.ch[0].size(), sungVoice().ch[0].size());
    int checked = 0;
    for (const Case& c : cases) {
        const char* bin = std::getenv(c.binVariable);
        // Each build is optional: with only the 64-bit variable set, the two 64-bit cases run and
        // the others are passed over.
        if (bin == nullptr || *bin == '\0') {
            continue;
        }
        const std::string exe = std::string(bin) + "/tolvane-format-render.exe",
                          plugin = std::string(bin) + "/../lib/" + c.plugin;
        const std::string what = std::string(c.binVariable) + " " + c.plugin;
        ASSERT_TRUE(fileExists(plugin + c.binary)) << plugin << c.binary;
        std::vector<std::string> windows{"wine", exe, plugin, dir.file("in.raw"), dir.file("win.raw")};
        windows.insert(windows.end(), settings.begin(), settings.end());
        // WINEDEBUG=-all turns off wine's own debug messages, which would otherwise bury the
        // host's text in the failure message.
        const RunResult w = runProgram(windows, "env WINEDEBUG=-all");
        ASSERT_EQ(w.exitCode, 0) << what << ": " << w.out << w.err;
        const Stereo b = readRaw(dir.file("win.raw"));
        // Must hold before the loop below, which indexes b by a's length.
        ASSERT_EQ(b.ch[0].size(), a.ch[0].size()) << what;
        double worst = 0, energy = 0;
        for (int ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < a.ch[ch].size(); ++i) {
                worst = std::fmax(worst, std::fabs(static_cast<double>(a.ch[ch][i]) - b.ch[ch][i]));
                energy += static_cast<double>(a.ch[ch][i]) * a.ch[ch][i];
            }
        }
        // Two silent renders would agree perfectly, so the native one has to carry some signal for
        // the comparison to mean anything.
        EXPECT_GT(energy, 1.0);
        // The same tolerance as the VST 2.x DLL's run under wine (the C runtimes' mathematics may differ).
        EXPECT_LE(worst, 1e-5) << what;
        ++checked;
    }
    // Counts finished comparisons, so a run without a configured build is reported as skipped and
    // not as passed.
    if (checked == 0) {
        GTEST_SKIP() << "set TOLVANE_WIN64_BIN (and TOLVANE_WIN32_BIN) to the Windows builds' bin folders "
                        "(stage 55 does)";
    }
}

// The export names and imported DLLs objdump lists for a PE file.
void peTables(const std::string& listing, std::set<std::string>& exports, std::set<std::string>& imports) {
    std::istringstream lines(listing);
    // True while the lines read are rows of the export name table.
    bool names = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            names = true;
        } else if (names && line.find('[') != std::string::npos && line.find(']') != std::string::npos) {
            // A row such as "[   0] clap_entry" yields "clap_entry": the text after the first
            // bracket pair, less its leading spaces.
            std::string name = line.substr(line.find(']') + 1);
            exports.insert(name.substr(name.find_first_not_of(' ')));
        } else {
            // The first line without brackets ends the table, so bracketed lines in later parts of
            // the listing are not taken for names.
            names = false;
        }
        // Tested on every line, apart from the export table's state; the 10 below is the length of
        // this label.
        const size_t dll = line.find("DLL Name: ");
        if (dll != std::string::npos) {
            std::string name = line.substr(dll + 10);
            // Windows ignores case in DLL names and the list of system DLLs is in lower case, so
            // KERNEL32.dll must become kernel32.dll to match.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            imports.insert(name);
        }
    }
}

TEST(Vst3Wine, WindowsModulesExportTheirEntryNamesUndecoratedAndImportOnlySystemDlls) {
    struct Case {
        const char* binVariable;
        const char* objdump;
        const char* file;
        // The whole export set, compared for equality: an additional name fails, and so does a
        // decorated one such as InitDll@0, which 32-bit calling conventions can produce.
        std::set<std::string> exports;
    } cases[] = {
        {"TOLVANE_WIN64_BIN",
         "x86_64-w64-mingw32-objdump",
         "/../lib/Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3",
         {"GetPluginFactory", "InitDll", "ExitDll"}},
        {"TOLVANE_WIN32_BIN",
         "i686-w64-mingw32-objdump",
         "/../lib/Tolvane.vst3/Contents/x86-win/Tolvane.vst3",
         {"GetPluginFactory", "InitDll", "ExitDll"}},
        {"TOLVANE_WIN64_BIN", "x86_64-w64-mingw32-objdump", "/../lib/Tolvane.clap", {"clap_entry"}},
        {"TOLVANE_WIN32_BIN", "i686-w64-mingw32-objdump", "/../lib/Tolvane.clap", {"clap_entry"}},
    };
    // Imports need only be a subset of these. A compiler runtime such as libstdc++-6.dll is not
    // among them, so a module that needs it beside it fails.
    const std::set<std::string> system{"kernel32.dll", "user32.dll",  "gdi32.dll", "msvcrt.dll",
                                       "advapi32.dll", "shell32.dll", "ole32.dll", "comdlg32.dll",
                                       "msimg32.dll",  "ws2_32.dll"};
    int checked = 0;
    for (const Case& c : cases) {
        const char* bin = std::getenv(c.binVariable);
        if (bin == nullptr || *bin == '\0') {
            continue;
        }
        const std::string file = std::string(bin) + c.file;
        // -p prints the headers particular to the file format, which for PE include the import and
        // export tables.
        const RunResult r = runProgram({c.objdump, "-p", file});
        ASSERT_EQ(r.exitCode, 0) << file << ": " << r.err;
        std::set<std::string> exports, imports;
        peTables(r.out, exports, imports);
        EXPECT_EQ(exports, c.exports) << file;
        for (const std::string& dll : imports) {
            EXPECT_TRUE(system.count(dll))
                << file << " imports " << dll << ", which does not ship with Windows";
        }
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "set TOLVANE_WIN64_BIN and TOLVANE_WIN32_BIN to the Windows builds' bin folders "
                        "(stage 55 does)";
    }
}

} // namespace
} // namespace tolvane::test
