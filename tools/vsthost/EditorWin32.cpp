// Editor mode on Windows: a top-level window of ours is the parent HWND the plug-in embeds into. Clicks (left
// or right) are posted to the deepest child under the point, or with --pointer made with the real pointer
// (SendInput);
// the screenshot copies the client area, the plug-in's child windows included, into a 24-bit BMP.
#include "EditorSession.h"

#include "PluginHost.h"
#include "Win32Parent.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace tolvane::host {
namespace {

// Runs one scripted editor session: runEditor creates the parent window, has the plug-in open its
// editor in it, replays the clicks, takes the screenshot and tears everything down. Between steps,
// pump keeps window messages and the plug-in's idle call running on the thread that created the
// window. Real-pointer clicks come from a second thread while the first goes on pumping. One
// running count passes through the pumps, so no automation record is printed twice.
const char* const kClassName = "TolvaneHostEditorParent";

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The plug-in's audioMasterSizeWindow.
bool sizeWindowAsked(void* context, int width, int height) {
    const bool resized = resizeParentWindow(static_cast<HWND>(context), width, height);
    if (resized) {
        std::printf("window resized to %d x %d\n", width, height);
        std::fflush(stdout);
    }
    return resized;
}

// Borrowed by the pointer thread from runEditor's stack, so runEditor must not leave that scope
// while the thread runs.
struct PointerHand {
    HWND window;
    const EditorOptions* options;
};

// The real pointer and button, as a mouse would move them: the system's button state follows.
DWORD WINAPI runPointerHand(void* data) {
    const PointerHand& hand = *static_cast<PointerHand*>(data);
    for (const EditorOptions::Click& click : hand.options->clicks) {
        const bool right = click.button == 3;
        std::printf("%s %d,%d\n", right ? "right click" : "click", click.x, click.y);
        std::fflush(stdout);
        POINT screen{click.x, click.y};
        ClientToScreen(hand.window, &screen);
        SetCursorPos(screen.x, screen.y);
        for (const bool press : {true, false}) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = right ? (press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                                     : (press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
            SendInput(1, &input, sizeof input);
            Sleep(press ? 60 : DWORD(hand.options->idleMs));
        }
    }
    return 0;
}

void pump(PluginHost& host, int milliseconds, bool automation, size_t& printed) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        dispatchWaitingMessages();
        host.dispatch(effEditIdle);
        if (automation) {
            printNewAutomation(host, printed);
        }
        Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

} // namespace

int runEditor(PluginHost& host, const EditorOptions& options, bool printAutomation, std::string& error) {
    if (!(host.effect()->flags & effFlagsHasEditor)) {
        error = "the plug-in reports no editor";
        return 1;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&windowClass);
    int width = 400, height = 300;
    editorSize(host, width, height);
    HWND window = openParentWindow(kClassName, "tolvane-host", width, height, error);
    if (!window) {
        return 1;
    }
    host.setSizeWindowHandler(sizeWindowAsked, window);
    if (!host.dispatch(effEditOpen, 0, 0, window)) {
        std::fprintf(stderr, "tolvane-host: effEditOpen answered 0\n");
    }
    if (editorSize(host, width, height)) {
        resizeParentWindow(window, width, height);
    }
    std::printf("editor: %d x %d\n", width, height);
    size_t printed = host.automation().size();
    pump(host, options.idleMs, printAutomation, printed);
    if (options.pointer) {
        // A mouse is not driven by the host's loop: a pop-up's modal loop holds that loop inside the
        // plug-in until a click ends it. So the pointer moves on a thread of its own.
        PointerHand hand{window, &options};
        HANDLE thread = CreateThread(nullptr, 0, runPointerHand, &hand, 0, nullptr);
        while (thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
            pump(host, 20, printAutomation, printed);
        }
        if (thread) {
            CloseHandle(thread);
        }
        pump(host, options.idleMs, printAutomation, printed);
    }
    for (const EditorOptions::Click& click :
         options.pointer ? std::vector<EditorOptions::Click>{} : options.clicks) {
        POINT point{click.x, click.y};
        HWND target = deepestChildAt(window, point);
        const bool right = click.button == 3;
        std::printf("%s %d,%d\n", right ? "right click" : "click", click.x, click.y);
        std::fflush(stdout);
        const LPARAM where = MAKELPARAM(point.x, point.y);
        PostMessageA(target, WM_MOUSEMOVE, 0, where);
        PostMessageA(target, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, where);
        pump(host, 60, printAutomation, printed);
        PostMessageA(target, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, where);
        pump(host, options.idleMs, printAutomation, printed);
    }
    int status = 0;
    if (!options.screenshot.empty()) {
        if (writeWindowBmp(window, width, height, options.screenshot, error)) {
            std::printf("screenshot: %s\n", options.screenshot.c_str());
        } else {
            status = 1;
        }
    }
    host.dispatch(effEditClose);
    host.setSizeWindowHandler(nullptr, nullptr);
    DestroyWindow(window);
    UnregisterClassA(kClassName, instance);
    return status;
}

} // namespace tolvane::host
