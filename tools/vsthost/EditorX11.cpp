// Editor mode on X11: a top-level window of ours is the parent the plug-in embeds into. Clicks go to the
// deepest window under the point as synthetic button events, or with --pointer through the XTest extension
// as real pointer motion and button presses (what a window manager and the server's pointer state see);
// the screenshot is the parent's contents,
// the plug-in's child windows included, written as PNG.
#include "EditorSession.h"

#include "PluginHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if TOLVANE_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace tolvane::host {
namespace {

// Our X connection and the top-level window on it. openParent fills both and closeParent sets them
// back to null. The address of this struct is given to the host as the context for resizeParent,
// so it must not move while the editor is open.
struct X11Parent {
    Display* display = nullptr;
    Window window = 0;
};

bool resizeParent(void* context, int width, int height) {
    auto* parent = static_cast<X11Parent*>(context);
    if (width <= 0 || height <= 0) {
        return false;
    }
    XResizeWindow(parent->display, parent->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XSync(parent->display, False);
    std::printf("window resized to %d x %d\n", width, height);
    std::fflush(stdout);
    return true;
}

// Takes the place of Xlib's default handler, which prints the error and ends the process. Failed
// requests then show only in the return values of the calls that have one.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Idle as hosts do, at about 50 Hz, while draining our own connection.
void pump(PluginHost& host, Display* display, int milliseconds, bool automation, size_t& printed) {
    // The time is checked after each pass, so even 0 ms gives one idle. Each pass sleeps at least
    // 20 ms: a call with 60 makes at most three idles, and runs over when the plug-in's idle is
    // slow.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        // The events are dropped; reading them keeps the queue from growing. XNextEvent blocks on
        // an empty queue, hence the test before each read.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        host.dispatch(effEditIdle);
        if (automation) {
            printNewAutomation(host, printed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
}

// Goes down one window level at a time until no child lies under the point. localX and localY are
// relative to `current` at each step, so they fit the window returned. With a child at (100, 50),
// a click at (120, 80) becomes (20, 30) in it.
Window deepestAt(Display* display, Window top, int x, int y, int& localX, int& localY) {
    Window current = top;
    localX = x;
    localY = y;
    for (;;) {
        Window child = 0;
        int cx = 0, cy = 0;
        // Source and destination are the same window, so the coordinates stay as they are; the
        // call is made for `child`, which is 0 when no child holds the point.
        if (!XTranslateCoordinates(display, current, current, localX, localY, &cx, &cy, &child) ||
            child == 0) {
            return current;
        }
        Window unused = 0;
        XTranslateCoordinates(display, current, child, localX, localY, &cx, &cy, &unused);
        current = child;
        localX = cx;
        localY = cy;
    }
}

void sendButton(Display* display, Window root, Window target, int x, int y, bool press, int button) {
    XEvent event{};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = target;
    event.xbutton.root = root;
    event.xbutton.subwindow = 0;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.same_screen = True;
    event.xbutton.button = button == 3 ? Button3 : Button1;
    event.xbutton.state = press ? 0 : button == 3 ? Button3Mask : Button1Mask;
    XSendEvent(display, target, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
}

void sendEscape(Display* display, Window root, Window target) {
    for (const bool press : {true, false}) {
        XEvent event{};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = target;
        event.xkey.root = root;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
        XSendEvent(display, target, True, press ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// Moves the real pointer to (x, y) of `window` and presses or releases the button there.
void fakeButton(Display* display, Window window, int x, int y, bool press, int button) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
#if TOLVANE_HAVE_XTEST
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), press ? True : False, CurrentTime);
#else
    (void)press;
    (void)button;
#endif
    XFlush(display);
}

// Writes 8-bit RGB rows from top to bottom. The image must have non-zero colour masks, since
// __builtin_ctzl of 0 is undefined.
bool writePng(const std::string& path, XImage* image, int width, int height, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so a
    // failure in the png calls below also ends in this branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "cannot encode " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The mask picks the channel and its trailing zeros give the shift: with a red mask of
            // 0xFF0000 the shift is 16, and pixel 0x336699 yields 0x33.
            row[static_cast<size_t>(3 * x)] =
                static_cast<png_byte>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            row[static_cast<size_t>(3 * x + 1)] =
                static_cast<png_byte>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            row[static_cast<size_t>(3 * x + 2)] =
                static_cast<png_byte>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are written out by fclose, so a full disk may show only in its result.
    return std::fclose(file) == 0;
}

// Xlib's own handler ends the process at once; a program with state to save is told first.
EditorWindow::DisplayLost displayLost = nullptr;
void* displayLostContext = nullptr;

int onConnectionLost(Display*) {
    if (displayLost) {
        displayLost(displayLostContext);
    }
    std::fprintf(stderr, "the connection to the X display was lost\n");
    return 0; // Xlib ends the process after this
}

// Our top-level window with the plug-in's editor inside, sized as the editor asks.
bool openParent(PluginHost& host, X11Parent& parent, const char* title, int& width, int& height,
                std::string& error) {
    if (!(host.effect()->flags & effFlagsHasEditor)) {
        error = "the plug-in reports no editor";
        return false;
    }
    XInitThreads(); // the plug-in may run its own X connection on another thread
    parent.display = XOpenDisplay(nullptr);
    if (!parent.display) {
        error = "cannot open the X display (set DISPLAY, or run under xvfb-run)";
        return false;
    }
    XSetErrorHandler(ignoreErrors);
    // Before the editor opens, so that a plug-in's own handler passes our connection's loss on to us.
    XSetIOErrorHandler(onConnectionLost);
    width = 400;
    height = 300;
    editorSize(host, width, height);
    const int screen = DefaultScreen(parent.display);
    const Window root = RootWindow(parent.display, screen);
    parent.window = XCreateSimpleWindow(parent.display, root, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, BlackPixel(parent.display, screen),
                                        BlackPixel(parent.display, screen));
    XStoreName(parent.display, parent.window, title);
    XSelectInput(parent.display, parent.window, StructureNotifyMask | ExposureMask);
    XMapRaised(parent.display, parent.window);
    XSync(parent.display, False);
    host.setSizeWindowHandler(resizeParent, &parent);

    // Some hosts pass their Display in value; plug-ins that keep their own connection ignore it.
    if (!host.dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(parent.display),
                       reinterpret_cast<void*>(static_cast<uintptr_t>(parent.window)))) {
        std::fprintf(stderr, "%s: effEditOpen answered 0\n", title);
    }
    if (editorSize(host, width, height)) {
        resizeParent(&parent, width, height);
    }
    return true;
}

// The order matters: the plug-in closes its editor while the parent window is still there, then
// the handler that points at `parent` is removed, and only then do the window and the connection
// go.
void closeParent(PluginHost& host, X11Parent& parent) {
    host.dispatch(effEditClose);
    host.setSizeWindowHandler(nullptr, nullptr);
    XDestroyWindow(parent.display, parent.window);
    XCloseDisplay(parent.display);
    parent = X11Parent{};
}

} // namespace

int runEditor(PluginHost& host, const EditorOptions& options, bool printAutomation, std::string& error) {
    X11Parent parent;
    int width = 0, height = 0;
    if (!openParent(host, parent, "tolvane-host", width, height, error)) {
        return 1;
    }
    std::printf("editor: %d x %d\n", width, height);
    size_t printed = host.automation().size();
    pump(host, parent.display, options.idleMs, printAutomation, printed);
#if !TOLVANE_HAVE_XTEST
    if (options.pointer) {
        error = "--pointer needs the XTest extension (built without libxtst-dev)";
        host.dispatch(effEditClose);
        host.setSizeWindowHandler(nullptr, nullptr);
        XDestroyWindow(parent.display, parent.window);
        XCloseDisplay(parent.display);
        return 1;
    }
#endif
    // The clicks come from a thread of its own, on a connection of its own, while this one goes on idling
    // the editor: a press that opens a pop-up menu holds the idle call inside the plug-in's modal loop
    // until a later click (or Escape) ends it. --pointer moves the real pointer as a mouse does.
    std::atomic<bool> done{false}, returned{false};
    bool closedPopup = false;
    std::thread hand([&] {
        Display* own = XOpenDisplay(nullptr);
        const Window ownRoot = own ? RootWindow(own, DefaultScreen(own)) : 0;
        for (const EditorOptions::Click& click : options.clicks) {
            std::printf("%s %d,%d\n", click.button == 3 ? "right click" : "click", click.x, click.y);
            std::fflush(stdout);
            int lx = 0, ly = 0;
            const Window target = own ? deepestAt(own, parent.window, click.x, click.y, lx, ly) : 0;
            for (const bool press : {true, false}) {
                if (own && options.pointer) {
                    fakeButton(own, parent.window, click.x, click.y, press, click.button);
                } else if (own) {
                    sendButton(own, ownRoot, target, lx, ly, press, click.button);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(press ? 60 : options.idleMs));
            }
        }
        done = true;
        // The idle call did not come back: a pop-up is still open. Escape closes it without a choice.
        for (int attempt = 0; own && attempt < 3 && !returned; ++attempt) {
            for (int waited = 0; waited < 50 && !returned; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!returned) {
                int lx = 0, ly = 0;
                sendEscape(own, ownRoot, deepestAt(own, parent.window, width / 2, height / 2, lx, ly));
                closedPopup = true;
            }
        }
        if (own) {
            XCloseDisplay(own);
        }
    });
    while (!done) {
        pump(host, parent.display, 20, printAutomation, printed);
    }
    returned = true;
    hand.join();
    if (closedPopup) {
        std::printf("a pop-up menu was still open after the last click: closed with Escape\n");
    }
    pump(host, parent.display, options.idleMs, printAutomation, printed);
    int status = 0;
    if (!options.screenshot.empty()) {
        // The editor may have asked for another size meanwhile.
        editorSize(host, width, height);
        XSync(parent.display, False);
        XImage* image = XGetImage(parent.display, parent.window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) {
            error = "cannot read the window's pixels";
            status = 1;
        } else {
            if (!writePng(options.screenshot, image, width, height, error)) {
                status = 1;
            } else {
                std::printf("screenshot: %s\n", options.screenshot.c_str());
            }
            XDestroyImage(image);
        }
    }
    closeParent(host, parent);
    return status;
}

void EditorWindow::setDisplayLostAction(DisplayLost action, void* context) {
    displayLost = action;
    displayLostContext = context;
}

// State of an open window. `closed` is set by pump and stays set; the window itself is released
// later by close.
struct EditorWindow::Parts {
    PluginHost* host = nullptr;
    X11Parent parent;
    Atom deleteWindow = 0;
    bool closed = false;
};

EditorWindow::EditorWindow() = default;
// Dispatches to the host, which must therefore outlive this object.
EditorWindow::~EditorWindow() {
    close();
}

bool EditorWindow::open(PluginHost& host, const std::string& title, std::string& error) {
    close();
    // On the heap because openParent registers the address of `parent` with the host; moving the
    // pointer into parts_ later leaves that address unchanged.
    auto parts = std::make_unique<Parts>();
    int width = 0, height = 0;
    if (!openParent(host, parts->parent, title.c_str(), width, height, error)) {
        return false;
    }
    parts->host = &host;
    // Ask the window manager to tell us of a close instead of killing our connection.
    parts->deleteWindow = XInternAtom(parts->parent.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(parts->parent.display, parts->parent.window, &parts->deleteWindow, 1);
    XFlush(parts->parent.display);
    parts_ = std::move(parts);
    return true;
}

// Does one round without waiting and returns whether the window is still open; the caller repeats
// it at its own pace. False also means that none was opened. After false, close() still has to
// release the window.
bool EditorWindow::pump() {
    if (!parts_) {
        return false;
    }
    Display* display = parts_->parent.display;
    while (!parts_->closed && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // A window manager's request carries the protocol atom in the first long of the message.
        if ((event.type == ClientMessage &&
             static_cast<Atom>(event.xclient.data.l[0]) == parts_->deleteWindow) ||
            (event.type == DestroyNotify && event.xdestroywindow.window == parts_->parent.window)) {
            parts_->closed = true;
        }
    }
    // No idle once the window is closed, as the editor's parent may already be gone.
    if (!parts_->closed) {
        parts_->host->dispatch(effEditIdle);
    }
    return !parts_->closed;
}

// May be called repeatedly: after the first call parts_ is null and nothing happens.
void EditorWindow::close() {
    if (parts_) {
        closeParent(*parts_->host, parts_->parent);
        parts_.reset();
    }
}

} // namespace tolvane::host
