// A window's pixels, its child windows' included, as a 24-bit BMP file: the screenshots of our Windows
// hosts.
#pragma once

#include <windows.h>

#include <string>

namespace tolvane::host {

// The top-left width x height pixels of the window's client area; false with the reason.
bool writeWindowBmp(HWND window, int width, int height, const std::string& path, std::string& error);

} // namespace tolvane::host
