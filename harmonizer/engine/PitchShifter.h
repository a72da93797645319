// Two-grain pitch-synchronous shifter reading the bank's shared 4096-sample input ring.
#pragma once

#include <cmath>

// TOLVANE_SCALAR_GRAINS builds the plain per-sample rules alone, for the row that tests them by themselves.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TOLVANE_SCALAR_GRAINS)
#include <emmintrin.h>
#define TOLVANE_SSE2_GRAINS 1
#endif

#if defined(__GNUC__)
#define TOLVANE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TOLVANE_ALWAYS_INLINE inline
#endif

namespace tolvane {

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;

// Brings a ring position into 0 <= v < 4096. Values from absurd periods, delays or controls
// (non-finite, far outside the ring) must not spin or index out of bounds.
inline double wrapRingSlow(double v) {
    if (!(std::fabs(v) < 1.0e15)) return 0.0;
    if (v < -4.0 * kRingSize || v >= 5.0 * kRingSize) v = std::fmod(v, static_cast<double>(kRingSize));
    while (v < 0.0) v += kRingSize;
    while (v >= kRingSize) v -= kRingSize;
    return v;
}

TOLVANE_ALWAYS_INLINE double wrapRing(double v) {
    if (v >= 0.0 && v < kRingSize) return v;
    if (v < 0.0 && v >= -kRingSize) {
        v += kRingSize;
        return v < kRingSize ? v : 0.0;
    }
    if (v >= kRingSize && v < 2.0 * kRingSize) return v - kRingSize;
    return wrapRingSlow(v);
}

class PitchShifter {
public:
    static constexpr float kEnvelopeLimit = 0.999969482421875f; // 1 - 2^-15
    static constexpr double kHalfRing = 2048.0;

    void reset() {
        fadeStep = 1.0f / 128.0f;
        outputPeriod = 128.0f;
        delay = 0.0f;
        analysisMark = 0.0;
        synthesisMark = 0.0;
        nextSlot = false;
        envelopeA = stepA = 0.0f;
        envelopeB = stepB = 0.0f;
        positionA = positionB = 0.0;
        waitsValid = false;
    }

    void updateActive() {
        active = gainRight != 0.0f || gainLeft != 0.0f;
        waitsValid = false; // the write position moved on while inactive
    }

    // One output sample before gains; w is the ring index just past the newest sample. Evaluates both
    // mark rules directly on every call.
    float process(const float* ring, int w, float inputPeriod, float formantRatio) {
        if (!active) return 0.0f;
        waitsValid = false;
        const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(inputPeriod));
        const double b = wrapRing(analysisMark + static_cast<double>(delay));
        if (wrapRing(lag - b) < kHalfRing)
            analysisMark = wrapRing(analysisMark + static_cast<double>(inputPeriod));
        if (wrapRing(static_cast<double>(w) - synthesisMark) < kHalfRing) trigger();
        return grain(ring, envelopeA, stepA, positionA, formantRatio) +
               grain(ring, envelopeB, stepB, positionB, formantRatio);
    }

    // The bank's form of process: lag = wrap(w - 1.5 P) is shared by the nine paths, and the two mark
    // rules run on countdowns. Both rules compare a difference that grows by exactly one per sample
    // (marks, periods and delays are floats summed in doubles below 2^14, so no sum rounds), hence
    // the sample at which each next holds is known in advance. Whoever changes P, delay or a mark
    // behind the shifter's back calls invalidate().
    TOLVANE_ALWAYS_INLINE float step(const float* ring, int w, double lag, float inputPeriod,
                                     float formantRatio) {
        const int started = advanceMarks(w, lag, inputPeriod);
        if (started == kStartedA)
            startGrain(envelopeA, stepA, positionA);
        else if (started == kStartedB)
            startGrain(envelopeB, stepB, positionB);
#if TOLVANE_SSE2_GRAINS
        return grainPair(ring, formantRatio);
#else
        return grain(ring, envelopeA, stepA, positionA, formantRatio) +
               grain(ring, envelopeB, stepB, positionB, formantRatio);
#endif
    }

    static constexpr int kNoStart = 0, kStartedA = 1, kStartedB = 2;

    // The mark rules of step() alone: moves the marks and flips the slot, and says which grain a
    // trigger starts; the caller starts it with startGrain wherever that grain's state lives.
    TOLVANE_ALWAYS_INLINE int advanceMarks(int w, double lag, float inputPeriod) {
        if (!waitsValid) {
            analysisWait = firstAnalysisWait(lag);
            synthesisWait = firstSynthesisWait(w);
            waitsValid = true;
        }
        if (analysisWait == 0)
            analysisWait = stepAnalysis(lag, inputPeriod);
        else
            --analysisWait;
        if (synthesisWait != 0) {
            --synthesisWait;
            return kNoStart;
        }
        return stepSynthesis(w, synthesisWait);
    }

    // The pieces of advanceMarks, for callers that keep the countdowns themselves.
    int firstAnalysisWait(double lag) const {
        return waitFor(wrapRing(lag - analysisMark - static_cast<double>(delay)));
    }
    int firstSynthesisWait(int w) const {
        return waitFor(wrapRing(static_cast<double>(w) - synthesisMark));
    }
    // The analysis rule holds this sample: the mark moves on; returns the next countdown.
    int stepAnalysis(double lag, float inputPeriod) {
        analysisMark = wrapRing(analysisMark + static_cast<double>(inputPeriod));
        return waitFor(wrapRing(lag + 1.0 - analysisMark - static_cast<double>(delay)));
    }
    // The synthesis rule holds this sample: the mark moves on and the slot flips; stores the next
    // countdown in wait and returns the grain to start.
    int stepSynthesis(int w, int& wait) {
        synthesisMark = wrapRing(synthesisMark + static_cast<double>(outputPeriod));
        const bool slotB = nextSlot;
        nextSlot = !nextSlot;
        wait = waitFor(wrapRing(static_cast<double>(w) + 1.0 - synthesisMark));
        return slotB ? kStartedB : kStartedA;
    }

    // A new grain at the current analysis mark with the current fade step.
    TOLVANE_ALWAYS_INLINE void startGrain(float& envelope, float& stepSize, double& position) const {
        envelope = -kEnvelopeLimit;
        stepSize = fadeStep;
        position = analysisMark;
    }

    void invalidate() {
        waitsValid = false;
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

    // Countdown cache of step(): samples before each mark rule holds next.
    int analysisWait = 0;
    int synthesisWait = 0;
    bool waitsValid = false;

private:
#if TOLVANE_SSE2_GRAINS
    // Both grains at once: lane for lane the same IEEE operations as grain(), so the same result.
    TOLVANE_ALWAYS_INLINE float grainPair(const float* ring, float rate) {
        const __m128 limit = _mm_set1_ps(kEnvelopeLimit);
        __m128 e =
            _mm_add_ps(_mm_setr_ps(envelopeA, envelopeB, 0.0f, 0.0f), _mm_setr_ps(stepA, stepB, 0.0f, 0.0f));
        e = _mm_min_ps(e, limit); // e < E ? e : E, as the scalar limit (envelopes are never NaN)
        envelopeA = _mm_cvtss_f32(e);
        envelopeB = _mm_cvtss_f32(_mm_shuffle_ps(e, e, 1));
        const __m128 gain = _mm_sub_ps(limit, _mm_andnot_ps(_mm_set1_ps(-0.0f), e));

        const __m128d p = _mm_setr_pd(positionA, positionB);
        const __m128d ringSize = _mm_set1_pd(kRingSize);
        __m128d next = _mm_add_pd(p, _mm_set1_pd(static_cast<double>(rate)));
        next = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, ringSize), ringSize)); // rate <= 1.25: one wrap
        positionA = _mm_cvtsd_f64(next);
        positionB = _mm_cvtsd_f64(_mm_unpackhi_pd(next, next));

        const __m128i index = _mm_cvttpd_epi32(p); // p >= 0, so truncation is floor
        const __m128 f = _mm_cvtpd_ps(_mm_sub_pd(p, _mm_cvtepi32_pd(index)));
        const int ia = _mm_cvtsi128_si32(index);
        const int ib = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
        const __m128 a = _mm_setr_ps(ring[ia], ring[ib], 0.0f, 0.0f);
        const __m128 b = _mm_setr_ps(ring[(ia + 1) & kRingMask], ring[(ib + 1) & kRingMask], 0.0f, 0.0f);
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), a), _mm_mul_ps(f, b));
        // A finished grain has gain 0 and contributes exactly 0, whatever the ring holds.
        y = _mm_and_ps(_mm_mul_ps(y, gain), _mm_cmpneq_ps(gain, _mm_setzero_ps()));
        return _mm_cvtss_f32(y) + _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
    }
#endif

    // Samples until a difference d (growing by one per sample, modulo the ring) falls below half a ring.
    static int waitFor(double d) {
        if (d < kHalfRing) return 0;
        const double rest = kRingSize - d; // 0 < rest <= 2048; ceil without a library call
        const int whole = static_cast<int>(rest);
        return whole < rest ? whole + 1 : whole;
    }

    void trigger() {
        synthesisMark = wrapRing(synthesisMark + static_cast<double>(outputPeriod));
        if (!nextSlot)
            startGrain(envelopeA, stepA, positionA);
        else
            startGrain(envelopeB, stepB, positionB);
        nextSlot = !nextSlot;
    }

    // Advances one grain and returns its windowed, linearly interpolated sample. A finished grain
    // (envelope held at +E) has gain 0 and skips the read.
    static TOLVANE_ALWAYS_INLINE float grain(const float* ring, float& envelope, float stepSize,
                                             double& position, float rate) {
        float e = envelope + stepSize;
        if (e > kEnvelopeLimit) e = kEnvelopeLimit;
        envelope = e;
        const double p = position;
        position = wrapRing(p + static_cast<double>(rate));
        const float gain = kEnvelopeLimit - std::fabs(e);
        if (gain == 0.0f) return 0.0f;
        const int i = static_cast<int>(p); // p >= 0, so truncation is floor
        const float f = static_cast<float>(p - i);
        const float sample = (1.0f - f) * ring[i] + f * ring[(i + 1) & kRingMask];
        return sample * gain;
    }
};

} // namespace tolvane
