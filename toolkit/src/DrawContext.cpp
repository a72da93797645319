#include "toolkit/CDrawContext.h"
#include "toolkit/CView.h"

#include "Font.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

CDrawContext::CDrawContext(CFrame* f, std::uint32_t* p, int w, int h)
    : frame(f), pixels(p), width(p ? w : 0), height(p ? h : 0), clip(0, 0, width, height) {}

void CDrawContext::setClipRect(const CRect& rect) {
    clip = rect;
    clip.bound(CRect(0, 0, width, height));
}

void CDrawContext::resetClipRect() {
    clip = CRect(0, 0, width, height);
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color) {
    if (clip.pointInside(p)) pixels[std::size_t(p.y) * std::size_t(width) + std::size_t(p.x)] = color.pixel();
}

void CDrawContext::lineTo(const CPoint& to) {
    // Bresenham, both end points drawn.
    int x0 = penPosition.x, y0 = penPosition.y;
    const int dx = std::abs(to.x - x0), sx = x0 < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - y0), sy = y0 < to.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        drawPoint(CPoint(x0, y0), frameColor);
        if (x0 == to.x && y0 == to.y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    penPosition = to;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    moveTo(from);
    lineTo(to);
}

void CDrawContext::fillRect(const CRect& rect) {
    CRect r = rect;
    r.bound(clip);
    if (r.isEmpty()) return;
    const std::uint32_t p = fillColor.pixel();
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
        for (int x = r.left; x < r.right; ++x) row[x] = p;
    }
}

void CDrawContext::drawRect(const CRect& rect) {
    if (rect.isEmpty()) return;
    const CColor saved = fillColor;
    fillColor = frameColor;
    fillRect(CRect(rect.left, rect.top, rect.right, rect.top + 1));
    fillRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom));
    fillRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom));
    fillRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom));
    fillColor = saved;
}

int CDrawContext::getStringWidth(const char* text, CFont f) {
    if (text == nullptr) return 0;
    const int n = int(std::strlen(text));
    return n == 0 ? 0 : (n * kGlyphAdvance - 1) * fontScale(f);
}

int CDrawContext::getStringWidth(const char* text) const {
    return getStringWidth(text, font);
}

int CDrawContext::getFontHeight(CFont f) {
    return kGlyphHeight * fontScale(f);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
    if (opaque) fillRect(rect);
    if (text == nullptr || *text == 0) return;
    const int scale = fontScale(font);
    const int w = getStringWidth(text, font);
    const int h = kGlyphHeight * scale;
    int x = rect.left + (rect.width() - w) / 2;
    if (align == kLeftText) x = rect.left + 1;
    if (align == kRightText) x = rect.right - 1 - w;
    const int y = rect.top + (rect.height() - h) / 2;
    const CRect savedClip = clip;
    clip.bound(rect);
    const std::uint32_t colour = fontColor.pixel();
    for (const char* c = text; *c; ++c, x += kGlyphAdvance * scale) {
        if (x >= clip.right) break;
        if (x + kGlyphWidth * scale <= clip.left) continue;
        const std::uint8_t* rows = glyphRows(static_cast<unsigned char>(*c));
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (rows[r] & (1u << (kGlyphWidth - 1 - col)))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            const CPoint p(x + col * scale + sx, y + r * scale + sy);
                            if (clip.pointInside(p))
                                pixels[std::size_t(p.y) * std::size_t(width) + std::size_t(p.x)] = colour;
                        }
    }
    clip = savedClip;
}

long CDrawContext::getMouseButtons() const {
    return frame ? frame->getMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& point) const {
    if (frame)
        frame->getMouseLocation(point);
    else
        point = CPoint();
}

} // namespace tolvane
