// tolvane-live's editor window on a desktop: a virtual X server with openbox, a window with its title,
// and the window manager's close ending the program as Ctrl+C does.
#include "LiveRig.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace tolvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// Exits 0 only if the shell resolves both names, as && stops at the first one missing; SetUp turns
// any other status into a skip instead of a failure.
bool haveTools() {
    return runProgram({"sh", "-c", "command -v Xvfb && command -v openbox"}).exitCode == 0;
}

// The top-level client the window manager lists under that title, or 0.
Window findClient(Display* display, const std::string& title) {
    // The list is read from the root window, where an EWMH window manager keeps it, so a window
    // that is not managed yet is not found even if it is already mapped.
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    // The length 1024 counts 32-bit units, so at most 1024 windows are read. Xlib hands format 32
    // items back as an array of longs, which is why the bytes can be read as Window values below.
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        const auto* windows = reinterpret_cast<Window*>(data);
        // Stops at the first window whose name equals the title exactly. A window without a name
        // is passed over, and each name fetched is freed before the next.
        for (unsigned long i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display, windows[i], &name) && name) {
                found = title == name ? windows[i] : 0;
                XFree(name);
            }
        }
        XFree(data);
    }
    return found;
}

// Xvfb on a free display with openbox managing it; the display's name, or empty.
std::string startDesktop(const TempFolder& dir, ChildProcess& xvfb, ChildProcess& wm) {
    // Xvfb picks a free display itself and writes its number to descriptor 3.
    if (!xvfb.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1200x24", "-nolisten", "tcp"}, {},
                    dir.file("xvfb.log"), dir.file("xvfb.log"), dir.file("display"))) {
        return "";
    }
    std::string number;
    // The number counts only once its newline is there, so a half-written one is never used: "1"
    // alone keeps the loop waiting, "12\n" gives "12".
    for (auto begun = Clock::now(); number.empty() && Clock::now() - begun < std::chrono::seconds(15);) {
        const std::string text = readText(dir.file("display"));
        if (text.find('\n') != std::string::npos) {
            number = text.substr(0, text.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (number.empty()) {
        return "";
    }
    const std::string display = ":" + number;
    if (!wm.start({"openbox"}, {"DISPLAY=" + display}, dir.file("wm.log"), dir.file("wm.log"))) {
        return "";
    }
    // A connection for this wait alone, closed before returning; the fixture opens its own from
    // the returned name.
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        return "";
    }
    // A window manager that follows EWMH sets this property on the root window once it manages the
    // display. Until then the count stays 0 and the loop asks again every 50 ms, for up to 15
    // seconds.
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    for (auto begun = Clock::now(); Clock::now() - begun < std::chrono::seconds(15);) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data);
        // Freed whatever the count is, since Xlib allocates a buffer even for a property of zero
        // length.
        if (data) {
            XFree(data);
        }
        if (count > 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(x);
    return display;
}

// A desktop of the test's own (Xvfb with openbox), a JACK server, and tolvane-live's window on them.
class LiveWindow : public ::testing::Test {
protected:
    // The order matters: the desktop must be up before x can connect, and the server and the
    // display name must exist before startLive puts them into the program's environment. A skip or
    // a failed assertion here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        if (!haveTools()) {
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        }
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        display = startDesktop(dir, xvfb, wm);
        ASSERT_FALSE(display.empty()) << readText(dir.file("xvfb.log"));
        x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        // Null when SetUp ended early or when the test has closed the connection itself.
        if (x) {
            XCloseDisplay(x);
        }
    }
    // Starts it with these arguments and waits for its window; 0 when none came.
    Window startLive(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TOLVANE_LIVE_EXE, "--plugin", TOLVANE_PLUGIN_FILE};
        argv.insert(argv.end(), args.begin(), args.end());
        // The configuration folder lies in the test's own folder, so saved state neither comes
        // from nor reaches the user's, and a second start within one test finds what the first one
        // saved.
        if (!live.start(argv,
                        {server.environment(), "DISPLAY=" + display, "XDG_CONFIG_HOME=" + dir.file("config")},
                        dir.file("live.out"), dir.file("live.err"))) {
            return 0;
        }
        Window window = 0;
        // Ends at the window, after 20 seconds, or as soon as the program has exited, so that a
        // failed start is reported with its logs at once instead of after the full wait.
        for (auto begun = Clock::now();
             !window && Clock::now() - begun < std::chrono::seconds(20) && live.running();) {
            window = findClient(x, "Tolvane live");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return window;
    }

    // Members are destroyed in reverse order: the program first, then openbox, Xvfb and the JACK
    // server, and last the folder their output goes to. Moving a declaration changes that order.
    TempFolder dir{"live-window"};
    JackTestServer server;
    ChildProcess xvfb, wm, live;
    std::string display;
    Display* x = nullptr;
};

TEST_F(LiveWindow, OpensTitledUnderAWindowManagerAndClosingItEndsTheProgram) {
    const Window window = startLive({});
    ASSERT_NE(window, 0u) << readText(dir.file("live.out")) << readText(dir.file("live.err"));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
    EXPECT_EQ(attributes.width, 564);
    EXPECT_EQ(attributes.height, 556);
    // A program that shows its window and then fails would pass the checks so far; half a second
    // later it must still be running.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(live.running());

    // What a taskbar or the title bar's close button asks of the window manager.
    XEvent close{};
    // The message names the window to close but is sent to the root window. The two substructure
    // masks below are what deliver it to the window manager, which then asks the program to close.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2; // from a pager, as a user's click
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    // Xlib buffers requests, and the wait below does not touch this connection; without the flush
    // the message could stay in the buffer until the 20 seconds ran out.
    XFlush(x);
    EXPECT_EQ(live.wait(20.0), 0) << readText(dir.file("live.err"));
    EXPECT_NE(readText(dir.file("live.out")).find("stopped after"), std::string::npos);
    EXPECT_TRUE(fileExists(dir.file("config/tolvane/live.fxb")))
        << "the state is saved when the window closes";
    // Closed while Xvfb still runs, because Xlib's default handler ends the whole process when a
    // connection breaks in use. The null keeps TearDown from closing it a second time.
    XCloseDisplay(x);
    x = nullptr;
    wm.signal(SIGTERM);
    wm.wait(10.0);
    xvfb.signal(SIGTERM);
    xvfb.wait(10.0);
}

// --scale is the user's choice: the session keeps it, and the next start without it opens at that size.
TEST_F(LiveWindow, ScaleGivenOnTheCommandLineIsKeptWithTheSession) {
    // Both passes use the same configuration folder: the first gives the scale, the second starts
    // without it and can know it only from what the first run saved.
    for (const bool given : {true, false}) {
        const Window window =
            startLive(given ? std::vector<std::string>{"--scale", "150"} : std::vector<std::string>{});
        ASSERT_NE(window, 0u) << readText(dir.file("live.out")) << readText(dir.file("live.err"));
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
        // 150 percent of the 564 by 556 the window has without a scale: 564 * 1.5 = 846 and 556 *
        // 1.5 = 834.
        EXPECT_EQ(attributes.width, 846) << (given ? "given" : "kept");
        EXPECT_EQ(attributes.height, 834) << (given ? "given" : "kept");
        // The second pass may start only after this one has ended, since it reads the state saved
        // on the way out and reuses the same ChildProcess.
        live.signal(SIGINT);
        EXPECT_EQ(live.wait(20.0), 0) << readText(dir.file("live.err"));
    }
}

TEST_F(LiveWindow, TheDisplayGoingAwaySavesTheStateAndEnds) {
    // The tuning is given so that the saved file holds a value that can be recognised at the end
    // of the test.
    ASSERT_NE(startLive({"--set", "tune=442"}), 0u)
        << readText(dir.file("live.out")) << readText(dir.file("live.err"));
    // The test's own connection must be gone before the server is killed, or Xlib could end the
    // test along with it.
    XCloseDisplay(x);
    x = nullptr;
    wm.signal(SIGKILL);
    wm.wait(10.0);
    xvfb.signal(SIGKILL);
    xvfb.wait(10.0);
    // The status 7 tells this ending from a normal close, which gives 0, and from death by a
    // signal, which wait reports as 128 or more.
    EXPECT_EQ(live.wait(20.0), 7) << readText(dir.file("live.err"));
    EXPECT_NE(readText(dir.file("live.err")).find("the X display went away"), std::string::npos)
        << readText(dir.file("live.err"));
    EXPECT_NE(readText(dir.file("live.out")).find("state saved to " + dir.file("config/tolvane/live.fxb")),
              std::string::npos)
        << readText(dir.file("live.out"));
    // The file is checked by loading it in another process, which shows that it is complete and
    // readable and not merely present.
    const RunResult state = runProgram({TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--load-state",
                                        dir.file("config/tolvane/live.fxb"), "--params"});
    EXPECT_NE(state.out.find("\"tune\" label \"Hz\" display \"442\""), std::string::npos) << state.out;
}

} // namespace
} // namespace tolvane::test
