// Two-grain pitch-synchronous shifter reading the bank's shared 4096-sample input ring.
#pragma once

#include <cmath>

namespace tolvane {

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;

// Brings a ring position into 0 <= v < 4096. Values from absurd periods, delays or controls
// (non-finite, far outside the ring) must not spin or index out of bounds.
inline double wrapRingSlow(double v)
{
    if (!(std::fabs(v) < 1.0e15))
        return 0.0;
    if (v < -4.0 * kRingSize || v >= 5.0 * kRingSize)
        v = std::fmod(v, static_cast<double>(kRingSize));
    while (v < 0.0)
        v += kRingSize;
    while (v >= kRingSize)
        v -= kRingSize;
    return v;
}

inline double wrapRing(double v)
{
    if (v >= 0.0 && v < kRingSize)
        return v;
    if (v < 0.0 && v >= -kRingSize) {
        v += kRingSize;
        return v < kRingSize ? v : 0.0;
    }
    if (v >= kRingSize && v < 2.0 * kRingSize)
        return v - kRingSize;
    return wrapRingSlow(v);
}

class PitchShifter {
public:
    static constexpr float kEnvelopeLimit = 0.999969482421875f; // 1 - 2^-15
    static constexpr double kHalfRing = 2048.0;

    void reset()
    {
        fadeStep = 1.0f / 128.0f;
        outputPeriod = 128.0f;
        delay = 0.0f;
        analysisMark = 0.0;
        synthesisMark = 0.0;
        nextSlot = false;
        envelopeA = stepA = 0.0f;
        envelopeB = stepB = 0.0f;
        positionA = positionB = 0.0;
    }

    void updateActive() { active = gainRight != 0.0f || gainLeft != 0.0f; }

    // One output sample before gains; w is the ring index just past the newest sample.
    float process(const float* ring, int w, float inputPeriod, float formantRatio)
    {
        if (!active)
            return 0.0f;
        const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(inputPeriod));
        return step(ring, w, lag, inputPeriod, formantRatio);
    }

    // process with wrap(w - 1.5 P) already computed: the bank shares it between its nine paths.
    float step(const float* ring, int w, double lag, float inputPeriod, float formantRatio)
    {
        const double markLag = wrapRing(analysisMark + static_cast<double>(delay));
        if (wrapRing(lag - markLag) < kHalfRing)
            analysisMark = wrapRing(analysisMark + static_cast<double>(inputPeriod));

        if (wrapRing(static_cast<double>(w) - synthesisMark) < kHalfRing) {
            synthesisMark = wrapRing(synthesisMark + static_cast<double>(outputPeriod));
            if (!nextSlot) {
                envelopeA = -kEnvelopeLimit;
                stepA = fadeStep;
                positionA = analysisMark;
            } else {
                envelopeB = -kEnvelopeLimit;
                stepB = fadeStep;
                positionB = analysisMark;
            }
            nextSlot = !nextSlot;
        }

        const float sampleA = grain(ring, envelopeA, stepA, positionA, formantRatio);
        const float sampleB = grain(ring, envelopeB, stepB, positionB, formantRatio);
        return sampleA + sampleB;
    }

    float fadeStep = 1.0f / 128.0f;
    float outputPeriod = 128.0f;
    float delay = 0.0f;
    double analysisMark = 0.0;
    double synthesisMark = 0.0;
    bool nextSlot = false;
    float envelopeA = 0.0f, stepA = 0.0f;
    float envelopeB = 0.0f, stepB = 0.0f;
    double positionA = 0.0, positionB = 0.0;
    float gainLeft = 0.5f, gainRight = 0.5f;
    bool active = true;

private:
    // Advances one grain and returns its windowed, linearly interpolated sample.
    static float grain(const float* ring, float& envelope, float stepSize, double& position, float rate)
    {
        float e = envelope + stepSize;
        if (e > kEnvelopeLimit)
            e = kEnvelopeLimit;
        envelope = e;
        const float gain = kEnvelopeLimit - std::fabs(e);
        const int i = static_cast<int>(position); // position >= 0, so truncation is floor
        const float f = static_cast<float>(position - i);
        const float sample = (1.0f - f) * ring[i] + f * ring[(i + 1) & kRingMask];
        position = wrapRing(position + static_cast<double>(rate));
        return sample * gain;
    }
};

} // namespace tolvane
