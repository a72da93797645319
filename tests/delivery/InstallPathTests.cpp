// The install puts every format where hosts look for it, without any path set: the user install into the
// home's folders, a package's install under /usr/lib. Where the hosts look, from their sources and the
// formats' conventions: Qtractor searches ~/.<format>, /usr/local/lib/<format> and /usr/lib/<format> for
// each format (its default_paths()), Ardour VST3 in ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3, the
// CLAP convention names ~/.clap and /usr/lib/clap, LV2's ~/.lv2 and /usr/lib/lv2; lilv is asked itself.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

namespace tolvane::test {
namespace {

struct Format {
    const char* what;
    const char* file;         // under the search folder
    const char* userFolder;   // under the home
    const char* systemFolder; // under the prefix /usr
};

const Format kFormats[] = {
    {"VST 2.x", "Tolvane.so", ".vst", "lib/vst"},
    {"LV2", "Tolvane.lv2/manifest.ttl", ".lv2", "lib/lv2"},
    {"VST3", "Tolvane.vst3/Contents/x86_64-linux/Tolvane.so", ".vst3", "lib/vst3"},
    {"CLAP", "Tolvane.clap", ".clap", "lib/clap"},
};

RunResult install(const std::string& home, const std::string& arguments) {
    return runProgram({"sh", "-c",
                       "env HOME=" + shellQuote(home) + " " + shellQuote(TOLVANE_CMAKE_COMMAND) +
                           " --install " + shellQuote(TOLVANE_BUILD_DIR) + " " + arguments});
}

TEST(Install, TheUserInstallPutsEveryFormatIntoTheFolderHostsScanInTheHome) {
    TempFolder dir("install-user");
    const std::string home = dir.file("home");
    const RunResult r = install(home, "--prefix " + shellQuote(home + "/.local"));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.what);
        EXPECT_TRUE(fileExists(home + "/" + f.userFolder + "/" + f.file)) << r.out;
    }
    // The shipped banks, found by name by the installed renderer.
    EXPECT_TRUE(fileExists(home + "/.local/share/tolvane/presets/Octave doubling.fxb"));
    const RunResult banked = runProgram(
        {home + "/.local/bin/tolvane-render", "--demo", dir.file("demo.wav"), "--state", "Octave doubling"},
        "env -u TOLVANE_PLUGIN HOME=" + shellQuote(home));
    EXPECT_EQ(banked.exitCode, 0) << banked.err;
    for (const char* nowhere :
         {"/.local/lib/vst", "/.local/lib/lv2", "/.local/lib/vst3", "/.local/lib/clap"}) {
        EXPECT_FALSE(fileExists(home + nowhere)) << nowhere << " is scanned by no host";
    }
    // lilv on its own default path, as the LV2 hosts here use it.
    if (runProgram({"sh", "-c", "command -v lv2ls"}).exitCode == 0) {
        const RunResult listed =
            runProgram({"sh", "-c", "env -u LV2_PATH HOME=" + shellQuote(home) + " lv2ls"});
        EXPECT_NE(listed.out.find("urn:orlenk:tolvane"), std::string::npos) << listed.out << listed.err;
    }
}

TEST(Install, APackagesInstallPutsEveryFormatUnderUsrLib) {
    TempFolder dir("install-system");
    // Staged: the machine's folders are not touched.
    const RunResult staged =
        runProgram({"sh", "-c",
                    "env DESTDIR=" + shellQuote(dir.file("root")) + " HOME=" + shellQuote(dir.file("home")) +
                        " " + shellQuote(TOLVANE_CMAKE_COMMAND) + " --install " +
                        shellQuote(TOLVANE_BUILD_DIR) + " --prefix /usr"});
    ASSERT_EQ(staged.exitCode, 0) << staged.out << staged.err;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.what);
        EXPECT_TRUE(fileExists(dir.file("root/usr/") + f.systemFolder + "/" + f.file)) << staged.out;
    }
}

} // namespace
} // namespace tolvane::test
