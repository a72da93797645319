#include "AllocationCounter.h"
#include "CorinEngine.h"
#include "HarmonyData.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace {

TEST(EngineAllocations, NoneInTheRefinedModeNorOnASwitch) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    std::vector<float> left(x.size()), right(x.size());
    CorinEngine engine;
    engine.init(44100.0f);

    test::AllocationScope scope;
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        for (EngineControl c : {EngineControl::priGainLeft, EngineControl::priGainRight,
                                EngineControl::secGainLeft, EngineControl::secGainRight})
            engine.setControl(c, f, 0.7f);
        engine.setControl(EngineControl::random, f, 60.0f);
        engine.setControl(EngineControl::formant, f, -20.0f);
    }
    engine.setControl(EngineControl::midi, 2.0f, 64.0f);
    engine.setControl(EngineControl::engine, 1.0f, 0.0f);
    // Both unvoiced modes, a rate change, a reset and switches both ways, in host-sized blocks.
    const int n = static_cast<int>(x.size());
    for (int i = 0, k = 0; i < n; i += 512, ++k) {
        const int count = i + 512 <= n ? 512 : n - i;
        engine.process(count, x.data() + i, 1, left.data() + i, right.data() + i, 1);
        if (k == 30) engine.setControl(EngineControl::unvoiced, 1.0f, 0.0f);
        if (k == 40) engine.setRate(96000.0f);
        if (k == 60) engine.setControl(EngineControl::engine, 0.0f, 0.0f);
        if (k == 80) engine.reset();
        if (k == 90) engine.setControl(EngineControl::engine, 1.0f, 0.0f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
} // namespace tolvane
