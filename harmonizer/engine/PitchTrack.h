// Zero-crossing pitch tracker: follows a monophonic voice sample by sample, without block latency.
#pragma once

#include <memory>

namespace tolvane {

// One two-pole low-pass section.
struct LowPass {
    float y1 = 0.0f, y2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float g = 0.0f;

    void setRate(float sampleRate);
    void clear() { y1 = y2 = 0.0f; }
    float process(float x) {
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
    void setControl(const char* name, float value);

    // Circular 18-bit time comparison.
    static bool atOrAfter(int t, int h) { return ((t - h) & kTimeMask) < kHalfTime; }
    static int later(int a, int b) { return atOrAfter(a, b) ? a : b; }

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
    bool evaluate(int u);
    // Shrinking peak trackers of one slope direction (magnitude m): true when the slope is a new major peak.
    bool isMajorSlope(float m, float& slopePeak, float& majorPeak) const;
    bool previousMajor(int from, int& index, int& steps, int firstCost, int extraCost) const;
};

} // namespace tolvane
