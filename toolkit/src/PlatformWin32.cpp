// Win32: a child window of the host's window. The buffer is shown on paint and after each redraw;
// mouse and keyboard messages become toolkit events; the pointer state comes from the system.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Platform.h"

#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CView.h"

#include "PluginModule.h"
#include "toolkit/Keys.h"

#include <cstdint>

namespace tolvane {

namespace {

// Asks the loader which module holds this function's own address, which gives the DLL's handle
// even when a host program has loaded it. The unchanged-refcount flag means no reference is added,
// so callers must not free the handle. Null if the lookup fails.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Window classes a DLL registers outlive it: a class left behind by an unloaded copy would point
// at code that is gone. So the class name carries this module's address, and the class is
// unregistered when our last window closes.
struct WindowClass {
    wchar_t name[64] = {};
    // Counts windows that were really created. At 0 the next window builds the name and registers
    // the class again.
    int windows = 0;
};
WindowClass windowClass;

// The high bit means down right now; the mask drops the low bit, which Windows may set for a press
// since an earlier call.
bool keyDown(int vk) {
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

long modifierBits() {
    long bits = 0;
    if (keyDown(VK_SHIFT)) bits |= kShift;
    if (keyDown(VK_CONTROL)) bits |= kControl;
    if (keyDown(VK_MENU)) bits |= kAlt;
    return bits;
}

// Reads the same three keys as modifierBits, but answers in the flags a KeyCode carries instead of
// the mouse button bits.
unsigned char keyModifiers() {
    unsigned char m = 0;
    if (keyDown(VK_SHIFT)) m |= kModifierShift;
    if (keyDown(VK_MENU)) m |= kModifierAlternate;
    if (keyDown(VK_CONTROL)) m |= kModifierControl;
    return m;
}

// Answers 0 for a key with no entry here, which makes the WM_KEYDOWN case leave it to WM_CHAR.
unsigned char virtualKey(WPARAM vk) {
    switch (vk) {
    case VK_BACK:
        return kKeyBack;
    case VK_TAB:
        return kKeyTab;
    case VK_RETURN:
        return kKeyReturn;
    case VK_ESCAPE:
        return kKeyEscape;
    case VK_END:
        return kKeyEnd;
    case VK_HOME:
        return kKeyHome;
    case VK_LEFT:
        return kKeyLeft;
    case VK_UP:
        return kKeyUp;
    case VK_RIGHT:
        return kKeyRight;
    case VK_DOWN:
        return kKeyDown;
    case VK_PRIOR:
        return kKeyPageUp;
    case VK_NEXT:
        return kKeyPageDown;
    case VK_INSERT:
        return kKeyInsert;
    case VK_DELETE:
        return kKeyDelete;
    default:
        break;
    }
    // Both ranges are mapped by offset, so the toolkit codes must be consecutive: VK_NUMPAD3 gives
    // kKeyNumpad0 + 3.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<unsigned char>(kKeyNumpad0 + (vk - VK_NUMPAD0));
    if (vk >= VK_F1 && vk <= VK_F12) return static_cast<unsigned char>(kKeyF1 + (vk - VK_F1));
    return 0;
}

class Win32Window : public PlatformWindow {
public:
    // Any failure leaves `window` null and `counted` false; createPlatformWindow sees that through
    // ok() and falls back to a headless window.
    Win32Window(CFrame& f, HWND parent, const CRect& size) : frame(f) {
        HINSTANCE instance = thisModule();
        if (windowClass.windows == 0) {
            wsprintfW(windowClass.name, L"TolvaneToolkitFrame%p", static_cast<void*>(instance));
            WNDCLASSW wc{};
            // Without this style Windows sends two plain presses and no double-click messages, and
            // kDoubleClick would never be set.
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = windowProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = windowClass.name;
            if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
        }
        window = CreateWindowExW(0, windowClass.name, L"", WS_CHILD | WS_VISIBLE, 0, 0, size.width(),
                                 size.height(), parent, nullptr, instance, nullptr);
        if (window == nullptr) {
            // Undoes the registration if no other window of ours uses the class, since the
            // destructor skips uncounted windows.
            if (windowClass.windows == 0) UnregisterClassW(windowClass.name, instance);
            return;
        }
        ++windowClass.windows;
        counted = true;
        // Messages sent while CreateWindowExW runs come before this pointer is stored, so
        // windowProc gives them the default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Win32Window() override {
        if (window) {
            // DestroyWindow sends WM_DESTROY at once; with the pointer cleared it no longer
            // reaches an object that is being torn down.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        // Tests `counted`, not `window`: if the host destroyed the window first, `window` is
        // already null but the count must still go down.
        if (counted && --windowClass.windows == 0) UnregisterClassW(windowClass.name, thisModule());
    }

    bool ok() const { return window != nullptr; }

    void present(const std::uint32_t* pixels, int width, int height, const CRect& area) override {
        if (!window) return;
        HDC dc = GetDC(window);
        blit(dc, pixels, width, height, area);
        ReleaseDC(window, dc);
    }

    bool pump(bool modal) override {
        // Ends the press state set by beginPress; from here the pointer is asked of the system
        // again.
        pressValid = false;
        if (!window) return false;
        // Outside modal loops the host's own message loop delivers our messages.
        if (!modal) return true;
        // Returns on any input or after 10 ms, whichever comes first.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        // The null window takes messages for every window of this thread, so the host's windows on
        // it stay alive during a modal loop.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // PeekMessageW has already removed the quit message, so it is posted again for the
                // host's own loop to find.
                PostQuitMessage(int(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A dispatched message may have destroyed the window, in which case WM_DESTROY has set
        // this to null.
        return window != nullptr;
    }

    long mouseButtons() const override {
        if (pressValid) return pressButtons;
        // GetAsyncKeyState reports physical buttons. With the buttons swapped, the physical right
        // one is the user's primary button and must count as kLButton.
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        long bits = modifierBits();
        if (keyDown(swapped ? VK_RBUTTON : VK_LBUTTON)) bits |= kLButton;
        if (keyDown(VK_MBUTTON)) bits |= kMButton;
        if (keyDown(swapped ? VK_LBUTTON : VK_RBUTTON)) bits |= kRButton;
        return bits;
    }

    CPoint mouseLocation() const override {
        if (pressValid) return pressWhere;
        POINT p{};
        GetCursorPos(&p);
        if (window) ScreenToClient(window, &p);
        return CPoint(int(p.x), int(p.y));
    }

    void beginPress(const CPoint& where, long buttons) override {
        pressValid = true;
        pressWhere = where;
        pressButtons = buttons;
    }

    void takeKeyboardFocus() override {
        // A second call must not get through: SetFocus would then answer our own window as the
        // previous one.
        if (!window || focusTaken) return;
        previousFocus = SetFocus(window);
        focusTaken = true;
    }

    void releaseKeyboardFocus() override {
        if (!window || !focusTaken) return;
        focusTaken = false;
        // If the focus has since moved elsewhere it stays there, and a previous window that no
        // longer exists is skipped.
        if (GetFocus() == window && previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
    }

private:
    static void blit(HDC dc, const std::uint32_t* pixels, int width, int height, const CRect& area) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // rows top first, as the buffer
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        CRect r = area;
        // Clips to the buffer so that no pixel outside it is read.
        r.bound(CRect(0, 0, width, height));
        if (r.isEmpty()) return;
        // With a top-down DIB, SetDIBitsToDevice counts source rows from the top as well.
        SetDIBitsToDevice(dc, r.left, r.top, DWORD(r.width()), DWORD(r.height()), r.left, height - r.bottom,
                          0, UINT(height), pixels, &info, DIB_RGB_COLORS);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) return self->handle(hwnd, message, wParam, lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // The casts to short keep the sign: a low word of 0xFFFB is -5, not 65531, as happens left
        // of or above the origin.
        const CPoint where(short(LOWORD(lParam)), short(HIWORD(lParam)));
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also marks the area as painted; without it Windows would keep sending
            // WM_PAINT.
            HDC dc = BeginPaint(hwnd, &ps);
            blit(dc, frame.getPixels(), frame.getDeviceWidth(), frame.getDeviceHeight(),
                 CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Nonzero says the background is done, so nothing is erased before the buffer is
            // drawn, which would flicker.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN: {
            long buttons = 0;
            if (wParam & MK_LBUTTON || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
                buttons |= kLButton;
            if (wParam & MK_RBUTTON) buttons |= kRButton;
            if (wParam & MK_MBUTTON) buttons |= kMButton;
            if (wParam & MK_SHIFT) buttons |= kShift;
            if (wParam & MK_CONTROL) buttons |= kControl;
            // The mouse message's wParam has no flag for Alt, so the keyboard is asked.
            if (keyDown(VK_MENU)) buttons |= kAlt;
            if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) buttons |= kDoubleClick;
            frame.onMouseDown(where, buttons);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike button messages, hence the
            // conversion.
            POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
            ScreenToClient(hwnd, &p);
            // One notch is 120 units and gives 1.0; a finer wheel sending 60 gives 0.5, and
            // turning the other way is negative.
            frame.onMouseWheel(CPoint(int(p.x), int(p.y)),
                               float(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA, modifierBits());
            return 0;
        }
        case WM_KEYDOWN: {
            const unsigned char virt = virtualKey(wParam);
            if (virt == 0) break; // characters come with WM_CHAR
            deliverKey(0, virt);
            return 0;
        }
        case WM_CHAR:
            // Printable ASCII only. Backspace, Tab, Return and Escape also produce characters (8,
            // 9, 13, 27) but were already delivered by WM_KEYDOWN and would arrive twice.
            if (wParam >= 32 && wParam < 127) {
                deliverKey(int(wParam), 0);
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            // Asks a dialog's message loop to hand over Tab, arrows, Return and Escape instead of
            // using them for navigation.
            return DLGC_WANTALLKEYS;
        case WM_DESTROY:
            // Happens when the host destroys the parent first. From now on present does nothing,
            // pump answers false and the destructor does not destroy the window again.
            window = nullptr;
            break;
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Callers set either `character` or `virt` and pass 0 for the other. The key goes to the
    // editor if there is one, otherwise straight to the frame, never to both.
    void deliverKey(int character, unsigned char virt) {
        KeyCode key{};
        key.character = character;
        key.virt = virt;
        key.modifier = keyModifiers();
        if (AEffGUIEditor* editor = frame.getEditor())
            editor->onKeyDown(key);
        else
            frame.onKeyDown(key);
    }

    CFrame& frame;
    HWND window = nullptr;
    bool counted = false;
    bool focusTaken = false;
    HWND previousFocus = nullptr;
    // While true, mouseButtons and mouseLocation answer the two stored values below.
    bool pressValid = false;
    CPoint pressWhere;
    long pressButtons = 0;
};

} // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow, const CRect& size) {
    if (systemWindow == nullptr || size.isEmpty() || !IsWindow(static_cast<HWND>(systemWindow)))
        return createHeadlessWindow(frame);
    auto window = std::make_unique<Win32Window>(frame, static_cast<HWND>(systemWindow), size);
    if (!window->ok()) return createHeadlessWindow(frame);
    return window;
}

// The answer points into the module's own resource data: the caller must not free it, and it is
// valid only while that module stays loaded.
const unsigned char* platformBitmapResource(int id, std::size_t& size) {
    size = 0;
    // The plug-in DLL's own resources first (as recorded at load, else the module holding this
    // code), then the program's (the gallery, tests).
    HMODULE modules[3] = {static_cast<HMODULE>(pluginModuleHandle()), thisModule(),
                          GetModuleHandleW(nullptr)};
    // A module that is null, lacks the bitmap or cannot load it is passed over; the first hit
    // wins. If none has it, the result is null with size 0.
    for (HMODULE module : modules) {
        if (module == nullptr) continue;
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
        if (resource == nullptr) continue;
        HGLOBAL loaded = LoadResource(module, resource);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (data == nullptr) continue;
        size = SizeofResource(module, resource);
        return static_cast<const unsigned char*>(data);
    }
    return nullptr;
}

} // namespace tolvane
