// MusE hosts the built VST 2.x plug-in in its effect rack, in a song file the test writes: the master
// output with the plug-in and a bank of our own as its chunk. MusE opens it and saves it (Ctrl+S, sent
// with XTest to its window); a new MusE process opens the saved song and saves it again. MusE saves its
// cache of the plug-in's values beside the chunk and pushes it back into the plug-in after the chunk when
// it reopens, so the second save shows whether that cache matched the plug-in: the bank must come back
// whole and sound the same, and the values MusE saved must be the plug-in's. MusE runs on a JACK server of
// the test's own (dummy backend) in an X server of its own with a window manager.
#include "HostRig.h"

#include "CorinParams.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvane::test {
namespace {

bool haveMuse() {
    return runProgram({"sh", "-c", "command -v muse"}).exitCode == 0;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The X side of driving MusE: its windows by title, focus, and keys through XTest as a user types them.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        // Windows come and go while the tree is searched: a request on one that just went is no fault.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Keyboard() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }
    bool ok() const { return x_ != nullptr; }

    // A top-level window whose title (_NET_WM_NAME, UTF-8) starts with `prefix`; 0 when none.
    Window find(const std::string& prefix) { return search(DefaultRootWindow(x_), prefix, 0); }

    Window waitFor(const std::string& prefix, double seconds) {
        for (double waited = 0; waited < seconds; waited += 0.1) {
            if (Window w = find(prefix)) {
                return w;
            }
            sleepMs(100);
        }
        return 0;
    }

    // Focus the window as the window manager would on a click, then press the keys (modifier first).
    void press(Window window, KeySym modifier, KeySym key) {
        XRaiseWindow(x_, window);
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XSync(x_, False);
        sleepMs(200);
        type(modifier, key);
    }

    // Keys to whatever has the keyboard now (an open menu, say).
    void type(KeySym modifier, KeySym key) {
        if (modifier != NoSymbol) {
            XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), True, CurrentTime);
        }
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, key), True, CurrentTime);
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, key), False, CurrentTime);
        if (modifier != NoSymbol) {
            XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), False, CurrentTime);
        }
        XSync(x_, False);
    }

private:
    std::string title(Window w) {
        const Atom name = XInternAtom(x_, "_NET_WM_NAME", False),
                   utf8 = XInternAtom(x_, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(x_, w, name, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) ==
                Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return text;
    }

    Window search(Window w, const std::string& prefix, int depth) {
        if (depth > 0 && title(w).rfind(prefix, 0) == 0) {
            return w;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (depth < 3 && XQueryTree(x_, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                found = search(children[i], prefix, depth + 1);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    Display* x_;
};

class Muse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveMuse()) {
            GTEST_SKIP() << "MusE is not installed (Debian package muse, scripts/packages.d/hosts.txt)";
        }
        std::string error;
        ASSERT_TRUE(desktop.start(dir.path(), error)) << error;
        ASSERT_TRUE(jack.start(error)) << error;
        for (const char* folder : {"home", "vst", "song"}) {
            ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
        }
        ASSERT_EQ(runProgram({"cp", TOLVANE_PLUGIN_FILE, plugin}).exitCode, 0);
    }

    void writeSong(const std::vector<std::uint8_t>& chunk) {
        writeText(song,
                  "<?xml version=\"1.0\"?>\n<muse version=\"3.3\">\n  <song>\n    <info></info>\n"
                  "    <cpos>0</cpos>\n    <rpos>0</rpos>\n    <lpos>0</lpos>\n    <master>1</master>\n"
                  "    <len>230400</len>\n    <sampleRate>48000</sampleRate>\n    <AudioOutput>\n"
                  "      <name>Out 1</name>\n      <channels>2</channels>\n"
                  "      <plugin file=\"Tolvane\" label=\"Tolvane\" channel=\"2\">\n        <customData>" +
                      packedBlob(chunk) +
                      "</customData>\n        </plugin>\n      </AudioOutput>\n  </song>\n</muse>\n");
    }

    // A new MusE process opens the song, saves it with Ctrl+S and is ended.
    void openSaveAndQuit(int run) {
        const std::string out = dir.file("muse-" + std::to_string(run) + ".log");
        // LXVST_PATH is read when MusE first starts with a home of its own.
        const std::vector<std::string> env{"HOME=" + dir.file("home"), "XDG_RUNTIME_DIR=" + dir.path(),
                                           "LXVST_PATH=" + dir.file("vst"), "DISPLAY=" + desktop.display(),
                                           jack.environment()};
        Keyboard keyboard(desktop.display());
        ASSERT_TRUE(keyboard.ok());
        ChildProcess muse;
        // -J: use the test's JACK server, never start one; no LADSPA, MESS, DSSI or LV2 plug-ins to scan.
        ASSERT_TRUE(muse.start({"muse", "-J", "-p", "-S", "-I", "-2", song}, env, out, out));
        const Window main = keyboard.waitFor("MusE Project: t", 90.0);
        ASSERT_NE(main, 0u) << readText(out);
        // The tip of the day MusE shows at each start.
        if (const Window tip = keyboard.waitFor("Did you know?", 5.0)) {
            keyboard.press(tip, NoSymbol, XK_Escape);
        }
        // The audio engine runs the plug-in for a moment before the save, as it would for a musician.
        sleepMs(1000);
        std::remove(backup.c_str());
        keyboard.press(main, XK_Control_L, XK_s);
        bool saved = false;
        for (int i = 0; i < 300 && !saved; ++i) {
            sleepMs(100);
            saved = fileExists(backup) && readText(song).find("</muse>") != std::string::npos;
        }
        ASSERT_TRUE(saved) << "MusE did not save:\n" << readText(out);
        // Quit as a user does, File > Quit (the song is saved, so MusE asks nothing): MusE leaves JACK in
        // good order, where SIGTERM would leave its client for the server to time out.
        keyboard.press(main, XK_Alt_L, XK_f);
        sleepMs(500);
        keyboard.type(NoSymbol, XK_q);
        if (muse.wait(20.0) == -1) {
            muse.signal(SIGTERM);
            EXPECT_NE(muse.wait(30.0), -1) << readText(out);
            ADD_FAILURE() << "MusE did not quit from its File menu";
        }
    }

    std::vector<std::uint8_t> savedChunk() {
        const std::string text = readText(song);
        const std::size_t from = text.find("<customData>"), to = text.find("</customData>");
        if (from == std::string::npos || to == std::string::npos) {
            return {};
        }
        return unpackedBlob(text.substr(from + 12, to - from - 12));
    }

    // The values MusE saved for the plug-in (its cache), by parameter name.
    std::map<std::string, double> savedControls() {
        std::map<std::string, double> values;
        const std::string text = readText(song);
        const std::string open = "<control name=\"", val = "\" val=\"";
        for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            const std::size_t name = at + open.size(), end = text.find(val, name);
            if (end != std::string::npos) {
                values[text.substr(name, end - name)] = std::strtod(text.c_str() + end + val.size(), nullptr);
            }
        }
        return values;
    }

    TempFolder dir{"muse"};
    DesktopForTest desktop;
    JackTestServer jack;
    const std::string plugin = dir.file("vst/Tolvane.so"), song = dir.file("song/t.med"),
                      backup = dir.file("song/t.med.backup");
};

TEST_F(Muse, ReopenedSongBringsBackTheWholeBankAndItsSound) {
    const std::vector<std::uint8_t> reference = referenceChunk(plugin, dir.file("reference.fxb"));
    ASSERT_FALSE(reference.empty());
    writeSong(reference);

    ASSERT_NO_FATAL_FAILURE(openSaveAndQuit(1));
    ASSERT_TRUE(savedChunk() == reference) << "the first save changed the bank:\n" << readText(song);

    // MusE's cache is what it saved beside the chunk: the current preset's values, six digits each.
    BankState bank;
    std::string reason;
    ASSERT_TRUE(
        decodeBank(reference.data(), reference.size(), kNumCorinPrograms, corinStateRows, bank, reason));
    const std::vector<float>& current = bank.presets[static_cast<std::size_t>(bank.currentPreset)].values;
    const std::map<std::string, double> cache = savedControls();
    ASSERT_EQ(cache.size(), static_cast<std::size_t>(kNumCorinParams)) << readText(song);
    int stale = 0;
    for (int row = 0; row < kNumCorinParams; ++row) {
        const auto it = cache.find(corinParamTable[row].name);
        ASSERT_NE(it, cache.end()) << corinParamTable[row].name;
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(current[static_cast<std::size_t>(row)]));
        if (static_cast<float>(it->second) != std::strtof(text, nullptr) && ++stale <= 20) {
            ADD_FAILURE() << "MusE saved \"" << corinParamTable[row].name << "\" as " << it->second
                          << ", the plug-in holds " << text;
        }
    }
    EXPECT_EQ(stale, 0);

    ASSERT_NO_FATAL_FAILURE(openSaveAndQuit(2));
    const std::vector<std::uint8_t> second = savedChunk();
    ASSERT_FALSE(second.empty()) << "MusE saved no chunk:\n" << readText(song);
    // MusE writes its cached values with six significant digits.
    ASSERT_NO_FATAL_FAILURE(expectSameBank(reference, second, 6));
    expectSameSound(plugin, dir, reference, second);
}

} // namespace
} // namespace tolvane::test
