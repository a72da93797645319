// The small contract between the portable frame and one platform layer (one file per platform:
// PlatformX11.cpp, PlatformWin32.cpp, PlatformHeadless.cpp). Nothing here names a platform type.
#pragma once

#include "toolkit/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvane {

class CFrame;

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    virtual bool isHeadless() const { return false; }
    // Shows `area` of the frame's buffer (width x height, 0x00RRGGBB).
    virtual void present(const std::uint32_t* pixels, int width, int height, const CRect& area) = 0;
    // Delivers pending events to the frame. In a modal loop (`modal`) it may wait a few
    // milliseconds for input so that the loop does not spin. False when no more input can come
    // (the window is gone, or a headless script ran out).
    virtual bool pump(bool modal) = 0;
    virtual long mouseButtons() const = 0;
    virtual CPoint mouseLocation() const = 0;
    // The frame is about to deliver a press; the platform answers the event's own button state
    // until the next pump, so that a click released before we look still counts.
    virtual void beginPress(const CPoint&, long) {}
    // Asks for the keyboard focus, so that typed keys reach an edited text field, and gives it
    // back to whoever had it when the field is done.
    virtual void takeKeyboardFocus() {}
    virtual void releaseKeyboardFocus() {}
};

// The native layer for `systemWindow` (the host's parent window); falls back to a headless one
// when the window is null or the platform cannot open it.
std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow, const CRect& size);
std::unique_ptr<PlatformWindow> createHeadlessWindow(CFrame& frame);

// Bitmaps from the platform's own resources (Windows: the plug-in module's BITMAP resources).
// Answers a packed DIB (BITMAPINFOHEADER, optional palette, pixels) or null.
const unsigned char* platformBitmapResource(int id, std::size_t& size);

} // namespace tolvane
