// The engine's classic block loop: tracker, input guard, bank, output. Each instruction set's kernel
// instantiates it with its own sample step, so that the lanes inline into the loop.
#pragma once

#include "GrainKernels.h"
#include "InstructionSet.h"
#include "PitchTrack.h"
#include "TrackerReports.h"
#include "VoiceBank.h"

#include <cstddef>

namespace tolvane {

template <class Step>
TOLVANE_ALWAYS_INLINE void classicLoop(PitchTrack& tracker, VoiceBank& bank, const ClassicBlock& io,
                                       Step step) {
    // In locals: the calls out to the tracker and the bank could otherwise change them for all the
    // compiler knows.
    const float gain = io.trackerGain;
    const float* input = io.input;
    float* left = io.left;
    float* right = io.right;
    const int count = io.count;
    const std::ptrdiff_t inputStride = io.inputStride;
    const std::ptrdiff_t outputStride = io.outputStride;
    TrackerReports* const reports = io.reports;
    for (int i = 0; i < count; ++i) {
        float x = input[static_cast<std::ptrdiff_t>(i) * inputStride];
        if (tracker.step(x * gain)) {
            if (tracker.unvoiced)
                bank.setPitch(0.0f, 0.0f);
            else
                bank.setPitch(tracker.note, tracker.period);
            if (reports) reports->add(i, tracker, bank);
        }
        // Denormal input would keep the ring slow for 4096 samples on machines without flush-to-zero.
        // Input beyond 2^123 is held there: ten paths of at most unity gain then cannot overflow the mix.
        const float magnitude = __builtin_fabsf(x);
        if (magnitude < 1.1754944e-38f)
            x = 0.0f;
        else if (magnitude > 1.0633824e37f)
            x = __builtin_copysignf(1.0633824e37f, x);
        float l, r;
        step(x, l, r);
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) * outputStride;
        left[j] = l;
        right[j] = r;
    }
}

} // namespace tolvane
