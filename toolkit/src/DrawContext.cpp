/*
 * Draws points, lines, rectangles and text into a 32-bit pixel buffer handed in by the caller.
 * Callers give layout coordinates; fills and text turn them into device pixels by the scale
 * percentage and cut them to deviceClip, the device counterpart of clip. Lines are made of points,
 * and a scaled point is a one-unit fillRect. For text, layOut picks the face, the cut and the pen,
 * and drawString then blends the glyphs in pixel by pixel.
 */
#include "toolkit/CDrawContext.h"
#include "toolkit/CView.h"

#include "Font.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

// A null buffer counts as size 0 x 0, which empties the clip so that drawing has no pixel to
// reach; a scale of zero or less counts as 100.
CDrawContext::CDrawContext(CFrame* f, std::uint32_t* p, int w, int h, int scalePercent)
    : frame(f), pixels(p), width(p ? w : 0), height(p ? h : 0), scale(scalePercent > 0 ? scalePercent : 100) {
    resetClipRect();
}

void CDrawContext::setClipRect(const CRect& rect) {
    clip = rect;
    // Right and bottom are exclusive, so the last device pixel is mapped back to layout units and
    // 1 is added. Both clips must change together: unscaled points test clip, fills and text use
    // deviceClip.
    clip.bound(CRect(0, 0, scaleToLayout(width - 1, scale) + 1, scaleToLayout(height - 1, scale) + 1));
    deviceClip = toDevice(clip);
    deviceClip.bound(CRect(0, 0, width, height));
}

void CDrawContext::resetClipRect() {
    clip = CRect(0, 0, scaleToLayout(width - 1, scale) + 1, scaleToLayout(height - 1, scale) + 1);
    if (width == 0 || height == 0) clip = CRect();
    deviceClip = CRect(0, 0, width, height);
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color) {
    if (scale == 100) {
        if (clip.pointInside(p))
            pixels[std::size_t(p.y) * std::size_t(width) + std::size_t(p.x)] = color.pixel();
        return;
    }
    // fillRect reads fillColor, so the point's colour is lent to it and the caller's is put back
    // afterwards.
    const CColor saved = fillColor;
    fillColor = color;
    fillRect(CRect(p.x, p.y, p.x + 1, p.y + 1));
    fillColor = saved;
}

void CDrawContext::lineTo(const CPoint& to) {
    // Bresenham, both end points drawn.
    int x0 = penPosition.x, y0 = penPosition.y;
    // dy is kept negative so that err weighs both axes in one sum. From (0,0) to (3,1), dx = 3, dy
    // = -1 and err = 2, and the points drawn are (0,0), (1,0), (2,1) and (3,1).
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
    CRect r = toDevice(rect);
    // The loops below test nothing themselves; this bound is what keeps them inside the buffer.
    r.bound(deviceClip);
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
    // Right and bottom are exclusive, so the far edges start one unit inside: a rectangle from 0
    // to 10 has its right edge in column 9.
    fillRect(CRect(rect.left, rect.top, rect.right, rect.top + 1));
    fillRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom));
    fillRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom));
    fillRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom));
    fillColor = saved;
}

namespace {

// Width of the first `n` characters: their advances, without the spacing after the last one.
int advances(const Face& face, const char* text, std::size_t n) {
    int w = 0;
    for (std::size_t i = 0; i < n; ++i) w += glyphOf(face, static_cast<unsigned char>(text[i])).advance;
    return w;
}

} // namespace

int CDrawContext::getStringWidth(const char* text, CFont f) {
    if (text == nullptr || *text == 0) return 0;
    const Face& face = regularFace(f);
    // The advances include the gap after the last glyph, so one spacing comes off: three
    // characters of advance 6 with spacing 1 measure 17.
    return advances(face, text, std::strlen(text)) - faceSpacing(face);
}

int CDrawContext::getStringWidth(const char* text) const {
    return getStringWidth(text, font);
}

int CDrawContext::getFontHeight(CFont f) {
    return kGlyphHeight * fontScale(f);
}

namespace {

// How a text is set in its rectangle: which face, how many characters before an ellipsis, the pen.
struct TextLayout {
    const Face* face;
    std::size_t shown;
    bool cut;
    int x; // pen of the first character
    int baseline;
};

// `rect` in device pixels of `scale`; faces of the magnification times the scale.
TextLayout layOut(const char* text, const CRect& rect, CHoriTxtAlign align, CFont font, int scale = 100) {
    // A text keeps a pixel of space at each edge of its rectangle: one too wide for that is set in
    // the condensed face, and one too wide even so is cut at a character and ends in an ellipsis.
    const int room = rect.width() - 2;
    TextLayout t{&regularFace(font, scale), std::strlen(text), false, 0, 0};
    const int spacing = faceSpacing(*t.face);
    // Ink can reach into a glyph's spacing column or left of its pen: what is measured is the ink,
    // from the first glyph's left edge to the last one's right edge.
    auto lead = [&] {
        return t.shown ? std::max(0, -glyphOf(*t.face, static_cast<unsigned char>(text[0])).left) : 0;
    };
    auto extent = [&] {
        const FaceGlyph* last = t.cut     ? &glyphOf(*t.face, kEllipsis)
                                : t.shown ? &glyphOf(*t.face, static_cast<unsigned char>(text[t.shown - 1]))
                                          : nullptr;
        if (last == nullptr) return 0;
        // The distance to the last glyph's pen. An uncut text takes its last advance off again
        // because the maximum below counts that glyph; the ellipsis of a cut text is not part of
        // the sum in the first place.
        const int before = advances(*t.face, text, t.shown) + (t.cut ? 0 : -last->advance);
        return lead() + before + std::max(last->advance - spacing, last->left + last->width);
    };
    int w = extent();
    if (w > room) {
        t.face = &condensedFace(font, scale);
        w = extent();
    }
    if (w > room) {
        // Characters go one at a time until the rest fits with the ellipsis, then spaces before it
        // go too, which is why w is measured again. With none left, the ellipsis stands alone even
        // if it is wider than the room.
        t.cut = true;
        while (t.shown > 0 && extent() > room) --t.shown;
        while (t.shown > 0 && text[t.shown - 1] == ' ') --t.shown;
        w = extent();
    }
    t.x = rect.left + (rect.width() - w) / 2;
    if (align == kLeftText) t.x = rect.left + 1;
    if (align == kRightText) t.x = rect.right - 1 - w;
    t.x += lead();
    // Capitals stand where the old 7-row cells ended, so that texts keep their vertical place.
    const int cell = faceCellHeight(*t.face);
    // A cell of 7 in a rectangle from 0 to 20 puts the baseline at (20 - 7) / 2 + 7 = 13.
    t.baseline = rect.top + (rect.height() - cell) / 2 + cell;
    return t;
}

} // namespace

int CDrawContext::getCharacterX(const char* text, std::size_t index, const CRect& rect, CHoriTxtAlign align,
                                CFont f) {
    if (text == nullptr || *text == 0)
        return align == kLeftText    ? rect.left + 1
               : align == kRightText ? rect.right - 1
                                     : rect.left + rect.width() / 2;
    const TextLayout t = layOut(text, rect, align, f);
    // An index past the characters shown gives the pen after the last of them, where a cut text
    // has its ellipsis.
    return t.x + advances(*t.face, text, std::min(index, t.shown));
}

void CDrawContext::drawString(const char* text, const CRect& layoutRect, bool opaque, CHoriTxtAlign align) {
    // Done before the text is tested, so an opaque null or empty text still fills its rectangle.
    if (opaque) fillRect(layoutRect);
    if (text == nullptr || *text == 0) return;
    const CRect rect = toDevice(layoutRect);
    const TextLayout layout = layOut(text, rect, align, font, scale);
    const Face* face = layout.face;
    const std::size_t shown = layout.shown;
    const bool cut = layout.cut;
    const int baseline = layout.baseline;
    int x = layout.x;
    CRect area = deviceClip;
    area.bound(rect);
    auto draw = [&](unsigned code) {
        const FaceGlyph& g = glyphOf(*face, code);
        const int left = x + g.left, top = baseline - g.top;
        // The pen moves on before the early return, or the glyphs after a skipped one would be
        // misplaced.
        x += g.advance;
        if (left >= area.right || left + g.width <= area.left) return;
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c) {
                const char digit = g.rows[r * g.width + c];
                if (digit == '.') continue;
                const CPoint p(left + c, top + r);
                if (!area.pointInside(p)) continue;
                const int level = digit <= '9' ? digit - '0' : digit - 'a' + 10;
                std::uint32_t& pixel = pixels[std::size_t(p.y) * std::size_t(width) + std::size_t(p.x)];
                const CColor under = CColor::fromPixel(pixel);
                auto mix = [level](std::uint8_t from, std::uint8_t to) {
                    // Adding 7 rounds to nearest: level 5 from 255 towards 0 gives (2550 + 7) / 15
                    // = 170, and level 15 gives the font colour exactly.
                    return std::uint8_t((from * (15 - level) + to * level + 7) / 15);
                };
                pixel = CColor{mix(under.red, fontColor.red), mix(under.green, fontColor.green),
                               mix(under.blue, fontColor.blue), 255}
                            .pixel();
            }
    };
    for (std::size_t i = 0; i < shown; ++i) draw(static_cast<unsigned char>(text[i]));
    if (cut) draw(kEllipsis);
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
