// The lanes on SSE2, four paths to a vector: the baseline every x86 build keeps.
#include "LaneKernelSupport.h"

#if TOLVANE_SSE2_GRAINS
namespace tolvane {
namespace isa_sse2 {

#include "LaneKernels.h"

struct Vec : Quad {
    static constexpr bool kBaseline = true; // the shared inline rules are the baseline's own here
};

extern const LaneKernel kKernel = {InstructionSet::sse2, Vec::W, &sampleKernel<Vec>, &blockKernel<Vec>};

} // namespace isa_sse2
} // namespace tolvane
#endif
