// The documented installs put the plug-in where a host finds it: Ardour 7's scanner indexes the installed
// file, and Ardour then offers it from its own search path (the system install, with no path set) or from
// ~/.vst once that folder is among its plug-in folders (the user install).
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace tolvane::test {
namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

bool onPath(const std::string& program) {
    return runProgram({"sh", "-c", "command -v " + program}).exitCode == 0;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

const char* const kFind = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
print("tolvane: search path " .. ARDOUR.config():get_plugin_path_lxvst())
local s = create_session(os.getenv("TOLVANE_SESSION"), "t", 44100)
assert(s, "no session")
local plugin = ARDOUR.LuaAPI.new_plugin(s, "Tolvane", ARDOUR.PluginType.LXVST, "")
print(plugin:isnil() and "tolvane: not found" or "tolvane: found")
close_session()
quit()
)lua";

class ArdourInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("ardour7-lua") || !fileExists(kScanner)) {
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh "
                            "installs it)";
        }
        for (const std::string& folder :
             {home, dir.file("config"), dir.file("config/ardour7"), dir.file("cache")}) {
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        }
        writeText(dir.file("find.lua"), kFind);
    }
    // `extra`: env's own options and further variables.
    std::string environment(const std::string& extra = std::string()) const {
        return "env " + extra + " HOME=" + quote(home) + " XDG_CONFIG_HOME=" + quote(dir.file("config")) +
               " XDG_CACHE_HOME=" + quote(dir.file("cache")) +
               " TOLVANE_SESSION=" + quote(dir.file("session"));
    }
    RunResult install(const std::string& extra, const std::string& arguments) const {
        return runProgram({"sh", "-c",
                           environment(extra) + " " + quote(TOLVANE_CMAKE_COMMAND) + " --install " +
                               quote(TOLVANE_BUILD_DIR) + " " + arguments});
    }
    // The scanner's cache counts only when it is newer, in whole seconds, than the plug-in.
    std::string scanThenFind(const std::string& plugin) const {
        return "touch -d '-1 hour' " + quote(plugin) + " && LD_LIBRARY_PATH=/usr/lib/ardour7 " + kScanner +
               " -f " + quote(plugin) + " && timeout 120 ardour7-lua " + quote(dir.file("find.lua"));
    }
    TempFolder dir{"install-ardour"};
    std::string home = dir.file("home");
};

TEST_F(ArdourInstall, UserInstallPutsThePluginIntoTheUsersVstFolder) {
    const RunResult r = install("", "--prefix " + quote(home + "/.local"));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string plugin = home + "/.vst/Tolvane.so";
    ASSERT_TRUE(fileExists(plugin)) << r.out;
    EXPECT_FALSE(fileExists(home + "/.local/lib/vst/Tolvane.so"));
    EXPECT_TRUE(fileExists(home + "/.local/bin/tolvane-render"));
    // Ardour with ~/.vst among its plug-in folders (Preferences > Plugins, or LXVST_PATH).
    const RunResult found = runProgram(
        {"sh", "-c",
         environment("LXVST_PATH=" + quote(home + "/.vst")) + " sh -c " + quote(scanThenFind(plugin))});
    EXPECT_NE(found.out.find("tolvane: found"), std::string::npos) << found.out << found.err;
    // The installed renderer finds the plug-in there by itself.
    const RunResult demo = runProgram({home + "/.local/bin/tolvane-render", "--demo", dir.file("demo.wav")},
                                      "env -u TOLVANE_PLUGIN HOME=" + quote(home));
    EXPECT_EQ(demo.exitCode, 0) << demo.err;
}

TEST_F(ArdourInstall, SystemInstallIsFoundOnArdoursDefaultPath) {
    const RunResult staged = install("DESTDIR=" + quote(dir.file("root")), "");
    ASSERT_EQ(staged.exitCode, 0) << staged.out << staged.err;
    ASSERT_TRUE(fileExists(dir.file("root/usr/local/lib/vst/Tolvane.so"))) << staged.out;
    // The real /usr/local/lib, in a mount namespace of the test's own: the staged tree stands in for it, so
    // the machine's folders are neither read nor changed, and Ardour searches with no path given.
    if (runProgram({"unshare", "-m", "--propagation", "private", "true"}).exitCode != 0) {
        GTEST_SKIP() << "no mount namespace here (needs root): the staged install was checked, Ardour's "
                        "default path was not";
    }
    const std::string inside = "mount --bind " + quote(dir.file("root/usr/local/lib")) +
                               " /usr/local/lib && " + scanThenFind("/usr/local/lib/vst/Tolvane.so");
    const RunResult found =
        runProgram({"unshare", "-m", "--propagation", "private", "sh", "-c",
                    environment("-u LXVST_PATH -u VST_PATH") + " sh -c " + quote(inside)});
    EXPECT_NE(found.out.find("tolvane: search path "), std::string::npos) << found.out << found.err;
    EXPECT_NE(found.out.find("/usr/local/lib/vst"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("tolvane: found"), std::string::npos) << found.out << found.err;
}

} // namespace
} // namespace tolvane::test
