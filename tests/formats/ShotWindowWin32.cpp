/*
 * Gives the editor tests a real top-level window on Win32 and plays the host's message loop for
 * it. create() registers the window class, then takes the parked window if there is one, else
 * opens a new one; the destructor parks the handle again. Messages move only inside pump(), which
 * click() also uses between its posted messages. `parked` holds a single handle, so the code
 * counts on one live window at a time.
 */
#include "ShotWindow.h"

#include "Win32Parent.h"

#include <windows.h>

namespace tolvane::test {
namespace {

const char* const kClassName = "TolvaneFormatShotParent";

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Wine takes about 2 s to destroy a top-level window without a window manager: one window serves every
// run of the process, parked between runs (the plug-in's own windows are gone by then).
HWND parked = nullptr;

class Win32ShotWindow final : public ShotWindow {
public:
    explicit Win32ShotWindow(HWND window) : window_(window) {}
    ~Win32ShotWindow() override { parked = window_; }

    void* handle() const override { return window_; }

    void resize(int width, int height) override { host::resizeParentWindow(window_, width, height); }

    void pump(int milliseconds, const std::function<void()>& timers) override {
        // The tick count is a 32-bit number that wraps. The signed difference at the loop's end
        // still comes out right: end 0x10 and now 0xFFFFFFF0 leave 0x20, 32 ms. The body runs once
        // even for 0 ms.
        const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
        do {
            host::dispatchWaitingMessages();
            timers();
            Sleep(20);
        } while (static_cast<int>(end - GetTickCount()) > 0);
    }

    void click(int x, int y, const std::function<void()>& timers) override {
        POINT point{x, y};
        HWND target = host::deepestChildAt(window_, point);
        // A mouse message packs client coordinates, x in the low word: 10, 20 gives 0x0014000A.
        const LPARAM where = MAKELPARAM(point.x, point.y);
        PostMessageA(target, WM_MOUSEMOVE, 0, where);
        PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
        // Posting only queues the messages, so the press is dispatched here, before the release
        // exists.
        pump(80, timers);
        PostMessageA(target, WM_LBUTTONUP, 0, where);
        pump(80, timers);
    }

    bool save(int width, int height, const std::string& path) override {
        std::string error;
        return host::writeWindowBmp(window_, width, height, path, error);
    }

private:
    HWND window_;
};

} // namespace

std::unique_ptr<ShotWindow> ShotWindow::create(int width, int height, std::string& error) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Runs once per process, as a second registration of the same name would fail. A failure is
    // remembered too.
    static const bool registered = [instance] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = parentProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        return RegisterClassA(&windowClass) != 0;
    }();
    if (!registered) {
        error = "cannot register our window class";
        return nullptr;
    }
    if (parked != nullptr) {
        auto window = std::make_unique<Win32ShotWindow>(parked);
        // Cleared so that the handle has one owner until the destructor parks it again.
        parked = nullptr;
        window->resize(width, height);
        return window;
    }
    HWND window = host::openParentWindow(kClassName, "format-editor-shot", width, height, error);
    if (!window) {
        return nullptr;
    }
    return std::make_unique<Win32ShotWindow>(window);
}

} // namespace tolvane::test
