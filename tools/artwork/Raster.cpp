/*
 * Implements a small software canvas: colour arithmetic, a repeatable noise source and an Image
 * that stores its pixels row by row as floats. Drawing goes through set, blend or multiply, which
 * ignore points outside the image, so shapes may hang over the edges. The curved shapes share one
 * scheme: compute a signed distance from the pixel centre, negative inside, and turn 0.5 minus
 * that distance into coverage. Values may leave the 0 to 255 range while painting and are rounded
 * and clamped only in toBytes.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace artwork {

// t is not clamped here: 0 gives a, 1 gives b, and values beyond extrapolate. Blend clamps before
// calling.
Rgb mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, float k) {
    return Rgb{c.r * k, c.g * k, c.b * k};
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A zero state would stay zero for good, which is why the constructor replaces a zero seed. The
// upper half of the product is returned.
std::uint32_t Noise::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return std::uint32_t((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

float Noise::uniform() {
    // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216.
    // Converting all 32 bits could round up to 1.
    return float(next() >> 8) * (1.0f / 16777216.0f);
}

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), fill) {}

void Image::set(int x, int y, Rgb c) {
    if (inside(x, y)) pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
}

void Image::blend(int x, int y, Rgb c, float alpha) {
    if (!inside(x, y) || alpha <= 0.0f) return;
    Rgb& p = pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    // With alpha 0.25, a channel at 100 painted with 200 becomes 125.
    p = mix(p, c, clamp01(alpha));
}

void Image::multiply(int x, int y, float k) {
    if (!inside(x, y)) return;
    Rgb& p = pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    p = scale(p, k);
}

void Image::fillRect(int x0, int y0, int x1, int y1, Rgb c, float alpha) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) blend(x, y, c, alpha);
}

void Image::verticalGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
    // Dividing by one less than the row count makes the last row reach the bottom colour exactly:
    // four rows get 0, 1/3, 2/3 and 1. The minimum of 1 avoids dividing by zero for a single row.
    const int span = std::max(1, y1 - y0 - 1);
    for (int y = y0; y < y1; ++y) {
        const Rgb c = mix(top, bottom, float(y - y0) / float(span));
        for (int x = x0; x < x1; ++x) set(x, y, c);
    }
}

void Image::horizontalLine(int x0, int x1, int y, Rgb c, float alpha) {
    for (int x = x0; x < x1; ++x) blend(x, y, c, alpha);
}

void Image::verticalLine(int x, int y0, int y1, Rgb c, float alpha) {
    for (int y = y0; y < y1; ++y) blend(x, y, c, alpha);
}

// From two pixels each way upwards the four runs share no pixel, so a translucent bevel is not
// blended twice at the corners. The top-right pixel takes the topLeft colour.
void Image::bevel(int x0, int y0, int x1, int y1, Rgb topLeft, Rgb bottomRight, float alpha) {
    horizontalLine(x0, x1, y0, topLeft, alpha);
    verticalLine(x0, y0 + 1, y1 - 1, topLeft, alpha);
    horizontalLine(x0 + 1, x1, y1 - 1, bottomRight, alpha);
    verticalLine(x1 - 1, y0 + 1, y1 - 1, bottomRight, alpha);
}

void Image::paste(const Image& source, int dx, int dy) {
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) set(dx + x, dy + y, source.at(x, y));
}

// Parts of the rectangle outside this image stay black, the default fill. The corners must be
// ordered, as their differences become the new size.
Image Image::crop(int x0, int y0, int x1, int y1) const {
    Image out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (inside(x, y)) out.set(x - x0, y - y0, at(x, y));
    return out;
}

float segmentDistance(float px, float py, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    // Clamping the projection to the ends is what gives strokes round caps. For the segment (0,0)
    // to (4,0) and the point (7,4), t is 1.75 and becomes 1, leaving a distance of 5. A
    // zero-length segment keeps t = 0 and acts as a point.
    if (lengthSquared > 0.0f) t = clamp01(((px - x0) * dx + (py - y0) * dy) / lengthSquared);
    const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Shrinks the rectangle by the radius, measures to that core, then subtracts the radius again. For
// a 10 by 10 square with radius 2 the centre gives -3 - 2 = -5, and the sharp corner about 2.83 -
// 2 = 0.83, just outside. The radius must not exceed half the shorter side.
float roundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius) {
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0) - radius, hy = 0.5f * (y1 - y0) - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

void Image::disc(float cx, float cy, float radius, Rgb c, float alpha) {
    // The box is one pixel larger than the disc so that the soft edge is not cut off.
    const int x0 = int(std::floor(cx - radius - 1)), x1 = int(std::ceil(cx + radius + 1));
    const int y0 = int(std::floor(cy - radius - 1)), y1 = int(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) - radius;
            blend(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::ring(float cx, float cy, float radius, float halfWidth, Rgb c, float alpha) {
    const float outer = radius + halfWidth;
    const int x0 = int(std::floor(cx - outer - 1)), x1 = int(std::ceil(cx + outer + 1));
    const int y0 = int(std::floor(cy - outer - 1)), y1 = int(std::ceil(cy + outer + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // Distance to the circle line, less half the band: with radius 10 and half width 1, a
            // pixel centre 11 from the middle gives 0 and so half coverage.
            const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - halfWidth;
            blend(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::line(float x0, float y0, float x1, float y1, float halfWidth, Rgb c, float alpha) {
    const int left = int(std::floor(std::min(x0, x1) - halfWidth - 1));
    const int right = int(std::ceil(std::max(x0, x1) + halfWidth + 1));
    const int top = int(std::floor(std::min(y0, y1) - halfWidth - 1));
    const int bottom = int(std::ceil(std::max(y0, y1) + halfWidth + 1));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const float d = segmentDistance(float(x) + 0.5f, float(y) + 0.5f, x0, y0, x1, y1) - halfWidth;
            blend(x, y, c, alpha * clamp01(0.5f - d));
        }
}

void Image::roundedRect(float x0, float y0, float x1, float y1, float radius, Rgb c, float alpha) {
    for (int y = int(std::floor(y0)) - 1; y <= int(std::ceil(y1)); ++y)
        for (int x = int(std::floor(x0)) - 1; x <= int(std::ceil(x1)); ++x) {
            const float d = roundedRectDistance(float(x) + 0.5f, float(y) + 0.5f, x0, y0, x1, y1, radius);
            blend(x, y, c, alpha * clamp01(0.5f - d));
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
        // Tested after rounding, because channels of 254.6 also end up as 255. Lowering blue by
        // one is enough to make the pixel differ from pure white.
        if (avoidWhite && r == 255 && g == 255 && b == 255) b = 254;
        out.push_back(r);
        out.push_back(g);
        out.push_back(b);
    }
    return out;
}

} // namespace artwork
} // namespace tolvane
