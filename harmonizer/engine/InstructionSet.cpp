#include "InstructionSet.h"

#include "ClassicLoop.h"
#include "VoiceBank.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

#if TOLVANE_SSE2_GRAINS
namespace isa_sse2 {
extern const LaneKernel kKernel;
}
#if TOLVANE_AVX2_KERNELS
namespace isa_avx2 {
extern const LaneKernel kKernel;
}
#endif
#if TOLVANE_AVX512_KERNELS
namespace isa_avx512 {
extern const LaneKernel kKernel;
}
#endif
#else
namespace {
// Without lanes every set runs the per-sample rules.
void rulesSample(VoiceBank& bank, float x, float& left, float& right) {
    bank.processSampleScalar(x, left, right);
}
void rulesBlock(PitchTrack& tracker, VoiceBank& bank, const ClassicBlock& io) {
    classicLoop(tracker, bank, io,
                [&bank](float x, float& left, float& right) { bank.processSampleScalar(x, left, right); });
}
const LaneKernel kRules = {InstructionSet::sse2, 4, &rulesSample, &rulesBlock};
} // namespace
#endif

const char* instructionSetName(InstructionSet isa) {
    switch (isa) {
    case InstructionSet::avx2:
        return "avx2";
    case InstructionSet::avx512:
        return "avx512";
    case InstructionSet::sse2:
        break;
    }
    return "sse2";
}

bool parseInstructionSet(const char* name, InstructionSet& isa) {
    if (!name) return false;
    for (InstructionSet candidate : kInstructionSets) {
        if (std::strcmp(name, instructionSetName(candidate)) == 0) {
            isa = candidate;
            return true;
        }
    }
    return false;
}

bool instructionSetSupported(InstructionSet isa) {
#if TOLVANE_SSE2_GRAINS && (TOLVANE_AVX2_KERNELS || TOLVANE_AVX512_KERNELS)
    // Also when asked from a static constructor that may run before the runtime's own.
    __builtin_cpu_init();
#endif
    switch (isa) {
    case InstructionSet::sse2:
        return true;
    case InstructionSet::avx2:
#if TOLVANE_SSE2_GRAINS && TOLVANE_AVX2_KERNELS
        // The compiler's runtime checks that the operating system saves the wide registers too.
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case InstructionSet::avx512:
#if TOLVANE_SSE2_GRAINS && TOLVANE_AVX512_KERNELS
        return __builtin_cpu_supports("avx512f");
#else
        return false;
#endif
    }
    return false;
}

InstructionSet defaultInstructionSet() {
    static const InstructionSet chosen = [] {
        InstructionSet forced;
        if (parseInstructionSet(std::getenv("TOLVANE_ISA"), forced) && instructionSetSupported(forced))
            return forced;
        // AVX2 first: the sixteen-lane kernel, nine of them in use, measures slower than eight lanes and
        // a tail path. AVX-512 runs when asked for.
        if (instructionSetSupported(InstructionSet::avx2)) return InstructionSet::avx2;
        return InstructionSet::sse2;
    }();
    return chosen;
}

const LaneKernel& laneKernel(InstructionSet isa) {
#if TOLVANE_SSE2_GRAINS
    if (instructionSetSupported(isa)) {
        switch (isa) {
#if TOLVANE_AVX2_KERNELS
        case InstructionSet::avx2:
            return isa_avx2::kKernel;
#endif
#if TOLVANE_AVX512_KERNELS
        case InstructionSet::avx512:
            return isa_avx512::kKernel;
#endif
        default:
            break;
        }
    }
    return isa_sse2::kKernel;
#else
    (void)isa;
    return kRules;
#endif
}

} // namespace tolvane
