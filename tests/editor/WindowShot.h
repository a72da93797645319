// A window's pixels as the test tools save them: read from the X server and written as a PNG.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace tolvane::test {

// The top-left width x height pixels of window, after the server has drawn what was asked of it.
bool writeWindowPng(Display* display, Window window, int width, int height, const std::string& path);

} // namespace tolvane::test
