// Drawing into the frame's pixel buffer, and the live mouse and modifier state.
#pragma once

#include "toolkit/Geometry.h"

#include <cstddef>
#include <cstdint>

namespace tolvane {

class CFrame;

// Built-in fonts, anti-aliased and compiled in. The small sizes share one face, 6 pixels a character
// with capitals 8 high; big and very big are the same design at twice and three times the size.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig = 1,
    kNormalFontBig = 2,
    kNormalFont = 3,
    kNormalFontSmall = 4,
    kNormalFontSmaller = 5,
    kNormalFontVerySmall = 6,
    kSymbolFont = 7,
    kNumStandardFonts = 8
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// Bits answered by getMouseButtons.
enum CButton : long {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
    kApple = 64,
    // Set on the press that completes a double click (platform convention).
    kDoubleClick = 256
};

// A position in layout pixels at `scalePercent`, in device pixels (halves rounded up).
constexpr int scaleToDevice(int v, int scalePercent) {
    const long long scaled = static_cast<long long>(v) * scalePercent + 50;
    return static_cast<int>(scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100));
}
// The layout pixel that holds device pixel `v`.
constexpr int scaleToLayout(int v, int scalePercent) {
    const long long scaled = static_cast<long long>(v) * 100;
    return static_cast<int>(scaled >= 0 ? scaled / scalePercent
                                        : -((-scaled + scalePercent - 1) / scalePercent));
}

class CDrawContext {
public:
    // Draws into `pixels` (width x height device pixels, rows top first, 0x00RRGGBB); `frame`
    // answers the mouse state and may be null. Every coordinate the context takes is in layout
    // pixels, `scalePercent` device pixels to a hundred of them; at 100 the two are one.
    CDrawContext(CFrame* frame, std::uint32_t* pixels, int width, int height, int scalePercent = 100);

    CFrame* getFrame() const { return frame; }
    // The buffer, in device pixels.
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    std::uint32_t* getPixels() const { return pixels; }
    int getScale() const { return scale; }
    int toDevice(int v) const { return scaleToDevice(v, scale); }
    CRect toDevice(const CRect& r) const {
        return CRect(toDevice(r.left), toDevice(r.top), toDevice(r.right), toDevice(r.bottom));
    }
    // The clip rectangle in device pixels.
    CRect getDeviceClip() const { return deviceClip; }

    void setFrameColor(const CColor& color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFontColor(const CColor& color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    void setFont(CFont newFont) { font = newFont; }
    CFont getFont() const { return font; }

    // Every drawing operation stays inside the clip rectangle (the whole buffer by default), in
    // layout pixels.
    void setClipRect(const CRect& clip);
    CRect getClipRect() const { return clip; }
    void resetClipRect();

    void moveTo(const CPoint& point) { penPosition = point; }
    // One-pixel line in the frame colour from the pen position to `point`, both ends included.
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& from, const CPoint& to);
    // One-pixel outline in the frame colour along the inside of `rect`.
    void drawRect(const CRect& rect);
    void fillRect(const CRect& rect);
    void drawPoint(const CPoint& point, const CColor& color);

    // Text in the current font and font colour, centred vertically in `rect`, aligned
    // horizontally as asked, clipped to `rect`, a pixel clear of its left and right edges: a text
    // too wide for that is drawn condensed, then cut with an ellipsis. `opaque` fills `rect` with
    // the fill colour first.
    void drawString(const char* text, const CRect& rect, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);
    int getStringWidth(const char* text) const;
    static int getStringWidth(const char* text, CFont font);
    // Where drawString puts the pen before character `index` of `text` (the text's length: after
    // the last one), the fitting of a long text included.
    static int getCharacterX(const char* text, std::size_t index, const CRect& rect, CHoriTxtAlign align,
                             CFont font);
    static int getFontHeight(CFont font);

    // Bits kLButton, kMButton, kRButton, kShift, kControl, kAlt of the live state.
    long getMouseButtons() const;
    // The pointer in window coordinates.
    void getMouseLocation(CPoint& point) const;

private:
    CFrame* frame;
    std::uint32_t* pixels;
    int width;
    int height;
    int scale;
    CRect clip;
    CRect deviceClip;
    CPoint penPosition;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kBlackCColor;
    CFont font = kSystemFont;
};

} // namespace tolvane
