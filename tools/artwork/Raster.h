#pragma once
// Floating-point RGB canvas with the few anti-aliased primitives the artwork needs.
// Coverage comes from signed distances at pixel centres (x + 0.5, y + 0.5), which
// gives clean one-pixel edge ramps without supersampling.
//
// An image has a scale: the number of its pixels to one unit of the 1x layout. Every primitive
// takes layout coordinates and draws at the image's own resolution (edges stay one device pixel
// soft at every scale); at scale 1 the two coincide and nothing is computed differently.

#include <cstdint>
#include <vector>

namespace tolvane {
namespace artwork {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

constexpr Rgb rgb(int r, int g, int b) {
    return Rgb{float(r), float(g), float(b)};
}
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb c, float k);

// Fixed-seed generator (xorshift64*), so the textures are the same on every machine.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint32_t next();
    float uniform(); // [0, 1)
    float signedUniform() { return 2.0f * uniform() - 1.0f; }

private:
    std::uint64_t state_;
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = {});
    // `width` x `height` layout units at `scale` device pixels each.
    Image(int width, int height, Rgb fill, float scale);

    // Device pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    float scale() const { return scale_; }
    int layoutWidth() const { return layoutWidth_; }
    int layoutHeight() const { return layoutHeight_; }
    // Device pixel of a layout position, rounding halves up; a length of `v` units is device(v) pixels.
    int device(int v) const;
    Rgb at(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Device pixels.
    void setDevice(int x, int y, Rgb c);
    void blendDevice(int x, int y, Rgb c, float alpha); // ignores points outside

    // Layout pixels (the device pixels whose centres they hold).
    void set(int x, int y, Rgb c);
    void blend(int x, int y, Rgb c, float alpha); // ignores points outside

    // Calls f(deviceX, deviceY, u, v) for every device pixel of the layout rectangle
    // [x0, x1) x [y0, y1), row by row; (u, v) is the pixel's centre in layout units. Distances in
    // layout units times scale() are device pixels, for edge coverage.
    template <typename F> void forEachPixel(int x0, int y0, int x1, int y1, F f) {
        const int dx0 = device(x0), dx1 = device(x1), dy0 = device(y0), dy1 = device(y1);
        for (int y = dy0; y < dy1; ++y)
            for (int x = dx0; x < dx1; ++x) f(x, y, (float(x) + 0.5f) / scale_, (float(y) + 0.5f) / scale_);
    }

    // Integer rectangles are half-open: [x0, x1) x [y0, y1).
    void fillRect(int x0, int y0, int x1, int y1, Rgb c, float alpha = 1.0f);
    void verticalGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom);
    void horizontalLine(int x0, int x1, int y, Rgb c, float alpha = 1.0f);
    void verticalLine(int x, int y0, int y1, Rgb c, float alpha = 1.0f);
    // One-pixel outline: top and left in `topLeft`, bottom and right in `bottomRight`.
    void bevel(int x0, int y0, int x1, int y1, Rgb topLeft, Rgb bottomRight, float alpha = 1.0f);

    void paste(const Image& source, int dx, int dy); // at layout position (dx, dy)
    // The layout rectangle from (x0, y0), device(x1 - x0) x device(y1 - y0) pixels from device(x0),
    // device(y0).
    Image crop(int x0, int y0, int x1, int y1) const;

    // Anti-aliased shapes in continuous coordinates.
    void disc(float cx, float cy, float radius, Rgb c, float alpha = 1.0f);
    void ring(float cx, float cy, float radius, float halfWidth, Rgb c, float alpha = 1.0f);
    void line(float x0, float y0, float x1, float y1, float halfWidth, Rgb c, float alpha = 1.0f);
    void roundedRect(float x0, float y0, float x1, float y1, float radius, Rgb c, float alpha = 1.0f);
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgb c, float alpha = 1.0f);

    // 8-bit channels, rounded and clamped; pure white is reserved for transparency where asked.
    std::vector<std::uint8_t> toBytes(bool avoidWhite) const;

private:
    // The device pixels whose centres lie in the layout rectangle [x0, x1) x [y0, y1), i.e.
    // [device(x0), device(x1)) x [device(y0), device(y1)): neighbouring fills tile without seams.
    void fillBox(int x0, int y0, int x1, int y1, Rgb c, float alpha, bool opaque);

    int width_ = 0;
    int height_ = 0;
    int layoutWidth_ = 0;
    int layoutHeight_ = 0;
    float scale_ = 1.0f;
    std::vector<Rgb> pixels_;
};

float clamp01(float v);
float roundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius);
float segmentDistance(float px, float py, float x0, float y0, float x1, float y1);

} // namespace artwork
} // namespace tolvane
