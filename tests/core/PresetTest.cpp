// Presets on the core: choosing them, global settings and link mode.
#include "CoreTestSupport.h"
#include "LinkableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tolvane {
namespace {

using test::kLinkableIndices;
using test::RecordingCore;

// Googletest builds a new fixture, and so a new core, for each test, so edits to one test's
// presets never reach the next.
class PresetTest : public ::testing::Test {
protected:
    float value(int program, int index) const { return effect->programValue(program, index); }
    std::unique_ptr<RecordingCore> effect = std::make_unique<RecordingCore>();
};

TEST_F(PresetTest, LinkableParameters) {
    int count = 0;
    // Starts at -2 so that negative indices are asked too. Each hit must match the next entry of
    // the expected list, which therefore has to be in ascending order; the final count catches a
    // missing tail.
    for (int i = -2; i < 200; ++i) {
        if (CorinPlugin::isLinkable(i)) {
            EXPECT_EQ(kLinkableIndices[count], i);
            ++count;
        }
    }
    EXPECT_EQ(27, count);
}

TEST_F(PresetTest, RecallReappliesTheWholePreset) {
    effect->setProgram(2);
    // Gives preset index 2 a pan that differs from preset 0, so the gains checked below show which
    // of the two is heard.
    effect->setParameter(kParamDirectPan, 0.0f);
    effect->setProgram(0);
    effect->clearLog();
    // The preset row maps 0..1 onto -1..3, so 0.75 gives 0.75 * 4 - 1 = 2.
    effect->setParameter(kParamPreset, 0.75f);
    EXPECT_EQ(2, effect->getProgram());
    // Preset 3's hard-left direct voice is heard, but its global rows are not re-applied.
    effect->nextBlock();
    const auto gains = effect->gains(0);
    EXPECT_NEAR(1.0f, gains[0], 1e-6);
    EXPECT_NEAR(0.0f, gains[1], 1e-6);
    EXPECT_TRUE(effect->controlsNamed("tune").empty());
    EXPECT_TRUE(effect->controlsNamed("pitchtrack_gain").empty());
    // Empties the log again so that the counts below come from setProgram alone, which does send
    // the global rows, once each.
    effect->clearLog();
    effect->setProgram(0);
    effect->nextBlock();
    EXPECT_EQ(1u, effect->controlsNamed("tune").size());
    EXPECT_EQ(1u, effect->controlsNamed("pitchtrack_gain").size());
}

TEST_F(PresetTest, LinkSpreadsLinkableValuesToEveryPreset) {
    effect->setParameter(kParamLink, 1.0f); // preset 1 current: rule G1
    // Leaves preset 0 after link is on everywhere, so the edit below has to spread from a preset
    // other than the first.
    effect->setProgram(2);
    effect->setParameter(29, 0.4f); // "h2 level"
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(0.4f, value(p, 29)) << p;
    }
    // Scales are not linkable.
    effect->setParameter(25, 0.5f);
    EXPECT_EQ(0.5f, value(2, 25));
    EXPECT_EQ(19.0f / 36.0f, value(1, 25));
}

TEST_F(PresetTest, WithoutLinkOnlyTheCurrentPresetChanges) {
    effect->setProgram(2);
    effect->setParameter(29, 0.4f);
    EXPECT_EQ(0.4f, value(2, 29));
    EXPECT_EQ(1.0f, value(0, 29));
    EXPECT_EQ(1.0f, value(3, 29));
}

TEST_F(PresetTest, HostLinkFromPresetOneCopiesNothingElse) {
    effect->setProgram(1);
    // Made while link is still off, so only preset 1 holds 0.2. Turning link on later must leave
    // this difference alone.
    effect->setParameter(kParamDirectPan, 0.2f);
    effect->setProgram(0);
    effect->setParameter(kParamLink, 1.0f);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(1.0f, value(p, kParamLink));
    }
    EXPECT_EQ(0.2f, value(1, kParamDirectPan));
    EXPECT_EQ(0.5f, value(0, kParamDirectPan));
}

// The editor's all-presets setter takes every row of global scope, from whichever preset is current, and
// nothing else; the first 96 rows keep the five it always took.
TEST_F(PresetTest, TheAllPresetsSetterTakesEveryGlobalRowAndOnlyThose) {
    const char* const globals[] = {"midi ch",  "tune",        "input gain", "Preset hotkey", "link",
                                   "midi out", "midi out ch", "engine",     "unvoiced"};
    for (int i = -1; i <= kNumCorinParams; ++i) {
        bool named = false;
        for (const char* g : globals) named = named || paramIndexOf(g) == i;
        EXPECT_EQ(named, CorinPlugin::isGlobalSetting(i)) << i;
    }
    // Preset 0 would prove little, because a plain host write of a global row there already
    // reaches every preset.
    effect->setProgram(2);
    effect->clearLog();
    effect->setGlobalSetting(kParamEngine, 1.0f);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(1.0f, value(p, kParamEngine)) << p;
    }
    EXPECT_EQ(1.0f, effect->getParameter(kParamEngine));
    // Four presets are written but the engine is told once. The assertion also guards the [0]
    // access that follows.
    ASSERT_EQ(1u, effect->controlsNamed("engine").size());
    EXPECT_EQ(1.0f, effect->controlsNamed("engine")[0].a);
    // The key row is not global, so the call must change nothing, not even in the current preset.
    effect->setGlobalSetting(kParamKey, 0.5f);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(0.0f, value(p, kParamKey)) << p;
    }
}

TEST_F(PresetTest, HostGlobalInPresetOneReachesEveryPreset) {
    effect->setParameter(kParamMidiChannel, 1.0f);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(1.0f, value(p, kParamMidiChannel));
    }
    EXPECT_EQ(16, effect->getMidiBaseChannel());
}

} // namespace
} // namespace tolvane
