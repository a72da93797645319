#include "PitchTrack.h"

#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kLargest = 3.4028235e38f;
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxSteps = 31;
constexpr double kMaxInterval = 1000.0;
// Running-sum size (float step 2^-12) beyond which the half-wave sum restarts at a crossing.
constexpr float kIntegralRestart = 4096.0f;

// Zeroes denormal states (they slow the filters down on silence) and non-finite ones (a NaN or Inf
// input would otherwise leave the filter stuck for ever).
inline float guarded(float v) {
    const float m = std::fabs(v);
    return (m >= kSmallestNormal && m <= kLargest) ? v : 0.0f;
}

inline double wrapTime(double t) {
    if (t < 0.0)
        t += PitchTrack::kTimeWrap;
    else if (t >= PitchTrack::kTimeWrap)
        t -= PitchTrack::kTimeWrap;
    return t;
}

inline float similarity(float p, float k, float u, float v) {
    const float d = u - v;
    return p / (p + 1.0f + k * d * d);
}

} // namespace

void LowPass::setRate(float sampleRate) {
    const double w = 500.0 / static_cast<double>(sampleRate);
    a1 = static_cast<float>(2.0 * std::cos(2.0 * kPi * w) * std::exp(-kPi * w * 1.25));
    a2 = static_cast<float>(std::exp(w * (-2.0 * kPi) * 1.25));
    g = (1.0f - a1) + a2;
}

void PitchTrack::init(float sampleRate) {
    filter1.clear();
    filter2.clear();
    if (!ring) ring.reset(new CrossingRecord[kRingSize]);
    setControl("tracksmooth", 100.0f);
    peakFalloff = 0.45f;
    majorFalloff = 0.45f;
    setRate(sampleRate);
    reset();
}

void PitchTrack::setRate(float sampleRate) {
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0f)) return;
    filter1.setRate(sampleRate);
    filter2.setRate(sampleRate);
    crossingThreshold = 40.374755859375f / sampleRate;
    evalThreshold = 107.666015625f / sampleRate;
    maxPeriod = sampleRate * 0.02480158768594265f;
    logRate = std::log(sampleRate);
    // Holds beyond half the 18-bit clock would break the circular comparison (rates above 2.6 MHz).
    const double hold = std::trunc(50.0 * static_cast<double>(sampleRate) * 0.001);
    holdLength = hold < kHalfTime - 1 ? static_cast<int>(hold) : kHalfTime - 1;
}

void PitchTrack::reset() {
    filter1.clear();
    filter2.clear();
    if (ring) {
        for (int i = 0; i < kRingSize; ++i) ring[i] = CrossingRecord();
    }
    current = ring ? &ring[0] : nullptr;
    currentSlope = 0.0f;
    integral = 0.0f;
    lastIntegral = 0.0f;
    prevSample = 0.0f;
    writeIndex = 0;
    lastProcessed = 0;
    time = 0;
    holdUntilNeg = 0;
    holdUntilPos = 0;
    blankUntil = 0;
    slopePeakPos = majorPeakPos = 0.0f;
    slopePeakNeg = majorPeakNeg = 0.0f;
    lastStrength = 0.0f;
    lastSlope = 0.0f;
    lastNote = 0.0f;
    note = 0.0f;
    period = 0.0f;
    unvoiced = false;
}

void PitchTrack::setControl(const char* name, float value) {
    if (!name || std::strcmp(name, "tracksmooth") != 0 || std::isnan(value)) return;
    smoothing = value < 0.0f ? 0.0f : (value > 100.0f ? 100.0f : value);
    smoothCoef = static_cast<float>(std::pow(2.0, (static_cast<double>(smoothing) - 100.0) * 0.05));
}

void PitchTrack::guardStates() {
    filter1.y1 = guarded(filter1.y1);
    filter1.y2 = guarded(filter1.y2);
    filter2.y1 = guarded(filter2.y1);
    filter2.y2 = guarded(filter2.y2);
}

bool PitchTrack::crossing(float y) {
    writeIndex = (writeIndex + 1) & (kRingSize - 1);
    CrossingRecord& r = ring[writeIndex];
    r.time = time;
    r.major = prevSample;
    r.slope = y;
    r.area = integral;
    prevSample = y;
    return evaluateCrossing(y);
}

bool PitchTrack::process(float x) {
    guardStates();
    return advance(x);
}

// The new crossing's slope, zero time and half-wave area, and its evaluation when it is a major one.
bool PitchTrack::evaluateCrossing(float y) {
    bool result = false;
    lastProcessed = writeIndex;
    current = &ring[writeIndex];
    CrossingRecord& r = *current;
    float s = r.slope - r.major;
    // Two samples of opposite sign never differ by zero; only an overflow gives a non-finite slope.
    if (!std::isfinite(s)) s = 0.0f;
    currentSlope = s;
    r.crossTime = s != 0.0f ? wrapTime(static_cast<double>(time) - static_cast<double>(y / s))
                            : static_cast<double>(time);
    r.slope = s;
    r.area = integral - lastIntegral;
    lastIntegral = integral;
    // A DC offset over a long session, or one burst of enormous samples, lets the running total grow
    // until every later half-wave area drowns in its rounding and nothing is tracked again. Restarting it
    // at a crossing leaves the areas the same sums; doing so only once it is large keeps every shorter or
    // DC-free session exactly as the plain running sum renders it.
    if (std::fabs(integral) >= kIntegralRestart) {
        integral = 0.0f;
        lastIntegral = 0.0f;
    }
    r.major = 0.0f;

    // The weaker direction is evaluated only once the stronger one's hold has run out.
    if (s > crossingThreshold) {
        if (isMajorSlope(s, slopePeakPos, majorPeakPos)) {
            r.major = 1.0f;
            if (atOrAfter(r.time, holdUntilNeg) || 0.9f * majorPeakNeg < majorPeakPos)
                result = evaluate(writeIndex);
        }
    } else if (s < -crossingThreshold) {
        if (isMajorSlope(-s, slopePeakNeg, majorPeakNeg)) {
            r.major = 1.0f;
            if (atOrAfter(r.time, holdUntilPos) || 0.9f * majorPeakPos < majorPeakNeg)
                result = evaluate(writeIndex);
        }
    }
    return result;
}

// Walks back from `from` in steps of two (same crossing direction) to the nearest major record.
// The cost of the first hop and of every further hop is added to steps; the walk fails at 31 steps.
bool PitchTrack::previousMajor(int from, int& index, int& steps, int firstCost, int extraCost) const {
    int j = (from - 2) & (kRingSize - 1);
    steps += firstCost;
    if (steps >= kMaxSteps) return false;
    for (int hops = 0; ring[j].major == 0.0f; ++hops) {
        if (hops >= kRingSize) return false;
        j = (j - 2) & (kRingSize - 1);
        steps += extraCost;
        if (steps >= kMaxSteps) return false;
    }
    index = j;
    return true;
}

bool PitchTrack::isMajorSlope(float m, float& slopePeak, float& majorPeak) const {
    if (m <= peakFalloff * slopePeak) {
        slopePeak = peakFalloff * slopePeak;
        return false;
    }
    slopePeak = m;
    if (m > majorFalloff * majorPeak) {
        majorPeak = m;
        return true;
    }
    majorPeak = majorFalloff * majorPeak;
    return false;
}

bool PitchTrack::evaluate(int u) {
    const CrossingRecord& cur = ring[u];
    const float s = cur.slope;
    const float absS = std::fabs(s);
    if (absS <= evalThreshold) return false;

    int steps = 2;
    int a = 0, b = 0;
    if (!previousMajor(u, a, steps, 0, 1) || !previousMajor(a, b, steps, 0, 1)) return false;

    float best = 0.0f, second = 0.001f;
    double bestSpan = 0.0, secondSpan = 0.0;
    int bestIndex = -1;
    int iteration = 0;
    for (;;) {
        const CrossingRecord& ra = ring[a];
        const CrossingRecord& rb = ring[b];
        const double d1 = wrapTime(cur.crossTime - ra.crossTime);
        const double d2 = wrapTime(ra.crossTime - rb.crossTime);
        if (d1 > kMaxInterval || d2 > kMaxInterval) break;

        const float f1 = static_cast<float>(d1 * d2 / (d1 * d2 + 1.0 + 384.0 * (d1 - d2) * (d1 - d2)));
        const float f2 = similarity(64.0f * cur.area * ra.area, 1280.0f, cur.area, ra.area);
        const float afterA = ring[(a + 1) & (kRingSize - 1)].area;
        const float afterB = ring[(b + 1) & (kRingSize - 1)].area;
        const float f3 = similarity(64.0f * afterA * afterB, 1280.0f, afterA, afterB);
        const float f4 = similarity(17179869184.0f * s * ra.slope, 25769803776.0f, s, ra.slope);
        const float score = f1 * f2 * f3 * f4;

        if (score > best) {
            second = best;
            secondSpan = bestSpan;
            best = score;
            bestSpan = d1 + d2;
            bestIndex = iteration;
        } else if (score > second) {
            second = score;
            secondSpan = d1 + d2;
        }
        if ((score > 0.6f && iteration == 0) || second > 0.5f) break;
        if (++iteration > 15) break;

        if (d1 <= d2) {
            if (!previousMajor(a, a, steps, 0, 0)) break;
            if (a == b && !previousMajor(b, b, steps, 1, 1)) break;
        } else if (!previousMajor(b, b, steps, 1, 1)) {
            break;
        }
    }

    const float strength = absS * best;
    bool accept = false;
    float candidate = 0.0f;
    if (strength > evalThreshold) {
        candidate = static_cast<float>(0.5 * bestSpan);
        if (bestIndex == 0 && best > 0.6f) {
            accept = true;
        } else if (best > 0.2f && bestSpan <= secondSpan) {
            accept = true;
        } else if (best > 0.2f && 0.6f * best > second) {
            accept = true;
        } else if (best > 0.2f && second > 0.5f) {
            accept = true;
            candidate = static_cast<float>(0.5 * secondSpan);
        }
    }

    const bool expired = atOrAfter(cur.time, later(holdUntilPos, holdUntilNeg));
    if (expired) {
        lastStrength = 0.0f;
        lastSlope = 0.0f;
    }
    if (!accept) return false;
    if (candidate <= 0.625f || candidate >= maxPeriod) return false;

    const float raw = static_cast<float>(
        17.31234049066756 * (static_cast<double>(logRate) - std::log(static_cast<double>(candidate))) -
        36.37631656229591);
    lastStrength = 0.9f * lastStrength;
    if (std::fabs(lastNote - raw) >= 2.5f && 0.25f * strength <= lastStrength && !expired) return false;
    if (!atOrAfter(cur.time, blankUntil) && absS <= lastSlope) return false;

    lastSlope = absS;
    blankUntil = (cur.time + static_cast<int>(0.95f * candidate)) & kTimeMask;
    lastStrength = strength;
    if (s > 0.0f)
        holdUntilPos = (cur.time + holdLength) & kTimeMask;
    else
        holdUntilNeg = (cur.time + holdLength) & kTimeMask;
    lastNote = raw;
    note = expired ? raw : note + (raw - note) * smoothCoef;
    period = candidate;
    return true;
}

} // namespace tolvane
