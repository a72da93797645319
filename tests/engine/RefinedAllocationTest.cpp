#include "AllocationCounter.h"
#include "CorinEngine.h"
#include "HarmonyData.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tolvane {
namespace {

TEST(EngineAllocations, NoneInTheRefinedModeNorOnASwitch) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    std::vector<float> left(x.size()), right(x.size());
    CorinEngine engine;
    engine.init(44100.0f);
    engine.setControl(EngineControl::engine, 1.0f, 0.0f);
    engine.prepare(); // a host thread's work, as the mode's first use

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

TEST(EngineAllocations, ASwitchAskedOnTheAudioThreadWaitsForAHostThreadToMakeTheRefinedState) {
    // Only the classic engine's state exists until the refined one is asked for and a host thread makes
    // it; meanwhile the classic engine plays on, sample for sample, and nothing is allocated.
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    const int n = static_cast<int>(x.size()) / 512 * 512;
    std::vector<float> left(x.size()), right(x.size()), classicLeft(x.size()), classicRight(x.size());
    CorinEngine engine, classic;
    for (CorinEngine* e : {&engine, &classic}) {
        e->init(44100.0f);
        for (int v = 0; v < 5; ++v) e->setControl(EngineControl::priGainLeft, static_cast<float>(v), 0.7f);
    }
    EXPECT_EQ(engine.refinedEngine(), nullptr);
    EXPECT_FALSE(engine.preparationPending());
    const int asked = 40, prepared = 80;
    {
        test::AllocationScope scope;
        for (int k = 0; k * 512 < n; ++k) {
            const int i = k * 512;
            if (k == asked) engine.setControl(EngineControl::engine, 1.0f, 0.0f); // automation
            if (k == prepared) {
                EXPECT_TRUE(engine.preparationPending());
                EXPECT_EQ(scope.count(), 0u);
                break;
            }
            engine.process(512, x.data() + i, 1, left.data() + i, right.data() + i, 1);
            classic.process(512, x.data() + i, 1, classicLeft.data() + i, classicRight.data() + i, 1);
        }
    }
    const std::size_t waited = static_cast<std::size_t>(prepared) * 512;
    EXPECT_EQ(0, std::memcmp(left.data(), classicLeft.data(), waited * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(right.data(), classicRight.data(), waited * sizeof(float)));

    engine.prepare(); // the host thread's next call
    ASSERT_NE(engine.refinedEngine(), nullptr);
    EXPECT_FALSE(engine.preparationPending());
    test::AllocationScope scope;
    for (int i = static_cast<int>(waited); i < n; i += 512) {
        engine.process(512, x.data() + i, 1, left.data() + i, right.data() + i, 1);
        classic.process(512, x.data() + i, 1, classicLeft.data() + i, classicRight.data() + i, 1);
    }
    EXPECT_EQ(scope.count(), 0u);
    // The switch then runs as one made with the state in place: once warm, the refined engine plays.
    const int from = static_cast<int>(waited) + 8192;
    ASSERT_LT(from + 4096, n);
    double differs = 0.0;
    for (int i = from; i < from + 4096; ++i)
        differs += std::fabs(left[static_cast<std::size_t>(i)] - classicLeft[static_cast<std::size_t>(i)]);
    EXPECT_GT(differs, 1.0);
}

} // namespace
} // namespace tolvane
