// The top-level window our format hosts give a plug-in's editor as its parent, on the platform's window
// system (X11; Win32, under wine here), and what the editor tests do to it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvane::test {

class ShotWindow {
public:
    // Null, with the reason, when there is no display.
    static std::unique_ptr<ShotWindow> create(int width, int height, std::string& error);
    virtual ~ShotWindow() = default;
    // For the plug-in: the X11 window id, or the HWND.
    virtual void* handle() const = 0;
    virtual void resize(int width, int height) = 0;
    // The window system's events for `milliseconds`, with `timers` called about every 20 ms.
    virtual void pump(int milliseconds, const std::function<void()>& timers) = 0;
    // A left click as a window manager delivers it: press and release on the deepest window under the point.
    virtual void click(int x, int y, const std::function<void()>& timers) = 0;
    // The top-left pixels, the children's included: a PNG from X11, a BMP from Windows.
    virtual bool save(int width, int height, const std::string& path) = 0;
    // X11: keeps the keyboard focus on a hidden 1x1 window of ours, as GTK 2 does (gdkwindow-x11.c: "The
    // focus window is off the visible area, and serves to receive key press events so they don't get sent
    // to child windows"), so that typed keys reach the editor only if it takes the focus itself. False
    // where the window system has no such thing here.
    virtual bool keepFocusHidden() { return false; }
    // Types the characters with the real keyboard (XTest), the focus left where it is; false where not.
    virtual bool type(const std::string&, const std::function<void()>&) { return false; }
    // The key presses our hidden focus window got.
    virtual int keysTaken() const { return 0; }
};

} // namespace tolvane::test
