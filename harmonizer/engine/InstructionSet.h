// The instruction sets the engine's lanes run on, chosen once at run time by what the processor has.
#pragma once

namespace tolvane {

class PitchTrack;
class VoiceBank;
class TrackerReports;

enum class InstructionSet { sse2, avx2, avx512 };
constexpr InstructionSet kInstructionSets[] = {InstructionSet::sse2, InstructionSet::avx2,
                                               InstructionSet::avx512};

// One call of the engine's block loop.
struct ClassicBlock {
    int count;
    const float* input;
    int inputStride;
    float* left;
    float* right;
    int outputStride;
    float trackerGain;
    TrackerReports* reports; // null unless someone listens for where the tracker reported
};

// One instruction set's copy of the lanes: the bank's sample and the engine's whole block loop, each
// compiled apart from the others' so that nothing of a wider set runs on a processor without it.
struct LaneKernel {
    InstructionSet isa;
    int width; // lanes per vector
    void (*sample)(VoiceBank& bank, float x, float& left, float& right);
    void (*block)(PitchTrack& tracker, VoiceBank& bank, const ClassicBlock& io);
};

const char* instructionSetName(InstructionSet isa);
// "sse2", "avx2" or "avx512"; false for anything else.
bool parseInstructionSet(const char* name, InstructionSet& isa);
// Built into this module and run by this processor (and its operating system).
bool instructionSetSupported(InstructionSet isa);
// The fastest supported set (AVX2 where there is one, else SSE2), or the one TOLVANE_ISA names when it
// is supported (read once).
InstructionSet defaultInstructionSet();
// The kernel of a set; an unsupported one gives the baseline's.
const LaneKernel& laneKernel(InstructionSet isa);

} // namespace tolvane
