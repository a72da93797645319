// The input meter, which runs in the engine's loop with flushing on, takes every sample as the host's
// floating-point mode computes it: tiny levels that flushing would lose are kept, block by block.
#include "EditorForwardingPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tolvane {
namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(InputMeter, EverySampleCountsAsInTheHostsModeIncludingLevelsBelowTheNormalRange) {
    struct Case {
        const char* what;
        double gainDb; // "input gain"
        std::vector<float> samples;
    };
    const Case cases[] = {
        {"a denormal input after silence", 0.0, {0.0f, 0.0f, 3.0e-39f, -1.0e-40f}},
        {"a normal input whose level is below the normal range", -15.0, {0.0f, 2.0e-38f, -3.0e-38f}},
        {"a level above the normal range falls as before", 6.0, {0.25f, 0.0f, 1.0e-38f, 0.0f}},
        {"non-finite input", 0.0, {std::nanf(""), INFINITY, 0.0f, 1.0e-39f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorForwardingPlugin core;
        core.setSampleRate(44100.0f);
        core.setParameter(kParamInputGain,
                          static_cast<float>(corinParamTable[kParamInputGain].normalizedValue(c.gainDb)));
        core.resume();
        float silence[1] = {0.0f};
        float outL[1], outR[1];
        float* in0[2] = {silence, silence};
        float* out[2] = {outL, outR};
        core.processBlock(in0, out, 1); // takes the gain and the reset
        float want = core.getInputMeter();
        const float release = core.getMeterRelease();
        const float gain = core.getInputGain();
        // One sample a block, so that every step's value is seen.
        for (float x : c.samples) {
            float sample[1] = {x};
            float* in[2] = {sample, sample};
            core.processBlock(in, out, 1);
            want *= release;
            if (want < 1e-30f) want = 0.0f;
            const float level = std::fabs(x * gain);
            if (level > want) want = level;
            EXPECT_TRUE(sameBits(want, core.getInputMeter()))
                << x << ": " << core.getInputMeter() << " against " << want;
        }
    }
}

} // namespace
} // namespace tolvane
