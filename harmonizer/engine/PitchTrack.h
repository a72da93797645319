// Zero-crossing pitch tracker: follows a monophonic voice sample by sample, without block latency.
#pragma once

#include "GrainKernels.h"

#include <memory>

// The engine's loop runs with flush-to-zero and denormals-are-zero on where the processor has them.
#if defined(__SSE2_MATH__) || defined(_M_X64)
#define TOLVANE_FLUSHED_LOOP 1
#else
#define TOLVANE_FLUSHED_LOOP 0
#endif

namespace tolvane {

// One two-pole low-pass section.
struct LowPass {
    float y1 = 0.0f, y2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float g = 0.0f;

    void setRate(float sampleRate);
    TOLVANE_ALWAYS_INLINE void clear() { y1 = y2 = 0.0f; }
    TOLVANE_ALWAYS_INLINE float process(float x) {
        const float y = a1 * y1 - a2 * y2 + g * x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One zero crossing of the filtered signal; the ring holds the last 64.
struct CrossingRecord {
    int time = 0;         // 18-bit sample counter at the sample after the crossing
    float major = 0.0f;   // 1.0 when the slope was a new peak
    float slope = 0.0f;   // filtered sample after the crossing minus the one before
    double crossTime = 0; // interpolated time of the zero, 0 <= t < 262144
    float area = 0.0f;    // sum of the filtered samples of the half-wave ending here
};

class PitchTrack {
public:
    static constexpr int kRingSize = 64;
    static constexpr int kTimeWrap = 1 << 18;
    static constexpr int kTimeMask = kTimeWrap - 1;
    static constexpr int kHalfTime = kTimeWrap / 2;

    PitchTrack() = default;
    PitchTrack(const PitchTrack&) = delete;
    PitchTrack& operator=(const PitchTrack&) = delete;

    void init(float sampleRate);
    void setRate(float sampleRate);
    void reset();
    // One sample; true when a new estimate was accepted or unvoiced changed.
    bool process(float x);
    // process() for the engine's loop, which inlines it into each instruction set's copy (every call here
    // is force-inlined or into the baseline build); the rare crossing goes out of line. There flush-to-zero
    // and denormals-are-zero are on, so a filter state is a normal number or a zero (a non-finite one is
    // cleared in the sample that made it): adding +0 guards it exactly as process() does, turning -0 into +0.
    TOLVANE_ALWAYS_INLINE bool step(float x) {
#if TOLVANE_FLUSHED_LOOP
        filter1.y1 += 0.0f;
        filter1.y2 += 0.0f;
        filter2.y1 += 0.0f;
        filter2.y2 += 0.0f;
#else
        guardStates();
#endif
        return advance(x);
    }
    void setControl(const char* name, float value);

    // Circular 18-bit time comparison.
    static bool atOrAfter(int t, int h) {
        return ((t - h) & kTimeMask) < kHalfTime;
    }
    static int later(int a, int b) {
        return atOrAfter(a, b) ? a : b;
    }

    float currentSlope = 0.0f;
    LowPass filter1, filter2;
    float integral = 0.0f;
    float lastIntegral = 0.0f;
    float prevSample = 0.0f;
    std::unique_ptr<CrossingRecord[]> ring;
    CrossingRecord* current = nullptr;
    int writeIndex = 0;
    int lastProcessed = 0;
    int time = 0;
    int holdUntilNeg = 0;
    int holdUntilPos = 0;
    int blankUntil = 0;
    float crossingThreshold = 0.0f;
    float evalThreshold = 0.0f;
    float slopePeakPos = 0.0f, majorPeakPos = 0.0f;
    float slopePeakNeg = 0.0f, majorPeakNeg = 0.0f;
    float peakFalloff = 0.45f, majorFalloff = 0.45f;
    float lastStrength = 0.0f;
    float lastSlope = 0.0f;
    float maxPeriod = 0.0f;
    float logRate = 0.0f;
    float lastNote = 0.0f;
    int holdLength = 0;
    float note = 0.0f;
    float period = 0.0f;
    bool unvoiced = false;
    float smoothCoef = 1.0f;
    float smoothing = 100.0f;

private:
    // Both forms' sample after the state guards.
    TOLVANE_ALWAYS_INLINE bool advance(float x) {
        float y = filter2.process(filter1.process(x));
        if (!__builtin_isfinite(y)) {
            // A non-finite sample counts as silence, so no crossing, slope or area ever holds NaN.
            filter1.clear();
            filter2.clear();
            y = 0.0f;
        }
        integral += y;
        if (!__builtin_isfinite(integral)) {
            integral = 0.0f;
            lastIntegral = 0.0f;
        }
        bool result = false;
        if ((y < 0.0f && prevSample >= 0.0f) || (y >= 0.0f && prevSample < 0.0f)) {
            result = crossing(y);
        } else {
            prevSample = y;
        }
        // Expired holds follow the clock, so the circular comparison stays valid through any silence.
        const int t1 = (time + 1) & kTimeMask;
        const bool posExpired = ((t1 - holdUntilPos) & kTimeMask) < kHalfTime;
        const bool negExpired = ((t1 - holdUntilNeg) & kTimeMask) < kHalfTime;
        if (posExpired) holdUntilPos = time;
        if (negExpired) holdUntilNeg = time;
        const bool now = posExpired && negExpired;
        if (now != unvoiced) {
            unvoiced = now;
            result = true;
        }
        time = t1;
        return result;
    }
    // The crossing of step(): its record and its evaluation; true when a new estimate was accepted.
    bool crossing(float y);
    bool evaluateCrossing(float y);
    void guardStates();
    bool evaluate(int u);
    // Shrinking peak trackers of one slope direction (magnitude m): true when the slope is a new major peak.
    bool isMajorSlope(float m, float& slopePeak, float& majorPeak) const;
    bool previousMajor(int from, int& index, int& steps, int firstCost, int extraCost) const;
};

} // namespace tolvane
