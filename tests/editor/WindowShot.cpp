/*
 * Copies a window's pixels from the X server into an Image, one 0x00RRGGBB value per pixel in row
 * order, and hands that to writePng. A failed read returns false before any file is written.
 */
#include "WindowShot.h"

#include "Png.h"

#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>

namespace tolvane::test {

bool writeWindowPng(Display* display, Window window, int width, int height, const std::string& path) {
    XSync(display, False);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    Image shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Moves the bits under a mask down to bit 0: with a red mask of 0xFF0000 the shift is
            // 16, so pixel 0x123456 yields red 0x12.
            const auto channel = [p](unsigned long mask) {
                return static_cast<std::uint32_t>((p & mask) >> __builtin_ctzl(mask)) & 0xFF;
            };
            shot.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] =
                channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
        }
    }
    XDestroyImage(image);
    return writePng(path, shot);
}

} // namespace tolvane::test
