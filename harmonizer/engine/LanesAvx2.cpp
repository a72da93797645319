// The lanes on AVX2, eight paths to a vector. Compiled with -mavx2 alone (no FMA: fused multiply-adds
// would round differently), and run only where the processor has AVX2.
#include "LaneKernelSupport.h"

#if TOLVANE_SSE2_GRAINS && !defined(__AVX2__)
#error "the kernel flags do not enable this instruction set"
#endif

#if TOLVANE_SSE2_GRAINS && defined(__AVX2__)
#include <immintrin.h>

namespace tolvane {
namespace isa_avx2 {

// Wraps eight-lane AVX2 intrinsics as static functions on Vec, the type handed to the kernel
// templates in LaneKernels.h. That header is included inside this namespace, so the templates
// built with these compiler flags stay distinct from those of other instruction sets. Pointers
// given to load, loadI and their store twins must be 32-byte aligned. The finished kernels leave
// through kKernel.
struct Vec {
    static constexpr int W = 8;
    static constexpr bool kBaseline = false;
    using F = __m256;
    using I = __m256i;
    static F load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, F v) { _mm256_store_ps(p, v); }
    static I loadI(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeI(std::int32_t* p, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static F set(float v) { return _mm256_set1_ps(v); }
    static I setI(std::int32_t v) { return _mm256_set1_epi32(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); } // a < b ? a : b, as the rule's limit
    // -0.0f has only the sign bit set, so and-not clears the sign and leaves the other bits alone.
    static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static I addI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I andI(I a, I b) { return _mm256_and_si256(a, b); }
    static I shiftGrid(I a) { return _mm256_srli_epi32(a, kGridBits); }
    static F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
    // A lane with gain 0 or -0 becomes +0 even if v is NaN or infinite there; a NaN gain compares
    // as unequal and keeps v.
    static F keepWhereNonZero(F v, F gain) {
        return _mm256_and_ps(v, _mm256_cmp_ps(gain, _mm256_setzero_ps(), _CMP_NEQ_UQ));
    }
    static void gatherPairs(const float* ring, const std::int32_t* whole, F& lower, F& upper, int /*live*/) {
        __m128 l0, u0, l1, u1;
        lanePairs(ring, whole, l0, u0);
        lanePairs(ring, whole + 4, l1, u1);
        // The cast leaves the high half undefined until the insert fills it.
        lower = _mm256_insertf128_ps(_mm256_castps128_ps256(l0), l1, 1);
        upper = _mm256_insertf128_ps(_mm256_castps128_ps256(u0), u1, 1);
    }
    static void quarters(F v, __m128* q) {
        q[0] = _mm256_castps256_ps128(v);
        q[1] = _mm256_extractf128_ps(v, 1);
    }
    // Lanes 0 to 3 go in before 4 to 7; float addition rounds, so another order could change the
    // last bits.
    static __m128 addPairsInOrder(__m128 sum, F l, F r) {
        sum = addFourPairs(sum, _mm256_castps256_ps128(l), _mm256_castps256_ps128(r));
        return addFourPairs(sum, _mm256_extractf128_ps(l, 1), _mm256_extractf128_ps(r, 1));
    }
};

#include "LaneKernels.h"

extern const LaneKernel kKernel = {InstructionSet::avx2, Vec::W, &sampleKernel<Vec>, &blockKernel<Vec>};

} // namespace isa_avx2
} // namespace tolvane
#endif
