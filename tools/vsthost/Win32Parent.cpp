/*
 * Opens and resizes a top-level window by its client size, pumps the calling thread's messages,
 * walks down to a nested child window and writes a window's pixels to disk. The functions share no
 * state beyond the window handle that the caller passes to them, and none of them destroys that
 * window. A screenshot goes through an in-memory bitmap into a byte vector holding the whole BMP,
 * so a failed copy returns before the output path is opened.
 */
#include "Win32Parent.h"

#include <cstdio>
#include <vector>

namespace tolvane::host {
namespace {

// BMP fields are little-endian, so the low byte goes first: 0x1234 becomes 34 12.
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

HWND openParentWindow(const char* className, const char* title, int width, int height, std::string& error) {
    RECT r{0, 0, width, height};
    // Grows the client rectangle by the frame. Left and top can turn negative, so the outer size
    // is right - left, not right.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window =
        CreateWindowA(className, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, r.right - r.left,
                      r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        error = "cannot create a window (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

bool resizeParentWindow(HWND window, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                        SWP_NOMOVE | SWP_NOZORDER) != 0;
}

void dispatchWaitingMessages() {
    MSG message;
    // PeekMessageA returns at once when nothing is waiting, and PM_REMOVE is what lets the loop
    // get there.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND deepestChildAt(HWND top, POINT& point) {
    HWND current = top;
    for (;;) {
        HWND child = ChildWindowFromPointEx(current, point, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (!child || child == current) {
            return current;
        }
        // Must run before current changes: a child at (100,50) turns (120,70) into (20,20), ready
        // for the next level.
        MapWindowPoints(current, child, &point, 1);
        current = child;
    }
}

bool writeWindowBmp(HWND window, int width, int height, const std::string& path, std::string& error) {
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as BMP files store rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    // GDI may batch the BitBlt; without the flush the pixels could be read too early.
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes, as in the DIB section: width 5 gives (15 + 3) & ~3
    // = 16.
    const unsigned stride = static_cast<unsigned>((width * 3 + 3) & ~3);
    const unsigned imageSize = stride * static_cast<unsigned>(height);
    std::vector<unsigned char> file;
    file.push_back('B');
    file.push_back('M');
    put32(file, 54 + imageSize);
    put32(file, 0);
    put32(file, 54);
    put32(file, 40);
    put32(file, static_cast<unsigned>(width));
    put32(file, static_cast<unsigned>(height));
    put16(file, 1);
    put16(file, 24);
    put32(file, 0);
    put32(file, imageSize);
    put32(file, 2835);
    put32(file, 2835);
    put32(file, 0);
    put32(file, 0);
    if (copied && bits) {
        const auto* pixels = static_cast<const unsigned char*>(bits);
        file.insert(file.end(), pixels, pixels + imageSize);
    }
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    if (!copied || !bits) {
        error = "cannot copy the window's pixels";
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace tolvane::host
