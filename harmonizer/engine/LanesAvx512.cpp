// The lanes on AVX-512, all nine paths in one vector of sixteen. Compiled with -mavx512f alone (no FMA:
// fused multiply-adds would round differently), and run only where the processor has AVX-512F.
#include "LaneKernelSupport.h"

#if TOLVANE_SSE2_GRAINS && !defined(__AVX512F__)
#error "the kernel flags do not enable this instruction set"
#endif

#if TOLVANE_SSE2_GRAINS && defined(__AVX512F__)
#include <immintrin.h>

namespace tolvane {
namespace isa_avx512 {

// Gives the kernel templates of LaneKernels.h a sixteen-lane vector type built on AVX-512
// intrinsics. Work that goes four lanes at a time, such as fetching ring samples and summing in
// order, is split into 128-bit quarters and joined again here. Memory passed to the loads and
// stores must be 64-byte aligned. The kernels made from this type are published through kKernel.
struct Vec {
    static constexpr int W = 16;
    static constexpr bool kBaseline = false;
    using F = __m512;
    using I = __m512i;
    static F load(const float* p) { return _mm512_load_ps(p); }
    static void store(float* p, F v) { _mm512_store_ps(p, v); }
    static I loadI(const std::int32_t* p) { return _mm512_load_si512(p); }
    static void storeI(std::int32_t* p, I v) { _mm512_store_si512(p, v); }
    static F set(float v) { return _mm512_set1_ps(v); }
    static I setI(std::int32_t v) { return _mm512_set1_epi32(v); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F min(F a, F b) { return _mm512_min_ps(a, b); } // a < b ? a : b, as the rule's limit
    // The float form of the bitwise and needs AVX-512DQ, which -mavx512f does not enable, so the
    // sign bit is cleared through the integer form.
    static F abs(F a) {
        return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), _mm512_set1_epi32(0x7FFFFFFF)));
    }
    static I addI(I a, I b) { return _mm512_add_epi32(a, b); }
    static I andI(I a, I b) { return _mm512_and_si512(a, b); }
    static I shiftGrid(I a) { return _mm512_srli_epi32(a, kGridBits); }
    static F toFloat(I a) { return _mm512_cvtepi32_ps(a); }
    // The comparison yields one mask bit per lane, and lanes whose bit is clear become +0 whatever
    // v holds.
    static F keepWhereNonZero(F v, F gain) {
        return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(gain, _mm512_setzero_ps(), _CMP_NEQ_UQ), v);
    }
    static void gatherPairs(const float* ring, const std::int32_t* whole, F& lower, F& upper, int live) {
        __m128 l[4], u[4];
        lanePairs(ring, whole, l[0], u[0]);
        for (int q = 1; q < 4; ++q) {
            // Quarters that start at or past live are zeroed and their indexes left unread. With
            // live = 9, quarters 1 and 2 are fetched (4 and 8 are below 9) and quarter 3 is not
            // (12); quarter 2 is still handed over from whole + 8 as a full group, though only
            // lane 8 is live.
            if (4 * q < live)
                lanePairs(ring, whole + 4 * q, l[q], u[q]);
            else
                l[q] = u[q] = _mm_setzero_ps();
        }
        // The cast defines only the lowest quarter, so all three inserts are needed before the
        // vector is used.
        lower = _mm512_insertf32x4(_mm512_castps128_ps512(l[0]), l[1], 1);
        lower = _mm512_insertf32x4(lower, l[2], 2);
        lower = _mm512_insertf32x4(lower, l[3], 3);
        upper = _mm512_insertf32x4(_mm512_castps128_ps512(u[0]), u[1], 1);
        upper = _mm512_insertf32x4(upper, u[2], 2);
        upper = _mm512_insertf32x4(upper, u[3], 3);
    }
    static void quarters(F v, __m128* q) {
        q[0] = _mm512_castps512_ps128(v);
        q[1] = _mm512_extractf32x4_ps(v, 1);
        q[2] = _mm512_extractf32x4_ps(v, 2);
        q[3] = _mm512_extractf32x4_ps(v, 3);
    }
    // The running sum passes through the quarters from lowest to highest, the same lane order as
    // the narrower vectors, because regrouping float additions could round differently.
    static __m128 addPairsInOrder(__m128 sum, F l, F r) {
        sum = addFourPairs(sum, _mm512_castps512_ps128(l), _mm512_castps512_ps128(r));
        sum = addFourPairs(sum, _mm512_extractf32x4_ps(l, 1), _mm512_extractf32x4_ps(r, 1));
        sum = addFourPairs(sum, _mm512_extractf32x4_ps(l, 2), _mm512_extractf32x4_ps(r, 2));
        return addFourPairs(sum, _mm512_extractf32x4_ps(l, 3), _mm512_extractf32x4_ps(r, 3));
    }
};

#include "LaneKernels.h"

// A namespace-scope const is local to its source file by default; extern lets other files link to
// it.
extern const LaneKernel kKernel = {InstructionSet::avx512, Vec::W, &sampleKernel<Vec>, &blockKernel<Vec>};

} // namespace isa_avx512
} // namespace tolvane
#endif
