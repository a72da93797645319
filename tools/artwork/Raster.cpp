/*
 * Draws shapes into a float RGB buffer and turns the result into bytes. Integer rectangles go
 * through device() and fillBox, which give them hard edges on whole device pixels. The curved and
 * slanted shapes instead walk a slightly enlarged bounding box, measure each pixel centre's signed
 * distance to the edge and blend by the coverage that follows. Colours are not limited while
 * drawing; rounding and clamping wait until toBytes. Later calls paint over earlier ones, so the
 * order of drawing matters.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace artwork {

Rgb mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, float k) {
    return Rgb{c.r * k, c.g * k, c.b * k};
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The state must not be zero, or every result would be zero; the constructor replaces a zero seed
// for that reason.
std::uint32_t Noise::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return std::uint32_t((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

float Noise::uniform() {
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is
    // not reached.
    return float(next() >> 8) * (1.0f / 16777216.0f);
}

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), layoutWidth_(width), layoutHeight_(height),
      pixels_(std::size_t(width) * std::size_t(height), fill) {}

Image::Image(int width, int height, Rgb fill, float scale)
    : layoutWidth_(width), layoutHeight_(height), scale_(scale) {
    // device() reads scale_, so the sizes can only be worked out once the initialiser list has set
    // it.
    width_ = device(width);
    height_ = device(height);
    pixels_.assign(std::size_t(width_) * std::size_t(height_), fill);
}

int Image::device(int v) const {
    // At scale 1.5 the positions 0, 1, 2, 3 become 0, 2, 3, 5, so layout pixels are in turn two
    // and one device pixels wide. Floor keeps the same rule for negative positions.
    return int(std::floor(float(v) * scale_ + 0.5f));
}

void Image::setDevice(int x, int y, Rgb c) {
    if (inside(x, y)) pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
}

void Image::blendDevice(int x, int y, Rgb c, float alpha) {
    if (!inside(x, y) || alpha <= 0.0f) return;
    Rgb& p = pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    p = mix(p, c, clamp01(alpha));
}

void Image::fillBox(int x0, int y0, int x1, int y1, Rgb c, float alpha, bool opaque) {
    // Both edges are rounded as positions, not as a start plus a length, so a fill ending at x and
    // one starting at x share no pixel and leave no gap. Clipping comes after the rounding and
    // does not shift the edges.
    const int left = std::max(0, device(x0)), right = std::min(width_, device(x1));
    const int top = std::max(0, device(y0)), bottom = std::min(height_, device(y1));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (opaque)
                setDevice(x, y, c);
            else
                blendDevice(x, y, c, alpha);
        }
}

void Image::set(int x, int y, Rgb c) {
    fillBox(x, y, x + 1, y + 1, c, 1.0f, true);
}

void Image::blend(int x, int y, Rgb c, float alpha) {
    fillBox(x, y, x + 1, y + 1, c, alpha, false);
}

void Image::fillRect(int x0, int y0, int x1, int y1, Rgb c, float alpha) {
    fillBox(x0, y0, x1, y1, c, alpha, false);
}

void Image::verticalGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
    // Counting steps rather than rows lets the last row reach `bottom` exactly: five rows get 0,
    // 0.25, 0.5, 0.75 and 1. A single row would divide by zero without the minimum, and takes
    // `top`.
    const int span = std::max(1, y1 - y0 - 1);
    for (int y = y0; y < y1; ++y) {
        const Rgb c = mix(top, bottom, float(y - y0) / float(span));
        for (int x = x0; x < x1; ++x) set(x, y, c);
    }
}

void Image::horizontalLine(int x0, int x1, int y, Rgb c, float alpha) {
    fillRect(x0, y, x1, y + 1, c, alpha);
}

void Image::verticalLine(int x, int y0, int y1, Rgb c, float alpha) {
    fillRect(x, y0, x + 1, y1, c, alpha);
}

void Image::bevel(int x0, int y0, int x1, int y1, Rgb topLeft, Rgb bottomRight, float alpha) {
    horizontalLine(x0, x1, y0, topLeft, alpha);
    verticalLine(x0, y0 + 1, y1 - 1, topLeft, alpha);
    horizontalLine(x0 + 1, x1, y1 - 1, bottomRight, alpha);
    verticalLine(x1 - 1, y0 + 1, y1 - 1, bottomRight, alpha);
}

void Image::paste(const Image& source, int dx, int dy) {
    // Pixels are copied one for one without resampling, so the source should have been drawn at
    // this image's scale. What falls outside is dropped.
    const int ox = device(dx), oy = device(dy);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) setDevice(ox + x, oy + y, source.at(x, y));
}

Image Image::crop(int x0, int y0, int x1, int y1) const {
    // The size depends on the length alone: at scale 1.5 the crop from 1 to 2 is two pixels wide,
    // although those positions are one pixel apart. Parts outside this image stay black.
    Image out(x1 - x0, y1 - y0, Rgb{}, scale_);
    const int ox = device(x0), oy = device(y0);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (inside(ox + x, oy + y)) out.setDevice(x, y, at(ox + x, oy + y));
    return out;
}

float segmentDistance(float px, float py, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    // Clamping the projection to the ends makes strokes round-capped: from (0, 0) to (10, 0), the
    // point (13, 4) gives t = 1 and distance 5. A segment of no length keeps t = 0 and acts as a
    // point.
    if (lengthSquared > 0.0f) t = clamp01(((px - x0) * dx + (py - y0) * dy) / lengthSquared);
    const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

float roundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius) {
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    // The box is shrunk by the radius, measured against, and grown again by subtracting the radius
    // at the end. The radius must therefore not exceed half the shorter side. For a 10 x 10 box
    // with radius 2, the centre gives -5 and a point 2 to the right of the edge gives 2.
    const float hx = 0.5f * (x1 - x0) - radius, hy = 0.5f * (y1 - y0) - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

void Image::disc(float cx, float cy, float radius, Rgb c, float alpha) {
    const float s = scale_;
    const int x0 = int(std::floor((cx - radius - 1) * s)), x1 = int(std::ceil((cx + radius + 1) * s));
    const int y0 = int(std::floor((cy - radius - 1) * s)), y1 = int(std::ceil((cy + radius + 1) * s));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = (float(x) + 0.5f) / s - cx, dy = (float(y) + 0.5f) / s - cy;
            const float d = (std::sqrt(dx * dx + dy * dy) - radius) * s;
            // With d in device pixels, a centre on the edge gets half coverage, one half a pixel
            // inside gets all and one half a pixel outside none. The disc's margin of one layout
            // unit leaves room for this ramp at scales of 1 and up.
            blendDevice(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::ring(float cx, float cy, float radius, float halfWidth, Rgb c, float alpha) {
    const float outer = radius + halfWidth, s = scale_;
    const int x0 = int(std::floor((cx - outer - 1) * s)), x1 = int(std::ceil((cx + outer + 1) * s));
    const int y0 = int(std::floor((cy - outer - 1) * s)), y1 = int(std::ceil((cy + outer + 1) * s));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = (float(x) + 0.5f) / s - cx, dy = (float(y) + 0.5f) / s - cy;
            // Taking the absolute value folds the inner and outer edges into one: radius 10 with
            // half-width 1 covers 9 to 11.
            const float d = (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - halfWidth) * s;
            blendDevice(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::line(float x0, float y0, float x1, float y1, float halfWidth, Rgb c, float alpha) {
    const float s = scale_;
    const int left = int(std::floor((std::min(x0, x1) - halfWidth - 1) * s));
    const int right = int(std::ceil((std::max(x0, x1) + halfWidth + 1) * s));
    const int top = int(std::floor((std::min(y0, y1) - halfWidth - 1) * s));
    const int bottom = int(std::ceil((std::max(y0, y1) + halfWidth + 1) * s));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const float d =
                (segmentDistance((float(x) + 0.5f) / s, (float(y) + 0.5f) / s, x0, y0, x1, y1) - halfWidth) *
                s;
            blendDevice(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::roundedRect(float x0, float y0, float x1, float y1, float radius, Rgb c, float alpha) {
    const float s = scale_;
    for (int y = int(std::floor(y0 * s)) - 1; y <= int(std::ceil(y1 * s)); ++y)
        for (int x = int(std::floor(x0 * s)) - 1; x <= int(std::ceil(x1 * s)); ++x) {
            const float d =
                roundedRectDistance((float(x) + 0.5f) / s, (float(y) + 0.5f) / s, x0, y0, x1, y1, radius) * s;
            blendDevice(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::triangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgb c, float alpha) {
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    // Orientation, so that every edge's outward normal points away from the third corner.
    const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    // Corners on one line enclose nothing, and two equal corners would make an edge length of
    // zero, the divisor below.
    if (area == 0.0f) return;
    const float sign = area > 0.0f ? 1.0f : -1.0f, s = scale_;
    const int left = int(std::floor(std::min({x0, x1, x2}) * s)) - 1;
    const int right = int(std::ceil(std::max({x0, x1, x2}) * s)) + 1;
    const int top = int(std::floor(std::min({y0, y1, y2}) * s)) - 1;
    const int bottom = int(std::ceil(std::max({y0, y1, y2}) * s)) + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const float px = (float(x) + 0.5f) / s, py = (float(y) + 0.5f) / s;
            // Largest signed distance to the three edge lines: exact inside and along the edges.
            float d = -1e9f;
            for (int e = 0; e < 3; ++e) {
                const float ax = xs[e], ay = ys[e], bx = xs[(e + 1) % 3], by = ys[(e + 1) % 3];
                const float ex = bx - ax, ey = by - ay, length = std::sqrt(ex * ex + ey * ey);
                // For (0, 0), (10, 0), (0, 10) the point (2, 3) is 3, about 3.5 and 2 inside the
                // three edges, so the largest value, -2, belongs to the nearest edge.
                d = std::max(d, sign * ((px - ax) * ey - (py - ay) * ex) / length);
            }
            blendDevice(x, y, c, alpha * clamp01(0.5f - d * s));
        }
}

std::vector<std::uint8_t> Image::toBytes(bool avoidWhite) const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 3);
    auto channel = [](float v) {
        const long q = std::lround(v);
        return std::uint8_t(q < 0 ? 0 : (q > 255 ? 255 : q));
    };
    for (const Rgb& p : pixels_) {
        std::uint8_t r = channel(p.r), g = channel(p.g), b = channel(p.b);
        // Tested after rounding, so that near-white such as 254.6 in all channels is caught too;
        // one step less blue is enough to tell it from pure white.
        if (avoidWhite && r == 255 && g == 255 && b == 255) b = 254;
        out.push_back(r);
        out.push_back(g);
        out.push_back(b);
    }
    return out;
}

} // namespace artwork
} // namespace tolvane
