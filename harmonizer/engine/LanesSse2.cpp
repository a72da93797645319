// The lanes on SSE2, four paths to a vector: the baseline every x86 build keeps.
#include "LaneKernelSupport.h"

#if TOLVANE_SSE2_GRAINS
namespace tolvane {
namespace isa_sse2 {

struct Vec {
    static constexpr int W = 4;
    static constexpr bool kBaseline = true;
    using F = __m128;
    using I = __m128i;
    static F load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, F v) { _mm_store_ps(p, v); }
    static I loadI(const std::int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeI(std::int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static F set(float v) { return _mm_set1_ps(v); }
    static I setI(std::int32_t v) { return _mm_set1_epi32(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F min(F a, F b) { return _mm_min_ps(a, b); } // a < b ? a : b, as the rule's limit
    static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static I addI(I a, I b) { return _mm_add_epi32(a, b); }
    static I andI(I a, I b) { return _mm_and_si128(a, b); }
    static I shiftGrid(I a) { return _mm_srli_epi32(a, kGridBits); }
    static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
    static F keepWhereNonZero(F v, F gain) { return _mm_and_ps(v, _mm_cmpneq_ps(gain, _mm_setzero_ps())); }
    static void gatherPairs(const float* ring, const std::int32_t* whole, F& lower, F& upper, int /*live*/) {
        lanePairs(ring, whole, lower, upper);
    }
    static void quarters(F v, __m128* q) { q[0] = v; }
    static __m128 addPairsInOrder(__m128 sum, F l, F r) { return addFourPairs(sum, l, r); }
};

#include "LaneKernels.h"

extern const LaneKernel kKernel = {InstructionSet::sse2, Vec::W, &sampleKernel<Vec>, &blockKernel<Vec>};

} // namespace isa_sse2
} // namespace tolvane
#endif
