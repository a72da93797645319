// Points, rectangles and colours of the toolkit. Coordinates are window pixels, origin top left;
// a rectangle covers left <= x < right, top <= y < bottom.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tolvane {

struct CPoint {
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    // Changes the point in place and returns it, so calls can be chained; copy the point first
    // where the old position is still needed.
    CPoint& offset(int dx, int dy) {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const CPoint& o) const { return !(*this == o); }
};

// Nothing forces left <= right or top <= bottom, so width() and height() can be negative. The
// default rectangle is empty.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(const CPoint& origin, int width, int height)
        : left(origin.x), top(origin.y), right(origin.x + width), bottom(origin.y + height) {}

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr int getWidth() const { return width(); }
    constexpr int getHeight() const { return height(); }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // The right and bottom edges are outside: CRect(0, 0, 10, 10) holds (9, 9) but not (10, 10).
    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // The comparisons are strict, so rectangles that only share an edge do not overlap: for 0..10
    // and 10..20 the test 10 < 10 fails.
    constexpr bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    CRect& offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Shifts by the distance to the new corner, which keeps the size: (10, 20, 30, 50) moved to
    // (0, 5) shifts by (-10, -15) and becomes (0, 5, 20, 35).
    CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
    // Each side moves by the given amount, so the width shrinks by 2 * dx; negative values grow
    // the rectangle. There is no clamp: a width of 6 inset by 4 becomes -2, which isEmpty()
    // reports.
    CRect& inset(int dx, int dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Clips this rectangle to o; an empty result keeps right <= left or bottom <= top.
    CRect& bound(const CRect& o) {
        // Without a common area the edges cross: 0..10 clipped to 20..30 gives left 20 and right
        // 10. Test isEmpty() before using the width or height of the result.
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
        return *this;
    }
    // Smallest rectangle holding both; an empty rectangle adds nothing.
    CRect& unite(const CRect& o) {
        // Both empty cases must come before the min and max steps. Otherwise a default rectangle
        // at the origin would stretch the result: uniting it with (50, 50, 60, 60) would give (0,
        // 0, 60, 60).
        if (o.isEmpty()) return *this;
        if (isEmpty()) return *this = o;
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }
    constexpr CPoint topLeft() const { return CPoint(left, top); }
    constexpr bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    constexpr bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const CColor& o) const { return !(*this == o); }
    // Pixel of the frame buffer: 0x00RRGGBB.
    constexpr std::uint32_t pixel() const {
        // Alpha is dropped, so colours that differ only in alpha give the same pixel:
        // kTransparentCColor and kWhiteCColor both become 0x00FFFFFF, though operator== tells them
        // apart.
        return (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | std::uint32_t(blue);
    }
    static constexpr CColor fromPixel(std::uint32_t p) {
        // Each cast keeps the low 8 bits of its shifted value. The pixel carries no alpha, so the
        // colour comes back opaque.
        return CColor{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
    }
};

constexpr CColor kTransparentCColor{255, 255, 255, 0};
constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};
constexpr CColor kGreenCColor{0, 255, 0, 255};
constexpr CColor kBlueCColor{0, 0, 255, 255};
constexpr CColor kYellowCColor{255, 255, 0, 255};
constexpr CColor kCyanCColor{0, 255, 255, 255};
constexpr CColor kMagentaCColor{255, 0, 255, 255};

} // namespace tolvane
