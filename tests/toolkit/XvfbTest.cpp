// The gallery in a real X11 window: Xvfb on a free display, a parent window made here, the gallery
// embedded as its child, a synthetic click, and the window's pixels compared with the headless
// render of the same click, with and without a window manager (openbox). Skipped when Xvfb is not
// installed.
#include "GalleryScene.h"
#include "ImageFiles.h"

#include "toolkit/Headless.h"

#include "toolkit/Keys.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tolvane::test {
namespace {

using gallery::GalleryScene;

// Tries each PATH entry in order and answers the first path that may be executed, or an empty
// string when there is none. An empty entry stands for the current directory, as in the shell:
// "/usr/bin::/bin" gives /usr/bin/name, ./name, /bin/name.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` rather than `<` lets a trailing colon count as an empty last entry: for "/bin:" (size
    // 5) the second round starts at 5, where substr still answers an empty string.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Holds one X connection and up to three child processes for a test. A pid of -1 or a null display
// means not started or already gone; TearDown relies on that, so code that ends one of them early
// must reset its member.
class XvfbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): real-window test skipped";
        // Xvfb picks a free display itself and tells us which: no race with other tests.
        int numberPipe[2];
        ASSERT_EQ(pipe(numberPipe), 0);
        server = fork();
        if (server == 0) {
            close(numberPipe[0]);
            const std::string fd = std::to_string(numberPipe[1]);
            // The write end of the pipe stays open across exec, so its number can be passed to
            // -displayfd. The depth of 24 gives pixels that compare directly with the renderer's
            // 0x00RRGGBB.
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "400x300x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            // Reached when exec fails. _exit leaves the forked copy at once, without running the
            // test program's exit handlers or flushing its buffers a second time.
            _exit(127);
        }
        // With our copy of the write end open, the read loop would never see end of file if the
        // server died before writing its number, and the test would hang.
        close(numberPipe[1]);
        std::string number;
        char c = 0;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
        close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        displayName = ":" + number;
        // Up to 200 tries 50 ms apart: about 10 s for the server to accept a connection.
        for (int i = 0; i < 200 && display == nullptr; ++i) {
            usleep(50000);
            display = XOpenDisplay(displayName.c_str());
        }
        ASSERT_NE(display, nullptr) << "Xvfb did not start on " << displayName;
    }

    // Runs after a skipped or failed SetUp too, so each part is checked before it is released. The
    // X clients go before the server they are connected to.
    void TearDown() override {
        // The check matters beyond tidiness: kill with a pid of -1 signals every process the user
        // may signal.
        if (client > 0) {
            kill(client, SIGTERM);
            waitpid(client, nullptr, 0);
        }
        if (windowManager > 0) {
            kill(windowManager, SIGTERM);
            waitpid(windowManager, nullptr, 0);
            // With an error code, remove_all reports a missing directory or a failure there
            // instead of throwing out of TearDown.
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
        if (display) XCloseDisplay(display);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    // Starts openbox on our display and waits until it manages the screen. False when openbox is not
    // installed.
    bool startWindowManager() {
        const std::string openbox = findProgram("openbox");
        if (openbox.empty()) return false;
        home = testing::TempDir() + "tolvane-openbox-" + std::to_string(getpid());
        const std::string ready = home + "-ready";
        // A marker left by an earlier process with the same pid would end the wait below before
        // openbox is up.
        unlink(ready.c_str());
        const std::string startup = "touch " + ready;
        windowManager = fork();
        if (windowManager == 0) {
            setenv("DISPLAY", displayName.c_str(), 1);
            // A configuration and cache of its own: nothing of the user's openbox is read or written.
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            setenv("XDG_CACHE_HOME", home.c_str(), 1);
            execl(openbox.c_str(), "openbox", "--sm-disable", "--startup", startup.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Its startup command runs once it manages windows; the property on the root comes earlier.
        for (int i = 0; i < 200 && access(ready.c_str(), F_OK) != 0; ++i) usleep(50000);
        const bool started = access(ready.c_str(), F_OK) == 0;
        unlink(ready.c_str());
        EXPECT_TRUE(started) << "openbox did not start";
        // True even when openbox failed to start: the expectation above has already recorded that
        // failure, while false makes the caller skip the test.
        return true;
    }

    void galleryMatchesTheHeadlessRenderAfterClicksAndKeys();

    // Starts the gallery as a child of `parent` and waits for its "ready".
    void startGallery(Window parent) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        client = fork();
        if (client == 0) {
            // The gallery's standard output becomes the pipe, which is how its "ready" reaches the
            // parent.
            dup2(out[1], 1);
            close(out[0]);
            setenv("DISPLAY", displayName.c_str(), 1);
            const std::string id = std::to_string(parent);
            execl(TOLVANE_GALLERY_PATH, "tolvane_gallery", "--parent", id.c_str(), "--seconds", "30",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[16] = {};
        // Blocks until the gallery writes something or exits; 0 means it ended without a word. One
        // byte is held back so that the buffer stays zero-terminated.
        const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        ASSERT_GT(n, 0) << "the gallery did not start";
        ASSERT_EQ(std::string(buffer, 5), "ready");
    }

    // Polls for up to 2 s (100 times 20 ms), because the child window may appear after the
    // gallery's start. Answers the first child in the server's list, or 0 when none came.
    Window childOf(Window parent) {
        for (int i = 0; i < 100; ++i) {
            Window root = 0, up = 0, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, parent, &root, &up, &children, &count);
            const Window child = count ? children[0] : 0;
            if (children) XFree(children);
            if (child) return child;
            usleep(20000);
        }
        return 0;
    }

    // Under a window manager the parent is mapped once the manager has framed it.
    void waitUntilViewable(Window w) {
        for (int i = 0; i < 200; ++i) {
            XWindowAttributes a{};
            // IsViewable requires every ancestor to be mapped as well, so being mapped inside an
            // unmapped frame does not count.
            if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) return;
            usleep(20000);
        }
        ADD_FAILURE() << "the window never became viewable";
    }

    // Xlib's default handler ends the process on a protocol error; this one lets the call fail and
    // the caller look at its result.
    static int ignoreErrors(Display*, XErrorEvent*) { return 0; }

    std::vector<std::uint32_t> grab(Window w) {
        std::vector<std::uint32_t> pixels;
        // A window not (yet) viewable answers BadMatch: that is an empty grab, not the test's end.
        auto previous = XSetErrorHandler(ignoreErrors);
        XImage* image =
            XGetImage(display, w, 0, 0, GalleryScene::kWidth, GalleryScene::kHeight, AllPlanes, ZPixmap);
        // Errors still on their way must arrive while the ignoring handler is installed. The
        // handler is global to the process, so the previous one goes back right after.
        XSync(display, False);
        XSetErrorHandler(previous);
        if (image == nullptr) return pixels;
        // Row by row, the order of the headless pixels. The mask drops the byte above the 24
        // colour bits, which carries no colour.
        for (int y = 0; y < GalleryScene::kHeight; ++y)
            for (int x = 0; x < GalleryScene::kWidth; ++x)
                pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
        XDestroyImage(image);
        return pixels;
    }

    // Waits until the window shows `expected`; answers the number of differing pixels at the end.
    long waitForImage(Window w, const std::vector<std::uint32_t>& expected,
                      std::vector<std::uint32_t>& shot) {
        // Stays -1 when no grab ever succeeded, so callers that expect 0 fail in that case too. An
        // empty grab later on keeps the last count.
        long differ = -1;
        for (int i = 0; i < 200; ++i) {
            shot = grab(w);
            if (shot.size() == expected.size()) {
                differ = 0;
                for (std::size_t k = 0; k < shot.size(); ++k) differ += shot[k] != expected[k];
                if (differ == 0) return 0;
            }
            usleep(50000);
        }
        return differ;
    }

    // Sends press and release straight to the window, with `p` relative to its top left corner;
    // the real pointer does not move.
    void sendClick(Window w, const CPoint& p) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = display;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(display);
            e.xbutton.x = p.x;
            e.xbutton.y = p.y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            e.xbutton.time = CurrentTime;
            XSendEvent(display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XFlush(display);
    }

    // Events carry a keycode, not a symbol, so the symbol is looked up in the server's keyboard
    // map. The modifier state stays 0, so this suits keys that need no Shift.
    void sendKey(Window w, KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = display;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(display);
            e.xkey.keycode = XKeysymToKeycode(display, sym);
            e.xkey.same_screen = True;
            e.xkey.time = CurrentTime;
            XSendEvent(display, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        // Nothing here waits for an answer, so without a flush the events could sit in Xlib's
        // output buffer.
        XFlush(display);
    }

    std::string displayName;
    Display* display = nullptr;
    pid_t server = -1;
    pid_t client = -1;
    pid_t windowManager = -1;
    std::string home; // the window manager's configuration and cache
};

// Builds a fresh scene on every call and replays the input from the start; a null `click` leaves
// out the first click. The typed steps must mirror those sent to the real window, in the same
// order.
std::vector<std::uint32_t> headlessRender(const CPoint* click, bool typed = false) {
    GalleryScene scene(nullptr);
    if (click) headless::click(scene.frame(), *click);
    if (typed) {
        headless::click(scene.frame(), GalleryScene::kTextField);
        headless::key(scene.frame(), 0, kKeyBack);
        headless::key(scene.frame(), '7');
        headless::key(scene.frame(), 0, kKeyReturn);
    }
    // Input marks views dirty; idle draws them, so it has to come before the pixels are read.
    scene.frame().idle();
    const std::uint32_t* p = scene.frame().getPixels();
    // Copied, because the frame's pixels go away with the local scene.
    return std::vector<std::uint32_t>(p, p + GalleryScene::kWidth * GalleryScene::kHeight);
}

// The steps build on each other in one running gallery, and each is waited for before the next
// input is sent. The parent must be viewable first, since a grab of a window inside an unmapped
// one fails.
void XvfbFixture::galleryMatchesTheHeadlessRenderAfterClicksAndKeys() {
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, GalleryScene::kWidth,
                                              GalleryScene::kHeight, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    waitUntilViewable(parent);
    startGallery(parent);
    const Window child = childOf(parent);
    ASSERT_NE(child, 0u) << "the gallery made no child window";

    std::vector<std::uint32_t> shot;
    EXPECT_EQ(waitForImage(child, headlessRender(nullptr), shot), 0) << "pixels differ before the click";

    const CPoint click = GalleryScene::kOnOffButton;
    const std::vector<std::uint32_t> expected = headlessRender(&click);
    // If the click changed nothing, the comparison after it would pass even when the event never
    // arrived.
    ASSERT_NE(expected, headlessRender(nullptr)) << "the click must change the picture";
    sendClick(child, click);
    EXPECT_EQ(waitForImage(child, expected, shot), 0) << "pixels differ after the click";

    // Keys typed into the text field arrive as X key events.
    sendClick(child, GalleryScene::kTextField);
    sendKey(child, XK_BackSpace);
    sendKey(child, XK_7);
    sendKey(child, XK_Return);
    // Includes the first click again, because the real window still shows its effect.
    const std::vector<std::uint32_t> typed = headlessRender(&click, true);
    ASSERT_NE(typed, expected) << "typing must change the picture";
    EXPECT_EQ(waitForImage(child, typed, shot), 0) << "pixels differ after typing";
    // `shot` is the last grab, matching or not, so a failed comparison leaves a picture to look
    // at.
    if (!shot.empty())
        gallery::writePng(TOLVANE_XVFB_SHOT, shot.data(), GalleryScene::kWidth, GalleryScene::kHeight);
}

TEST_F(XvfbFixture, GalleryAsChildOfAHostWindowMatchesTheHeadlessRenderAfterClicksAndKeys) {
    galleryMatchesTheHeadlessRenderAfterClicksAndKeys();
}

TEST_F(XvfbFixture, GalleryUnderAWindowManagerMatchesTheHeadlessRenderAfterClicksAndKeys) {
    // The manager has to run before the parent window is mapped, so that it gets to frame it.
    if (!startWindowManager()) GTEST_SKIP() << "openbox is not installed (package openbox)";
    galleryMatchesTheHeadlessRenderAfterClicksAndKeys();
}

TEST_F(XvfbFixture, FrameOnAWindowThatDoesNotExistFallsBackToHeadless) {
    // The frame is made in this process, whose own DISPLAY may name another server or none.
    setenv("DISPLAY", displayName.c_str(), 1);
    CFrame frame(CRect(0, 0, 10, 10), reinterpret_cast<void*>(std::uintptr_t(0x7ffffff0)), nullptr);
    EXPECT_TRUE(frame.isHeadless()) << "a bad parent id must not end the process";
}

TEST_F(XvfbFixture, LosingTheServerClosesTheFrameWithoutEndingTheProcess) {
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    setenv("DISPLAY", displayName.c_str(), 1);
    auto* frame = new CFrame(CRect(0, 0, 40, 30), reinterpret_cast<void*>(std::uintptr_t(parent)), nullptr);
    // A frame that fell back to headless has no connection to lose, and the rest would prove
    // nothing.
    ASSERT_FALSE(frame->isHeadless());
    frame->idle();
    // Our own connection goes first, leaving its parent window behind for the frame.
    XSetCloseDownMode(display, RetainPermanent);
    XCloseDisplay(display);
    // Keeps TearDown from closing the connection a second time.
    display = nullptr;
    // SIGKILL cannot be caught, so the server vanishes without an orderly shutdown.
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    // The process has been reaped and its pid may be reused, so TearDown must not signal it.
    server = -1;
    // Several rounds, so that calls made after the loss was noticed are covered as well as the one
    // that meets it.
    for (int i = 0; i < 3; ++i) {
        frame->pumpEvents();
        frame->setDirty();
        frame->idle();
    }
    EXPECT_FALSE(frame->isAlive());
    EXPECT_EQ(frame->getMouseButtons(), 0);
    delete frame;
}

} // namespace
} // namespace tolvane::test
