// X11: a child window of the host's window on the plug-in's own display connection. Events are
// pumped from the editor's idle (and from modal loops); the pointer state is asked of the server.
#include "Platform.h"
#include "PlatformHeadless.h"

#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CView.h"

#include "toolkit/Keys.h"
#include "toolkit/X11Keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <poll.h>

#include <cstdint>
#include <vector>

namespace tolvane {

namespace {

// Xlib's default error handler ends the process; ours records errors on our own connections
// and passes every other connection's errors to the handler that was there before.
constexpr int kMaxDisplays = 16;
// Only the first `ourDisplayCount` entries count, in no fixed order. The handlers look here to
// tell our connections from those of others in the process.
Display* ourDisplays[kMaxDisplays];
int ourDisplayCount = 0;
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
int (*previousIOHandler)(Display*) = nullptr;
// Holds the latest error on any of our connections. Set it to 0 before a request, sync, then read
// it.
int lastErrorCode = 0;

// Returning is enough to carry on: Xlib ignores the value and continues after a protocol error.
int errorHandler(Display* display, XErrorEvent* event) {
    for (int i = 0; i < ourDisplayCount; ++i)
        if (ourDisplays[i] == display) {
            lastErrorCode = event->error_code;
            return 0;
        }
    return previousHandler ? previousHandler(display, event) : 0;
}

bool isOurs(Display* display) {
    for (int i = 0; i < ourDisplayCount; ++i)
        if (ourDisplays[i] == display) return true;
    return false;
}

// Reached on a lost connection. For our own connections it returns, and the exit handler set by
// surviveConnectionLoss then returns too instead of ending the process.
int ioErrorHandler(Display* display) {
    if (isOurs(display)) return 0;
    return previousIOHandler ? previousIOHandler(display) : 0;
}

using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

// Looks the function up once and keeps the answer, null when libX11 lacks it. In that case our I/O
// handler is not installed at all, since Xlib would end the process after it returned.
SetIOErrorExitHandler ioErrorExitSetter() {
    static const auto set =
        reinterpret_cast<SetIOErrorExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
    return set;
}

// The first display installs the handlers. Call this right after opening a connection, before any
// request that may fail.
void addDisplay(Display* display) {
    if (ourDisplayCount == 0) {
        previousHandler = XSetErrorHandler(errorHandler);
        if (ioErrorExitSetter()) previousIOHandler = XSetIOErrorHandler(ioErrorHandler);
    }
    // With the table full the display is not recorded, and its errors go to the previous handler.
    if (ourDisplayCount < kMaxDisplays) ourDisplays[ourDisplayCount++] = display;
}

void removeDisplay(Display* display) {
    for (int i = 0; i < ourDisplayCount; ++i)
        if (ourDisplays[i] == display) {
            // Moves the last entry into the gap: removing A from A, B, C leaves C, B. For the last
            // entry itself only the count drops.
            ourDisplays[i] = ourDisplays[--ourDisplayCount];
            break;
        }
    if (ourDisplayCount == 0) {
        // Put the old handler back only if nobody installed another one after us.
        auto current = XSetErrorHandler(previousHandler);
        // Xlib has no way to just read the current handler, so the swap above doubles as a look.
        // If the handler found was not ours, it goes straight back.
        if (current != errorHandler) XSetErrorHandler(current);
        previousHandler = nullptr;
        if (ioErrorExitSetter()) {
            auto currentIO = XSetIOErrorHandler(previousIOHandler);
            if (currentIO != ioErrorHandler) XSetIOErrorHandler(currentIO);
            previousIOHandler = nullptr;
        }
    }
}

// A lost connection normally ends the process after Xlib's I/O error handler. libX11 1.7 and
// later let a program survive it (XSetIOErrorExitHandler); looked up at run time so that the
// plug-in still loads on older systems.
void connectionLost(Display*, void* data) {
    *static_cast<bool*>(data) = true;
}

// `lostFlag` is written whenever the connection breaks, so it must stay at the same address until
// the display is closed.
void surviveConnectionLoss(Display* display, bool* lostFlag) {
    if (SetIOErrorExitHandler set = ioErrorExitSetter()) set(display, connectionLost, lostFlag);
}

// X numbers the buttons left, middle, right as 1, 2, 3. The same mask layout comes with events and
// from XQueryPointer, so both use this.
long modifierBits(unsigned int state) {
    long bits = 0;
    if (state & Button1Mask) bits |= kLButton;
    if (state & Button2Mask) bits |= kMButton;
    if (state & Button3Mask) bits |= kRButton;
    if (state & ShiftMask) bits |= kShift;
    if (state & ControlMask) bits |= kControl;
    if (state & Mod1Mask) bits |= kAlt;
    return bits;
}

unsigned char keyModifiers(unsigned int state) {
    unsigned char m = 0;
    if (state & ShiftMask) m |= kModifierShift;
    if (state & Mod1Mask) m |= kModifierAlternate;
    if (state & ControlMask) m |= kModifierControl;
    return m;
}

unsigned char virtualKey(KeySym sym) {
    switch (sym) {
    case XK_BackSpace:
        return kKeyBack;
    case XK_Tab:
    case XK_ISO_Left_Tab: // Shift+Tab, as most keymaps give it
        return kKeyTab;
    case XK_Return:
        return kKeyReturn;
    case XK_KP_Enter:
        return kKeyEnter;
    case XK_Escape:
        return kKeyEscape;
    case XK_space:
        return kKeySpace;
    case XK_End:
        return kKeyEnd;
    case XK_Home:
        return kKeyHome;
    case XK_Left:
        return kKeyLeft;
    case XK_Up:
        return kKeyUp;
    case XK_Right:
        return kKeyRight;
    case XK_Down:
        return kKeyDown;
    case XK_Page_Up:
        return kKeyPageUp;
    case XK_Page_Down:
        return kKeyPageDown;
    case XK_Delete:
        return kKeyDelete;
    case XK_Insert:
        return kKeyInsert;
    case XK_KP_0:
        return kKeyNumpad0;
    case XK_KP_1:
        return kKeyNumpad1;
    case XK_KP_2:
        return kKeyNumpad2;
    case XK_KP_3:
        return kKeyNumpad3;
    case XK_KP_4:
        return kKeyNumpad4;
    case XK_KP_5:
        return kKeyNumpad5;
    case XK_KP_6:
        return kKeyNumpad6;
    case XK_KP_7:
        return kKeyNumpad7;
    case XK_KP_8:
        return kKeyNumpad8;
    case XK_KP_9:
        return kKeyNumpad9;
    default:
        break;
    }
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<unsigned char>(kKeyF1 + (sym - XK_F1));
    return 0;
}

class X11Window : public PlatformWindow {
public:
    X11Window(CFrame& f, Display* d, Window w, GC g, XImage* i, bool withAlpha)
        : frame(f), display(d), window(w), gc(g), image(i) {
        surviveConnectionLoss(display, &destroyed);
        // A 32-bit (ARGB) parent would show our 0x00RRGGBB words as transparent: those go through a
        // copy with the alpha byte set.
        if (withAlpha) opaque.assign(std::size_t(f.getDeviceWidth()) * std::size_t(f.getDeviceHeight()), 0);
    }

    ~X11Window() override {
        if (image) {
            // XDestroyImage frees the data pointer along with the header.
            image->data = nullptr; // the frame owns the pixels
            XDestroyImage(image);
        }
        XFreeGC(display, gc); // frees its client-side half even on a lost connection
        if (!destroyed) {
            XDestroyWindow(display, window);
            // Waits for the server's answers, so that an error from these last requests arrives
            // while the display is still in our table.
            XSync(display, False);
        }
        removeDisplay(display);
        XCloseDisplay(display);
    }

    void present(const std::uint32_t* pixels, int width, int height, const CRect& area) override {
        if (destroyed || image == nullptr) return;
        CRect r = area;
        r.bound(CRect(0, 0, width, height));
        // The copy is used only when its size matches the buffer. Just the changed area is
        // converted, for example 0x00112233 to 0xFF112233; the rest of the copy may be old, but it
        // is not sent.
        if (!opaque.empty() && opaque.size() == std::size_t(width) * std::size_t(height)) {
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                    opaque[i] = pixels[i] | 0xff000000u;
                }
            pixels = opaque.data();
        }
        // The buffer may differ from call to call, so the image is pointed at it each time.
        // XPutImage only reads it, which makes the const_cast harmless.
        image->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels));
        if (!r.isEmpty())
            XPutImage(display, window, gc, image, r.left, r.top, r.left, r.top, unsigned(r.width()),
                      unsigned(r.height()));
        // Xlib collects requests in a buffer; without a flush the drawing could wait there until
        // the next pump.
        XFlush(display);
    }

    bool pump(bool modal) override {
        pressValid = false;
        if (destroyed) return false;
        if (modal && XPending(display) == 0) {
            // Wait briefly for input so that a modal loop does not spin.
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 10);
        }
        CRect exposed;
        while (!destroyed && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event, exposed);
        }
        if (!exposed.isEmpty() && !destroyed)
            present(frame.getPixels(), frame.getDeviceWidth(), frame.getDeviceHeight(), exposed);
        return !destroyed;
    }

    long mouseButtons() const override {
        if (pressValid) return pressButtons;
        unsigned int mask = 0;
        int rx, ry, wx, wy;
        Window root, child;
        // XQueryPointer answers False when the pointer is on another screen; that counts as
        // nothing pressed.
        if (destroyed || !XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
        return modifierBits(mask);
    }

    CPoint mouseLocation() const override {
        if (pressValid) return pressWhere;
        unsigned int mask = 0;
        int rx, ry, wx = 0, wy = 0;
        Window root, child;
        if (destroyed || !XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask)) return {};
        // wx and wy are relative to our window, so they may be negative or beyond its size while
        // the pointer is outside.
        return CPoint(wx, wy);
    }

    void beginPress(const CPoint& where, long buttons) override {
        pressValid = true;
        pressWhere = where;
        pressButtons = buttons;
    }

    void takeKeyboardFocus() override {
        if (destroyed || focusTaken) return;
        int revert = 0;
        // Asked before our own request, or it would name our window. The answer can also be None
        // or PointerRoot, which are no real windows and are not given the focus back later.
        XGetInputFocus(display, &previousFocus, &revert);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        focusTaken = true;
    }

    void releaseKeyboardFocus() override {
        if (destroyed || !focusTaken) return;
        focusTaken = false;
        // Only if we still have it; a window that is gone by now raises an error our handler eats.
        Window current = 0;
        int revert = 0;
        XGetInputFocus(display, &current, &revert);
        if (current == window && previousFocus != None && previousFocus != PointerRoot)
            XSetInputFocus(display, previousFocus, RevertToParent, CurrentTime);
        XFlush(display);
    }

private:
    void handle(XEvent& event, CRect& exposed) {
        switch (event.type) {
        case Expose:
            exposed.unite(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                event.xexpose.y + event.xexpose.height));
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            const CPoint where(b.x, b.y);
            if (b.button == Button4 || b.button == Button5) {
                frame.onMouseWheel(where, b.button == Button4 ? 1.f : -1.f, modifierBits(b.state));
                break;
            }
            long buttons = modifierBits(b.state) & ~(kLButton | kMButton | kRButton);
            if (b.button == Button1) buttons |= kLButton;
            if (b.button == Button2) buttons |= kMButton;
            if (b.button == Button3) buttons |= kRButton;
            // Double click: the same button again within 400 ms and 4 pixels.
            if (b.button == lastButton && b.time - lastTime < 400 && std::abs(b.x - lastWhere.x) <= 4 &&
                std::abs(b.y - lastWhere.y) <= 4) {
                buttons |= kDoubleClick;
                lastButton = 0;
            } else {
                lastButton = b.button;
                lastTime = b.time;
                lastWhere = where;
            }
            // A click gives our window the keyboard. Hosts built on GTK keep the X focus on a hidden
            // window of their toplevel and pass an embedded editor no keys (Ardour's VST3 view on
            // Linux), so typed keys reach the editor only this way.
            if (!focusTaken) XSetInputFocus(display, window, RevertToParent, b.time);
            frame.onMouseDown(where, buttons);
            break;
        }
        case KeyPress: {
            char text[8] = {};
            KeySym sym = 0;
            const int n = XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
            KeyCode key{};
            if (!keyCodeOfX11(sym, text, n, event.xkey.state, key)) break;
            if (AEffGUIEditor* editor = frame.getEditor())
                editor->onKeyDown(key);
            else
                frame.onKeyDown(key);
            break;
        }
        case DestroyNotify:
            if (event.xdestroywindow.window == window) destroyed = true;
            break;
        default:
            break;
        }
    }

    CFrame& frame;
    Display* display;
    Window window;
    GC gc;
    XImage* image;
    // Filled only for a 32-bit parent; empty means that the frame's pixels are sent as they are.
    std::vector<std::uint32_t> opaque;
    bool destroyed = false;
    bool focusTaken = false;
    Window previousFocus = None;
    bool pressValid = false;
    CPoint pressWhere;
    long pressButtons = 0;
    unsigned int lastButton = 0;
    Time lastTime = 0;
    CPoint lastWhere;
};

} // namespace

bool keyCodeOfX11(unsigned long keysym, const char* text, int length, unsigned int state, KeyCode& key) {
    key = KeyCode{};
    key.virt = virtualKey(static_cast<KeySym>(keysym));
    key.character = key.virt == 0 && length == 1 && text != nullptr ? static_cast<unsigned char>(text[0]) : 0;
    key.modifier = keyModifiers(state);
    return key.virt != 0 || key.character != 0;
}

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow, const CRect& size) {
    if (systemWindow == nullptr || size.isEmpty()) return createHeadlessWindow(frame);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return createHeadlessWindow(frame);
    // Must precede the check of the parent: a bad window id raises an X error, and Xlib's default
    // handler would end the process.
    addDisplay(display);
    const auto parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(systemWindow));
    // The parent may not be known to our connection yet, or not exist at all: check first.
    lastErrorCode = 0;
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(display, parent, &attributes);
    // By the time this returns, any error from the request has been through errorHandler and shows
    // in lastErrorCode.
    XSync(display, False);
    const int screen = DefaultScreen(display);
    if (!ok || lastErrorCode != 0) {
        removeDisplay(display);
        XCloseDisplay(display);
        return createHeadlessWindow(frame);
    }
    const Window window =
        XCreateSimpleWindow(display, parent, 0, 0, unsigned(size.width()), unsigned(size.height()), 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    // Releases and pointer motion are not handled, yet they cut short the wait in pump, so a modal
    // loop asks for the pointer again at once. StructureNotifyMask brings the DestroyNotify.
    XSelectInput(display, window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    // Our window takes the parent's visual and depth.
    Visual* visual = attributes.visual;
    const int depth = attributes.depth;
    XImage* image = nullptr;
    // The buffer is 0x00RRGGBB in 32-bit words: shown directly on the usual 24/32-bit visuals.
    if ((depth == 24 || depth == 32) && visual && visual->red_mask == 0xff0000 &&
        visual->green_mask == 0xff00 && visual->blue_mask == 0xff) {
        // Only a header around the frame's own buffer, with 4 bytes per pixel and no padding
        // between rows. With any other pixel layout `image` stays null and present draws nothing.
        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(const_cast<std::uint32_t*>(frame.getPixels())),
                             unsigned(size.width()), unsigned(size.height()), 32, size.width() * 4);
    }
    XSync(display, False);
    // The window object now owns everything made above, including the entry in the display table.
    return std::make_unique<X11Window>(frame, display, window, gc, image, image != nullptr && depth == 32);
}

// X11 has no resources inside a module, so the answer is always null with size 0.
const unsigned char* platformBitmapResource(int, std::size_t& size) {
    size = 0;
    return nullptr;
}

} // namespace tolvane
