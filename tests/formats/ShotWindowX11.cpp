/*
 * Gives the editor tests a top-level X11 window, each on a display connection of its own that is
 * closed with it. pump() is the only place that reads events; click() and type() send their input
 * and then call it, so the editor's timers keep running between the steps. keepFocusHidden() has
 * to come before type() if keysTaken() is to count anything, since pump() counts only presses sent
 * to that hidden window.
 */
#include "ShotWindow.h"

#include "WindowShot.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace tolvane::test {
namespace {

// Xlib's default handler ends the process on a protocol error, such as a request for a window
// already destroyed. With this one the failed request just has no effect. The handler is shared by
// all connections of the process.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

class X11ShotWindow final : public ShotWindow {
public:
    X11ShotWindow(Display* display, int width, int height) : display_(display) {
        const int screen = DefaultScreen(display);
        window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      BlackPixel(display, screen), BlackPixel(display, screen));
        XSelectInput(display, window_, StructureNotifyMask | ExposureMask);
        XMapRaised(display, window_);
        // Waits until the server has made the window, so its id is valid for a client on another
        // connection.
        XSync(display, False);
    }
    ~X11ShotWindow() override {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // An X11 window is an integer id; the pointer only carries that number and must not be
    // dereferenced.
    void* handle() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }

    void resize(int width, int height) override {
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }

    void pump(int milliseconds, const std::function<void()>& timers) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            // XPending also flushes our queued requests, a resize among them. The queue is emptied
            // before the timers run.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == KeyPress && focus_ != 0 && event.xkey.window == focus_) {
                    ++keysTaken_;
                }
            }
            timers();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
    }

    void click(int x, int y, const std::function<void()>& timers) override {
        Window target = window_;
        int lx = x, ly = y;
        // Goes down one level a round: the first call finds the child under the point, the second
        // turns the point into that child's coordinates. With a borderless child at 20,10 a click
        // at 100,50 becomes 80,40. It ends where no child is left or the call fails.
        for (;;) {
            Window child = 0, unused = 0;
            int cx = 0, cy = 0;
            if (!XTranslateCoordinates(display_, target, target, lx, ly, &cx, &cy, &child) || child == 0) {
                break;
            }
            XTranslateCoordinates(display_, target, child, lx, ly, &cx, &cy, &unused);
            target = child;
            lx = cx;
            ly = cy;
        }
        for (bool press : {true, false}) {
            XEvent event{};
            event.xbutton.type = press ? ButtonPress : ButtonRelease;
            event.xbutton.display = display_;
            event.xbutton.window = target;
            event.xbutton.root = RootWindow(display_, DefaultScreen(display_));
            event.xbutton.x = lx;
            event.xbutton.y = ly;
            event.xbutton.same_screen = True;
            event.xbutton.button = Button1;
            // The state holds the buttons as they were just before the event: none at the press,
            // button 1 at the release.
            event.xbutton.state = press ? 0 : Button1Mask;
            // With propagation on, a target that did not select button events passes them up to
            // the nearest ancestor that did.
            XSendEvent(display_, target, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
            XFlush(display_);
            pump(80, timers);
        }
    }

    bool save(int width, int height, const std::string& path) override {
        return writeWindowPng(display_, window_, width, height, path);
    }

    bool keepFocusHidden() override {
        // At -1,-1 and 1x1 it lies wholly outside its parent. As a child of `window_` it goes away
        // with it.
        focus_ = XCreateSimpleWindow(display_, window_, -1, -1, 1, 1, 0, 0, 0);
        XSelectInput(display_, focus_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XMapWindow(display_, focus_);
        // The focus can be given only to a viewable window, so the mapping is brought to the
        // server first.
        XSync(display_, False);
        XSetInputFocus(display_, focus_, RevertToParent, CurrentTime);
        XSync(display_, False);
        return true;
    }

    bool type(const std::string& chars, const std::function<void()>& timers) override {
        for (char c : chars) {
            // XStringToKeysym looks up a key by name, and letters and digits are their own names.
            // A character without a key code ends the typing with false, after the earlier ones
            // have gone out.
            const ::KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(std::string(1, c).c_str()));
            if (code == 0) {
                return false;
            }
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            XFlush(display_);
            pump(120, timers);
        }
        return true;
    }

    int keysTaken() const override { return keysTaken_; }

private:
    Display* display_;
    Window window_ = 0;
    Window focus_ = 0;
    int keysTaken_ = 0;
};

} // namespace

std::unique_ptr<ShotWindow> ShotWindow::create(int width, int height, std::string& error) {
    // XInitThreads has to come before the other Xlib calls; the static makes it happen once, at
    // the first create().
    static const bool threads = XInitThreads() != 0;
    (void)threads;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no X display";
        return nullptr;
    }
    XSetErrorHandler(ignoreErrors);
    return std::make_unique<X11ShotWindow>(display, width, height);
}

} // namespace tolvane::test
