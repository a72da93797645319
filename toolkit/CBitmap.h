// Reference-counted objects and bitmaps. A bitmap is a 32-bit pixel image (0x00RRGGBB), loaded by
// resource number from the table linked into the program (Linux, headless) or from the plug-in
// DLL's own BITMAP resources (Windows).
#pragma once

#include "toolkit/Geometry.h"

#include <cstdint>
#include <vector>

namespace tolvane {

class CDrawContext;

// The creator holds the first reference; every further holder calls remember() and later
// forget(). The object deletes itself when the last reference goes.
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    virtual ~CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    void remember() { ++references; }
    void forget() {
        if (--references <= 0) delete this;
    }
    int getNbReference() const { return references; }

private:
    int references = 1;
};

class CBitmap : public CReferenceCounter {
public:
    // Loads resource `resourceId`. When no such bitmap exists the result is 0 x 0 and draws
    // nothing (isLoaded() is false).
    explicit CBitmap(int resourceId);
    // A blank bitmap filled with `fill`, for drawing by hand and for tests.
    CBitmap(int width, int height, CColor fill = kWhiteCColor);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getResourceId() const { return resourceId; }
    bool isLoaded() const { return width > 0 && height > 0; }

    // Copies the part of the bitmap starting at `offset` into `dest` (clipped to both).
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    // As draw, leaving out pixels of the transparent colour (white unless changed).
    void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));

    void setTransparentColor(const CColor& color) { transparentColor = color; }
    CColor getTransparentColor() const { return transparentColor; }

    std::uint32_t pixelAt(int x, int y) const;
    void setPixel(int x, int y, CColor color);
    const std::uint32_t* getPixels() const { return pixels.data(); }

    // Number of bitmap resources known to this program (table entries), for diagnostics.
    static int resourceCount();

private:
    void blit(CDrawContext* context, const CRect& dest, const CPoint& offset, bool transparent);

    int resourceId = -1;
    int width = 0;
    int height = 0;
    CColor transparentColor = kWhiteCColor;
    std::vector<std::uint32_t> pixels;
};

} // namespace tolvane
