// The grain kernels: the plain per-sample rule of one grain, and the SIMD forms that the shifter and the
// bank run instead, each bit for bit the same as the rule (the engine's lane tests hold them to it).
#pragma once

#include <cmath>
#include <cstdint>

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
// Out of line: the lane kernels of every instruction set call the baseline's copy.
double wrapRingSlow(double v);

TOLVANE_ALWAYS_INLINE double wrapRing(double v) {
    if (v >= 0.0 && v < kRingSize) return v;
    if (v < 0.0 && v >= -kRingSize) {
        v += kRingSize;
        return v < kRingSize ? v : 0.0;
    }
    if (v >= kRingSize && v < 2.0 * kRingSize) return v - kRingSize;
    return wrapRingSlow(v);
}

constexpr float kGrainEnvelopeLimit = 0.999969482421875f; // 1 - 2^-15

// The rule. Advances one grain and returns its windowed, linearly interpolated sample. A finished grain
// (envelope held at +E) has gain 0 and skips the read.
TOLVANE_ALWAYS_INLINE float grainSample(const float* ring, float& envelope, float stepSize, double& position,
                                        float rate) {
    float e = envelope + stepSize;
    if (e > kGrainEnvelopeLimit) e = kGrainEnvelopeLimit;
    envelope = e;
    const double p = position;
    position = wrapRing(p + static_cast<double>(rate));
    const float gain = kGrainEnvelopeLimit - std::fabs(e);
    if (gain == 0.0f) return 0.0f;
    const int i = static_cast<int>(p); // p >= 0, so truncation is floor
    const float f = static_cast<float>(p - i);
    const float sample = (1.0f - f) * ring[i] + f * ring[(i + 1) & kRingMask];
    return sample * gain;
}

#if TOLVANE_SSE2_GRAINS
// A shifter's two grains at once, summed A + B.
TOLVANE_ALWAYS_INLINE float grainPairSample(const float* ring, float& envelopeA, float& envelopeB,
                                            float stepA, float stepB, double& positionA, double& positionB,
                                            float rate) {
    const __m128 limit = _mm_set1_ps(kGrainEnvelopeLimit);
    __m128 e =
        _mm_add_ps(_mm_setr_ps(envelopeA, envelopeB, 0.0f, 0.0f), _mm_setr_ps(stepA, stepB, 0.0f, 0.0f));
    e = _mm_min_ps(e, limit); // e < E ? e : E, as the rule's limit (envelopes are never NaN)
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

// The 2^-24 grid of ring positions (see grainLanes).
constexpr int kGridBits = 24;
constexpr std::int32_t kGridMask = (1 << kGridBits) - 1;
constexpr double kGridScale = 16777216.0; // 2^24
constexpr double kGridStep = 1.0 / kGridScale;

inline bool onGrid(double v) {
    if (!(v >= 0.0 && v < kRingSize)) return false;
    const double scaled = v * kGridScale; // below 2^36: exact
    return static_cast<double>(static_cast<std::int64_t>(scaled)) == scaled;
}
// For v on the grid.
inline void toGrid(double v, std::int32_t& whole, std::int32_t& frac) {
    whole = static_cast<std::int32_t>(v);
    frac = static_cast<std::int32_t>((v - whole) * kGridScale);
}
inline double fromGrid(std::int32_t whole, std::int32_t frac) {
    return whole + frac * kGridStep;
}

// Four grains one sample on, lane for lane the IEEE operations of grainSample. Positions and rates are
// held as whole and 24-bit fractional parts: every position the rules reach is a multiple of 2^-24 below
// 4096 (marks are sums of float periods of at least 1/2, rates floats of 1/2 and more), where the fixed-point
// sums equal the doubles' and the fraction converts to the same float.
TOLVANE_ALWAYS_INLINE __m128 grainLanes(const float* ring, float* envelope, const float* stepSize,
                                        std::int32_t* whole, std::int32_t* frac,
                                        const std::int32_t* rateWhole, const std::int32_t* rateFrac) {
    const __m128 limit = _mm_set1_ps(kGrainEnvelopeLimit);
    const __m128 e = _mm_min_ps(_mm_add_ps(_mm_load_ps(envelope), _mm_load_ps(stepSize)), limit);
    _mm_store_ps(envelope, e);
    const __m128 gain = _mm_sub_ps(limit, _mm_andnot_ps(_mm_set1_ps(-0.0f), e));

    const __m128i i = _mm_load_si128(reinterpret_cast<const __m128i*>(whole));
    const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(frac));
    const __m128i sum = _mm_add_epi32(f, _mm_load_si128(reinterpret_cast<const __m128i*>(rateFrac)));
    _mm_store_si128(reinterpret_cast<__m128i*>(frac), _mm_and_si128(sum, _mm_set1_epi32(kGridMask)));
    const __m128i next =
        _mm_add_epi32(_mm_add_epi32(i, _mm_load_si128(reinterpret_cast<const __m128i*>(rateWhole))),
                      _mm_srli_epi32(sum, kGridBits));
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_and_si128(next, _mm_set1_epi32(kRingMask)));

    const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(f), _mm_set1_ps(static_cast<float>(kGridStep)));
    const unsigned a0 = static_cast<unsigned>(_mm_cvtsi128_si32(i)); // 0..4095: no sign to extend
    const unsigned a1 = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1)));
    const unsigned a2 = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 2)));
    const unsigned a3 = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 3)));
    // ring[i] and ring[i + 1] in one load; the mirrored entry covers i = 4095.
    const __m128 zero = _mm_setzero_ps();
    const __m128 q01 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(ring + a0)),
                                    reinterpret_cast<const __m64*>(ring + a1));
    const __m128 q23 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(ring + a2)),
                                    reinterpret_cast<const __m64*>(ring + a3));
    const __m128 lower = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 upper = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 sample =
        _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), fraction), lower), _mm_mul_ps(fraction, upper));
    // A finished grain has gain 0 and contributes exactly 0, whatever the ring holds.
    return _mm_and_ps(_mm_mul_ps(sample, gain), _mm_cmpneq_ps(gain, zero));
}
#endif

} // namespace tolvane
