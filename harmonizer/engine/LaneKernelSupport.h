// What every lane kernel source includes before its vector type: the bank, the block loop and the
// 128-bit pieces that all widths share. All of it is force-inlined (see LaneKernels.h).
#pragma once

#include "ClassicLoop.h"
#include "GrainKernels.h"
#include "InstructionSet.h"
#include "PitchTrack.h"
#include "VoiceBank.h"

#include <cstdint>

#if TOLVANE_SSE2_GRAINS
namespace tolvane {

// ring[i] and ring[i + 1] of four lanes in one load each; the mirrored entry covers i = 4095.
TOLVANE_ALWAYS_INLINE void lanePairs(const float* ring, const std::int32_t* whole, __m128& lower,
                                     __m128& upper) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 q01 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(ring + whole[0])),
                                    reinterpret_cast<const __m64*>(ring + whole[1]));
    const __m128 q23 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(ring + whole[2])),
                                    reinterpret_cast<const __m64*>(ring + whole[3]));
    lower = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    upper = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
}

// Adds four paths' (left, right) pairs to sum's lanes 0 and 1, path after path.
TOLVANE_ALWAYS_INLINE __m128 addFourPairs(__m128 sum, __m128 l, __m128 r) {
    const __m128 lo = _mm_unpacklo_ps(l, r);
    const __m128 hi = _mm_unpackhi_ps(l, r);
    sum = _mm_add_ps(sum, lo);
    sum = _mm_add_ps(sum, _mm_movehl_ps(lo, lo));
    sum = _mm_add_ps(sum, hi);
    return _mm_add_ps(sum, _mm_movehl_ps(hi, hi));
}

} // namespace tolvane
#endif
