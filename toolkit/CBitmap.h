// Reference-counted objects and bitmaps. A bitmap is a 32-bit pixel image (0x00RRGGBB), loaded by
// resource number from the table linked into the program (Linux, headless) or from the plug-in
// DLL's own BITMAP resources (Windows). A resource is decoded once for the whole module: every
// CBitmap of one resource and scale shares its pixels, from any thread, and the module keeps those
// of the scale decoded last after their bitmaps are gone (other scales go with their last bitmap).
#pragma once

#include "toolkit/CDrawContext.h"
#include "toolkit/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The three sizes the editors' artwork is drawn at, in percent of the 1x layout.
enum class ScalePercent : int { k100 = 100, k150 = 150, k200 = 200 };

class CBitmap : public CReferenceCounter {
public:
    // Loads resource `resourceId`. When no such bitmap exists the result is 0 x 0 and draws
    // nothing (isLoaded() is false).
    explicit CBitmap(int resourceId);
    // Resource `resourceId` as drawn at `scale`; 0 x 0 when the program has no such set.
    CBitmap(int resourceId, ScalePercent scale);
    // A blank bitmap filled with `fill`, for drawing by hand and for tests.
    CBitmap(int width, int height, CColor fill = kWhiteCColor);

    // Layout pixels: the size the bitmap covers, at every scale.
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Its own pixels, `getScale()` percent of the layout size.
    int getDeviceWidth() const { return deviceWidth; }
    int getDeviceHeight() const { return deviceHeight; }
    int getScale() const { return percent; }
    int getResourceId() const { return resourceId; }
    bool isLoaded() const { return width > 0 && height > 0; }

    // Copies the part of the bitmap starting at `offset` into `dest` (clipped to both), both in layout
    // pixels; a bitmap of another scale than the context's is sampled at the nearest pixel.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    // As draw, leaving out pixels of the transparent colour (white unless changed).
    void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));

    void setTransparentColor(const CColor& color) { transparentColor = color; }
    CColor getTransparentColor() const { return transparentColor; }

    // Device pixels.
    std::uint32_t pixelAt(int x, int y) const;
    // Gives this bitmap pixels of its own first when they are shared.
    void setPixel(int x, int y, CColor color);
    const std::uint32_t* getPixels() const { return pixels ? pixels->data() : nullptr; }

    // Number of bitmap resources known to this program (table entries), for diagnostics.
    static int resourceCount();
    // Bytes of resource pixels decoded and alive now, over the whole module (each shared set once).
    static std::size_t decodedBytes();
    // Lets go of the pixels the module keeps; those of live bitmaps stay until their last one goes.
    static void releaseKeptResources();

private:
    void blit(CDrawContext* context, const CRect& dest, const CPoint& offset, bool transparent);
    void setSizes(int devicePixelsWide, int devicePixelsHigh, int scalePercent);

    int resourceId = -1;
    int width = 0;
    int height = 0;
    int deviceWidth = 0;
    int deviceHeight = 0;
    int percent = 100;
    CColor transparentColor = kWhiteCColor;
    std::shared_ptr<std::vector<std::uint32_t>> pixels;
    bool shared = false; // pixels of a resource, seen by every bitmap of it: never written
};

} // namespace tolvane
