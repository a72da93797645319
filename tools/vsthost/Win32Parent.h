// What our Windows hosts do with the window they give a plug-in's editor: deliver the thread's messages,
// find the deepest window under a point, and save the pixels, its child windows' included, as a 24-bit
// BMP file.
#pragma once

#include <windows.h>

#include <string>

namespace tolvane::host {

// A shown top-level window of the class `className` (registered by the caller) whose client area is
// width x height; null with the reason.
HWND openParentWindow(const char* className, const char* title, int width, int height, std::string& error);
// Its client area to width x height.
bool resizeParentWindow(HWND window, int width, int height);
// Every message waiting for this thread, dispatched (the plug-in's windows and thread timers included).
void dispatchWaitingMessages();
// The deepest visible, enabled window under `point` (client coordinates of `top`, then of the window
// returned).
HWND deepestChildAt(HWND top, POINT& point);
// The top-left width x height pixels of the window's client area; false with the reason.
bool writeWindowBmp(HWND window, int width, int height, const std::string& path, std::string& error);

} // namespace tolvane::host
