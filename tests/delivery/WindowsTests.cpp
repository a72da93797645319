// The Windows builds: what the DLLs export and import, and our host and plug-in running under wine,
// against the native Linux build of the same source. The stage that cross-builds them names their
// folders in TOLVANE_WIN32_BIN and TOLVANE_WIN64_BIN; without them these tests are skipped.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

namespace tolvane::test {
namespace {

// Checks the cross-built Windows DLL and programs, once for each entry of kBuilds, mostly by
// running them under wine and holding their output against the native build. SetUp() finds the
// folder of the build or skips the test; wine() starts a program and windowsPath() turns Unix file
// names into ones it can open. Listings are compared as text once carriage returns are gone, and
// renders as samples, exactly or within a small tolerance. The export and import test only reads
// the DLL with objdump, and the editor test needs a virtual X display and reads back a screenshot.
struct WindowsBuild {
    // Also becomes the test's suffix and names its temporary folder, so it must hold only letters,
    // digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    const char* folderVariable;
    const char* objdump;
    // The format objdump reports for the DLL, which tells a 32-bit file from a 64-bit one put in
    // the wrong folder.
    const char* fileFormat;
};

const WindowsBuild kBuilds[] = {
    {"win32", "TOLVANE_WIN32_BIN", "i686-w64-mingw32-objdump", "pei-i386"},
    {"win64", "TOLVANE_WIN64_BIN", "x86_64-w64-mingw32-objdump", "pei-x86-64"},
};

// Given to both sides of the render comparison, and used to fill the first preset in the bank
// test.
const std::vector<std::string> kSettings{
    "--set", "direct=off", "--set", "h1=on",         "--set", "h1 scale=High 3rd|Modal 1",
    "--set", "key=E",      "--set", "tune=442",      "--set", "h1 level=-6",
    "--set", "dual=on",    "--set", "dual random=40"};

class WindowsBuildTest : public ::testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override {
        const char* folder = std::getenv(GetParam().folderVariable);
        // An empty variable counts as unset. A skip inside SetUp() also keeps the test body from
        // running.
        if (!folder || !*folder) {
            GTEST_SKIP() << GetParam().folderVariable
                         << " is not set: scripts/test.d/30-windows.sh cross-builds the " << GetParam().name
                         << " preset and runs these tests";
        }
        bin = folder;
        // Once the folder is named, a missing DLL is a failure and not a skip, so a broken
        // cross-build cannot pass unnoticed.
        ASSERT_TRUE(fileExists(bin + "/Tolvane.dll")) << bin;
    }
    // Wine maps drive Z: to the Unix root.
    static std::string windowsPath(const std::string& unixPath) { return "Z:" + unixPath; }
    // The program itself may be given by its Unix path, since wine starts it; file names among its
    // arguments go through windowsPath(). WINEDEBUG=-all keeps wine's own messages out of the
    // captured error text.
    RunResult wine(std::vector<std::string> argv) {
        argv.insert(argv.begin(), "wine");
        return runProgram(argv, "WINEDEBUG=-all");
    }
    std::string bin;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowsBuild. Without it a failure would print the struct as raw bytes.
void PrintTo(const WindowsBuild& b, std::ostream* os) {
    *os << b.name;
}

TEST_P(WindowsBuildTest, DllExportsOnlyTheTwoEntryNamesAndImportsOnlySystemDlls) {
    const RunResult r = runProgram({GetParam().objdump, "-p", bin + "/Tolvane.dll"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("file format ") + GetParam().fileFormat), std::string::npos);

    // Export names, from the "[Ordinal/Name Pointer] Table" block.
    std::set<std::string> exports;
    std::istringstream lines(r.out);
    bool inNames = false;
    std::vector<std::string> imports;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inNames = true;
            // The heading has square brackets of its own and would otherwise be taken for an
            // export called "Table".
            continue;
        }
        if (inNames) {
            const size_t close = line.find(']');
            // The block ends at the first line without a pair of brackets; names are collected
            // only up to there.
            if (line.find('[') == std::string::npos || close == std::string::npos) {
                inNames = false;
            } else {
                // A line such as "[   0] main" leaves " main" after the bracket, and the next step
                // strips the blanks.
                std::string name = line.substr(close + 1);
                name.erase(0, name.find_first_not_of(' '));
                exports.insert(name);
            }
        }
        const size_t dll = line.find("DLL Name: ");
        if (dll != std::string::npos) {
            // 10 is the length of "DLL Name: ", so "DLL Name: KERNEL32.dll" yields "KERNEL32.dll".
            imports.push_back(line.substr(dll + 10));
        }
    }
    // The whole sets are compared, so an extra export fails the test just as a missing one does.
    EXPECT_EQ(exports, (std::set<std::string>{"VSTPluginMain", "main"})) << r.out;
    // Both names are the same cdecl function: one address, no stdcall decoration such as VSTPluginMain@4.
    const size_t table = r.out.find("Export Address Table -- Ordinal Base");
    ASSERT_NE(table, std::string::npos);
    // Starts at the address table, so nothing printed before it is counted.
    std::istringstream rvas(r.out.substr(table));
    std::set<std::string> addresses;
    // One address is expected, so the scan may stop at three different ones: the check below has
    // failed by then.
    for (std::string line; std::getline(rvas, line) && addresses.size() < 3;) {
        const size_t rva = line.find(" Export RVA");
        if (rva != std::string::npos) {
            std::istringstream words(line.substr(0, rva));
            std::string word, last;
            // The address is the last word before " Export RVA": from "[   0] +base[   1] 1234"
            // the loop keeps 1234.
            while (words >> word) {
                last = word;
            }
            addresses.insert(last);
        }
    }
    EXPECT_EQ(addresses.size(), 1u) << "main and VSTPluginMain are one function";

    const std::set<std::string> system{"kernel32.dll", "user32.dll",  "gdi32.dll", "msvcrt.dll",
                                       "advapi32.dll", "shell32.dll", "ole32.dll", "comdlg32.dll",
                                       "msimg32.dll",  "ws2_32.dll"};
    // With no imports found the loop below would check nothing and pass.
    ASSERT_FALSE(imports.empty());
    // Takes a copy because the name is changed to lower case: import tables mix cases, as in
    // KERNEL32.dll, while the set holds lower case only.
    for (std::string dll : imports) {
        std::transform(dll.begin(), dll.end(), dll.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(system.count(dll)) << dll << " does not ship with Windows";
    }
}

TEST_P(WindowsBuildTest, IdentityAndParametersUnderWineEqualTheNativeBuild) {
    const RunResult native = runProgram({TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--info", "--params"});
    const RunResult windows =
        wine({bin + "/tolvane-host.exe", windowsPath(bin + "/Tolvane.dll"), "--info", "--params"});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    ASSERT_EQ(windows.exitCode, 0) << windows.err;
    std::string out = windows.out;
    // Windows text output ends its lines with a carriage return and a line feed; the native
    // listing has the line feed alone.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_NE(out.find("effect: \"Tolvane\"\n"), std::string::npos);
    // Index 95 and the effect's name show that the listing is really there before the two are
    // compared as a whole.
    EXPECT_NE(out.find("param 95 \"link\""), std::string::npos);
    EXPECT_EQ(out, native.out);
}

TEST_P(WindowsBuildTest, RenderUnderWineMatchesTheNativeRender) {
    TempFolder dir(GetParam().name);
    saveAudio(dir.file("voice.wav"), sungVoiceMono());
    // Two program events make the comparison cover preset changes during the render, not just one
    // steady state.
    writeText(dir.file("events.txt"), "30000 program 1 1\n60000 program 1 0\n");

    std::vector<std::string> native{TOLVANE_RENDER_EXE,
                                    dir.file("voice.wav"),
                                    dir.file("native.wav"),
                                    "--plugin",
                                    TOLVANE_PLUGIN_FILE,
                                    "--midi",
                                    dir.file("events.txt"),
                                    "--block",
                                    "256",
                                    "--quiet"};
    // The same arguments in the same order as the native call, block size included; only the paths
    // differ.
    std::vector<std::string> windows{bin + "/tolvane-render.exe",
                                     windowsPath(dir.file("voice.wav")),
                                     windowsPath(dir.file("win.wav")),
                                     "--plugin",
                                     windowsPath(bin + "/Tolvane.dll"),
                                     "--midi",
                                     windowsPath(dir.file("events.txt")),
                                     "--block",
                                     "256",
                                     "--quiet"};
    native.insert(native.end(), kSettings.begin(), kSettings.end());
    windows.insert(windows.end(), kSettings.begin(), kSettings.end());
    const RunResult n = runProgram(native);
    ASSERT_EQ(n.exitCode, 0) << n.err;
    const RunResult w = wine(windows);
    ASSERT_EQ(w.exitCode, 0) << w.err;

    const host::AudioData a = loadAudio(dir.file("native.wav")), b = loadAudio(dir.file("win.wav"));
    ASSERT_EQ(b.channels, 2);
    // The lengths must agree before the samples are compared one against another.
    ASSERT_EQ(b.frames(), a.frames());
    EXPECT_GT(rms(channelSlice(a, 0, 0, a.frames())), 0.01);
    // Two compilers and maths libraries may round differently, so equality is not asked for. The
    // limit is about a third of one 16-bit step, which is 1/32768 or 3.1e-5.
    EXPECT_LE(maxAbsDifference(a, b), 1e-5);
}

TEST_P(WindowsBuildTest, SixteenBitInputKeepsItsFormatAsInTheNativeBuild) {
    // The Windows build reads and writes WAV by itself; its PCM rounding must be libsndfile's.
    TempFolder dir(GetParam().name);
    // The rate and channel count given here must match those put into the file header below.
    const host::AudioData tone = harmonicTone(233.0, 0.5, 22050.0, 1);
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(dir.file("in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, tone.samples.data(), tone.frames());
    // Closing completes the file and its header, so it has to come before the renderers open it.
    sf_close(f);
    // With --format input the output takes on the 16-bit format of the source, so the rounding to
    // PCM is part of what is compared.
    const RunResult n = runProgram({TOLVANE_RENDER_EXE, dir.file("in.wav"), dir.file("native.wav"),
                                    "--plugin", TOLVANE_PLUGIN_FILE, "--format", "input", "--set", "h1=on",
                                    "--set", "h1 scale=High 3rd|Modal 1"});
    ASSERT_EQ(n.exitCode, 0) << n.err;
    const RunResult w = wine({bin + "/tolvane-render.exe", windowsPath(dir.file("in.wav")),
                              windowsPath(dir.file("win.wav")), "--plugin", windowsPath(bin + "/Tolvane.dll"),
                              "--format", "input", "--set", "h1=on", "--set", "h1 scale=High 3rd|Modal 1"});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    const host::AudioData a = loadAudio(dir.file("native.wav")), b = loadAudio(dir.file("win.wav"));
    EXPECT_EQ(b.sourceFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(b.sampleRate, 22050.0);
    // Exact, unlike the float render above: one sample rounded another way fails the test.
    EXPECT_EQ(a.samples, b.samples);
}

// The program and parameter lines of a --info --params listing.
std::string stateLines(const std::string& listing) {
    std::istringstream in(listing);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        // Lets a listing from wine equal a native one. The test for an empty line must come first,
        // as back() needs a character.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // the Windows build's line ends
        }
        if (line.rfind("program ", 0) == 0 || line.rfind("current program", 0) == 0 ||
            line.rfind("param ", 0) == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

// Three processes share one bank: wine saves it, wine loads it again, and the native host loads it
// last. Each listing must describe the same state.
TEST_P(WindowsBuildTest, BankFileSavedUnderWineLoadsBackWithTheSameRenderAndNames) {
    TempFolder dir(GetParam().name);
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 0.5, 44100.0, 1));
    const std::string host = bin + "/tolvane-host.exe", dll = windowsPath(bin + "/Tolvane.dll");
    std::vector<std::string> save{host, dll};
    save.insert(save.end(), kSettings.begin(), kSettings.end());
    // Order decides where things go: "Wine verse" names preset 0, then --program 2 moves on, so h2
    // and "Wine chorus" belong to preset 2, which is current for the render and the save.
    save.insert(save.end(),
                {"--program-name", "Wine verse", "--program", "2", "--set", "h2=on", "--program-name",
                 "Wine chorus", "--info", "--params", "--in", windowsPath(dir.file("in.wav")), "--out",
                 windowsPath(dir.file("saved.wav")), "--save-bank", windowsPath(dir.file("w.fxb"))});
    const RunResult saved = wine(save);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const RunResult loaded =
        wine({host, dll, "--load-state", windowsPath(dir.file("w.fxb")), "--info", "--params", "--in",
              windowsPath(dir.file("in.wav")), "--out", windowsPath(dir.file("loaded.wav"))});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    // Shows that the listing holds the new name, since two empty results of stateLines() would be
    // equal too.
    EXPECT_NE(stateLines(saved.out).find("program 0: \"Wine verse\""), std::string::npos) << saved.out;
    EXPECT_EQ(stateLines(saved.out), stateLines(loaded.out));
    const host::AudioData a = loadAudio(dir.file("saved.wav"));
    EXPECT_GT(rms(channelSlice(a, 0, 0, a.frames())), 0.01);
    // The same Windows build renders both files, so no tolerance is allowed here.
    EXPECT_EQ(a.samples, loadAudio(dir.file("loaded.wav")).samples);
    // The same file means the same state to the native build.
    const RunResult native = runProgram(
        {TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--load-state", dir.file("w.fxb"), "--info", "--params"});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_EQ(stateLines(loaded.out), stateLines(native.out));
}

// Asks the host for the DLL's older export by name; the printed entry shows that it was the one
// used.
TEST_P(WindowsBuildTest, LegacyEntryNameLoadsUnderWine) {
    const RunResult r =
        wine({bin + "/tolvane-host.exe", windowsPath(bin + "/Tolvane.dll"), "--entry", "main", "--info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("entry: main"), std::string::npos);
    // The id read as characters: 0x71, 0x37, 0x77 and 0x32 are q, 7, w and 2.
    EXPECT_NE(r.out.find("unique id: 0x71377732 'q7w2'"), std::string::npos);
}

// A 24-bit bottom-up BMP as written by the host's Windows editor mode, as RGB rows from the top.
std::vector<unsigned char> readBmp(const std::string& path, int& width, int& height) {
    // An empty result means that the file is no BMP or ends too early. In the second case width
    // and height are already set, so callers must check the size of the result as well.
    const std::string b = readText(path);
    width = height = 0;
    // 54 bytes are the 14-byte file header and the 40-byte info header, which hold the fields read
    // below.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return {};
    }
    // Lowest byte first: 34 02 00 00 gives 0x234, which is 564. The casts keep bytes of 0x80 and
    // above from turning negative.
    auto le32 = [&b](size_t at) {
        return static_cast<int>(
            static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
            static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<unsigned char>(b[at + 3]) << 24);
    };
    width = le32(18);
    height = le32(22);
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16,
    // while 564 pixels take 1692 and need no padding.
    const size_t offset = static_cast<size_t>(le32(10)), stride = static_cast<size_t>((width * 3 + 3) & ~3);
    std::vector<unsigned char> rgb;
    // The last row in the file is the top of the picture, so counting down puts the top row first
    // in the result.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = offset + static_cast<size_t>(y) * stride + static_cast<size_t>(3 * x);
            if (at + 2 >= b.size()) {
                return {};
            }
            // The file stores blue, green, red; reading the offsets backwards gives red, green,
            // blue.
            rgb.insert(rgb.end(), {static_cast<unsigned char>(b[at + 2]),
                                   static_cast<unsigned char>(b[at + 1]), static_cast<unsigned char>(b[at])});
        }
    }
    return rgb;
}

TEST_P(WindowsBuildTest, EditorUnderWineTakesAClickAndReportsIt) {
    if (!haveXvfb()) {
        GTEST_SKIP() << "xvfb-run or xauth is missing (Debian packages xvfb, xauth)";
    }
    TempFolder dir(GetParam().name);
    // Calls wine through runUnderXvfb() and not through wine(), because the editor window needs a
    // display.
    const RunResult r = runUnderXvfb({"wine", bin + "/tolvane-host.exe", windowsPath(bin + "/Tolvane.dll"),
                                      "--editor", "--click", "174,252", "--automation", "--screenshot",
                                      windowsPath(dir.file("editor.bmp")), "--idle", "400"},
                                     "WINEDEBUG=-all");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string out = r.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_NE(out.find("editor: 564 x 556\n"), std::string::npos) << out;
    // One search for the whole block demands that these lines follow each other directly and in
    // this order: the edit begins, the value is reported, the edit ends.
    EXPECT_NE(out.find("click 174,252\nbegin edit 15\nautomate 15 \"h1\" 1.000000\nend edit 15\n"),
              std::string::npos)
        << out;
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = readBmp(dir.file("editor.bmp"), width, height);
    EXPECT_EQ(width, 564);
    EXPECT_EQ(height, 556);
    // Stops the test here on a wrong size, because the loops below index the pixels without
    // checking.
    ASSERT_EQ(rgb.size(), static_cast<size_t>(564 * 556 * 3));
    // The lit switch frame: the pixels of the switch are not all the panel's grey.
    std::set<std::vector<unsigned char>> colours;
    // The area is 21 by 31 pixels with the clicked point 174,252 at its centre.
    for (int y = 237; y < 268; ++y) {
        for (int x = 164; x < 185; ++x) {
            // Three bytes a pixel, row by row: the clicked point starts at 3 * (252 * 564 + 174) =
            // 426906.
            const size_t at = static_cast<size_t>(3 * (y * 564 + x));
            colours.insert({rgb[at], rgb[at + 1], rgb[at + 2]});
        }
    }
    // A set keeps each colour once, so an area of one flat colour would count as 1.
    EXPECT_GT(colours.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsBuildTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<WindowsBuild>& param) {
                             // Puts the build's name at the end of the test name in place of an
                             // index, so a filter can pick win32 or win64.
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tolvane::test
