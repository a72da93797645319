/*
 * Makes the shifted paths' delays wander smoothly: on every rotation three oscillators of
 * different speeds advance one step, and five weighted mixes of them are written into the voices'
 * shifters. A rate change alters only the speeds and leaves the motion where it was.
 */
#include "RandomDelay.h"

#include <cmath>

namespace tolvane {

namespace {

constexpr float kScale = 1.0f / 32768.0f; // 2^-15

// Coupled-form oscillator whose gain G * 2^-15 pulls the amplitude towards 2^15 / sqrt(2).
inline void oscillate(float& x, float& y, float e) {
    // The gain is about 1.87 at the starting point x = 8192, y = 0 and falls to 1 at radius 23170,
    // so small swings grow and large ones shrink.
    const float g = 2.0f * (32767.0f - (x * x + y * y) * kScale);
    x = (x + e * y) * g * kScale;
    y = g * (y - e * x) * kScale;
}

} // namespace

void RandomDelay::init(float sampleRate) {
    setRate(sampleRate);
    reset();
}

void RandomDelay::setRate(float sampleRate) {
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0f)) return;
    const float t = 1.0f / sampleRate;
    // Equals 1000 / sampleRate: at 48000 Hz about 0.0208, so phase gains 1 in 48 samples.
    step = t * 32000.0f * 0.03125f;
    const float f = t * 22050000.0f * 3.44f;
    e1 = 0.05f * f * kScale;
    e2 = 0.0889f * f * kScale;
    e3 = 0.179f * f * kScale;
}

void RandomDelay::reset() {
    // An oscillator at x = y = 0 would stay there for ever, hence the nonzero start.
    x1 = x2 = x3 = 8192.0f;
    y1 = y2 = y3 = 0.0f;
    // Makes the first update() rotate at once instead of a millisecond later.
    phase = 1.0f;
}

void RandomDelay::rotate(Voice* voices) {
    oscillate(x1, y1, e1);
    oscillate(x2, y2, e2);
    oscillate(x3, y3, e3);

    const float m0 = (10471.0f * x1 + 5485.0f * x2 + 1828.0f * x3) * kScale;
    const float m1 = (-7828.0f * x1 + 6765.0f * x2 + 2125.0f * x3) * kScale;
    const float m2 = (8932.0f * x1 + 5215.0f * x2 - 2419.0f * x3) * kScale;
    const float m3 = (-11328.0f * x1 + 1865.0f * x2 - 3639.0f * x3) * kScale;
    const float m4 = (6545.0f * x1 + 8276.0f * x2 - 3111.0f * x3) * kScale;

    // Primaries and the dual voice follow their voice's depth; the doubles always drift at full depth.
    voices[1].primary.delay = (15360.0f + m0) * voices[1].randomDepth * 0.0625f;
    // Shares m0 with voice 1 but subtracts it, so one delay shortens while the other lengthens; m1
    // to m3 are paired likewise.
    voices[3].primary.delay = (13549.0f - m0) * voices[3].randomDepth * 0.0625f;
    voices[1].secondary.delay = (12934.0f + m1) * 1.0f * 0.0625f;
    voices[4].secondary.delay = (13123.0f - m1) * 1.0f * 0.0625f;
    voices[2].primary.delay = (16731.0f + m2) * voices[2].randomDepth * 0.0625f;
    voices[3].secondary.delay = (11977.0f - m2) * 1.0f * 0.0625f;
    voices[2].secondary.delay = (12465.0f + m3) * 1.0f * 0.0625f;
    voices[4].primary.delay = (12345.0f - m3) * voices[4].randomDepth * 0.0625f;
    voices[0].secondary.delay = (14111.0f + m4) * voices[0].randomDepth * 0.0625f;
    for (int v = 0; v < 5; ++v) {
        // Slot 0's primary received no new delay above, so it has nothing to invalidate.
        if (v > 0) voices[v].primary.invalidate();
        voices[v].secondary.invalidate();
    }
}

} // namespace tolvane
