// Presets through the VST 2.x shell's setter indices: link, the global settings and the copy command from
// the editor, the preset row's display.
#include "LinkableRows.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tolvane {
namespace {

using test::kLinkableIndices;
using test::RecordingEffect;

// value reads what is stored in a given preset, whichever one is current. getParameter gives the
// host's view, which for a global setting comes from the first preset, so tests compare the two to
// see where a write landed.
class PresetTest : public ::testing::Test {
protected:
    void SetUp() override { test::hostLog() = test::HostLog{}; }
    float value(int program, int index) const { return effect->programValue(program, index); }
    std::unique_ptr<RecordingEffect> effect = std::make_unique<RecordingEffect>();
};

// The value is rounded to the nearest quarter, halves upwards, and preset p answers to (p + 1) /
// 4. So 0.624 gives 2 quarters and preset 1, 0.625 gives 3 and preset 2. Zero quarters select
// nothing, and values above 1 stay at preset 3.
TEST_F(PresetTest, PresetValueThresholds) {
    const std::pair<float, int> cases[] = {{0.0f, -1},  {0.1f, -1},  {0.124f, -1}, {0.125f, 0},
                                           {0.25f, 0},  {0.375f, 1}, {0.624f, 1},  {0.625f, 2},
                                           {0.875f, 3}, {1.0f, 3},   {1.5f, 3},    {-0.3f, -1}};
    for (const auto& [v, preset] : cases) {
        effect->setProgram(1);
        // A solo is set before each write because a write to the preset row must end it, even one
        // that selects no preset.
        effect->setParameter(kSoloVoice, 3.0f);
        effect->setParameter(kParamPreset, v);
        EXPECT_EQ(preset < 0 ? 1 : preset, effect->getProgram()) << v;
        EXPECT_EQ(-1, effect->getSoloVoice()) << v;
        // The row keeps no value: it reads 0 again after the switch.
        EXPECT_EQ(0.0f, value(effect->getProgram(), kParamPreset));
    }
}

TEST_F(PresetTest, EditorLinkCopiesTheCurrentPresetsLinkableValues) {
    effect->setProgram(1);
    for (int i : kLinkableIndices) {
        // Each row gets a value of its own, so one copied to the wrong row would show.
        effect->setParameter(i, 0.01f * static_cast<float>(i));
    }
    effect->setParameter(voiceParam(1, kVoiceOn), 1.0f); // not linkable: stays in preset 2
    effect->setParameter(kSetLink, 1.0f);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(1.0f, value(p, kParamLink)) << p;
        for (int i : kLinkableIndices) {
            EXPECT_EQ(0.01f * static_cast<float>(i), value(p, i)) << p << " " << i;
        }
    }
    EXPECT_EQ(0.0f, value(0, voiceParam(1, kVoiceOn)));
    EXPECT_EQ(1.0f, effect->getParameter(kParamLink));

    // Switching link off through the editor copies nothing.
    effect->setParameter(kParamDirectPan, 0.9f); // linked: all presets
    // The write is made in preset 1, yet link also reads 0 in preset 2 below. After that the 0.3
    // written in preset 3 stays there, and preset 1 keeps the 0.9 it got while linked.
    effect->setParameter(kSetLink, 0.0f);
    effect->setProgram(3);
    effect->setParameter(kParamDirectPan, 0.3f);
    EXPECT_EQ(0.9f, value(1, kParamDirectPan));
    EXPECT_EQ(0.0f, value(2, kParamLink));
}

TEST_F(PresetTest, HostGlobalOutsidePresetOneStaysThere) {
    effect->setProgram(1);
    effect->clearLog();
    // The write is stored in the current preset alone. The core is sent no tune control, and the
    // host reads back the 0.5 of the first preset.
    effect->setParameter(kParamTune, 0.0f);
    EXPECT_EQ(0.0f, value(1, kParamTune));
    EXPECT_EQ(0.5f, value(0, kParamTune));
    EXPECT_EQ(0.5f, value(2, kParamTune));
    EXPECT_TRUE(effect->controlsNamed("tune").empty());
    EXPECT_EQ(0.5f, effect->getParameter(kParamTune));
    // The host's display text describes the value it reads back and hears, not the unheard copy.
    char text[64];
    effect->getParameterDisplay(kParamTune, text);
    EXPECT_STREQ("440", text);
}

TEST_F(PresetTest, EditorGlobalSettersReachEveryPresetFromAnyPreset) {
    struct Case {
        int setter;
        int target;
    } cases[] = {{kSetTune, kParamTune},
                 {kSetMidiChannel, kParamMidiChannel},
                 {kSetPresetHotkey, kParamPresetHotkey},
                 {kSetInputGain, kParamInputGain}};
    // The current preset is neither the first nor one with a special role, so the spread to the
    // other presets must come from the setter itself.
    effect->setProgram(2);
    for (const Case& c : cases) {
        effect->clearLog();
        effect->setParameter(c.setter, 0.25f);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(0.25f, value(p, c.target)) << c.setter << " " << p;
        }
    }
    EXPECT_EQ(0.25f, effect->getParameter(kParamTune));
    effect->clearLog();
    effect->setParameter(kSetTune, 1.0f);
    // The core is told at the start of the next block and not by the setter, so a block has to run
    // before the log is read.
    effect->nextBlock();
    ASSERT_EQ(1u, effect->controlsNamed("tune").size());
    EXPECT_EQ(453.0f, effect->controlsNamed("tune")[0].a);
    EXPECT_EQ(1.0f, effect->getParameter(kParamTune));
}

TEST_F(PresetTest, CopyUserScaleFromAnotherPreset) {
    for (int k = 0; k < 12; ++k) {
        // Entries 0 to 11 get 0.01 to 0.12, so a shifted or swapped entry would be noticed.
        effect->setParameter(userScaleParam(2, k), 0.01f * static_cast<float>(k + 1));
    }
    effect->setProgram(1);
    effect->setParameter(kCopyFromPreset, 0.0f);
    effect->setParameter(kCopyFromItem, 1.0f); // "USER 2"
    effect->setParameter(kCopyToItem, 3.0f);   // "USER 4"
    effect->clearLog();
    // The write itself starts the copy; a value of 0 is enough. Source preset, source item and
    // target item must be chosen before it, and the copy goes into the current preset.
    effect->setParameter(kCopyNow, 0.0f);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(0.01f * static_cast<float>(k + 1), value(1, userScaleParam(4, k))) << k;
    }
    // Voice 4 re-reads its scale once, at the next block, however many of its entries changed.
    effect->nextBlock();
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(4, effect->scales[0].voice);
    // The source preset's own fourth scale still has its default, so only the current preset was
    // written.
    EXPECT_EQ(128.0f / 255.0f, value(0, userScaleParam(4, 0)));
}

TEST_F(PresetTest, CopyVoiceSettingsFromAnotherPreset) {
    effect->setProgram(3);
    // Rows 23 to 30 are the eight rows of voice 2: a voice's block starts at 15 + 8 * (voice - 1).
    // They get 0.09 to 0.30.
    for (int i = 23; i <= 30; ++i) {
        effect->setParameter(i, 0.03f * static_cast<float>(i - 20));
    }
    effect->setProgram(0);
    effect->setParameter(kCopyFromPreset, 3.0f);
    effect->setParameter(kCopyFromItem, 7.0f); // "SETTING 2"
    effect->setParameter(kCopyToItem, 7.0f);
    effect->clearLog();
    effect->setParameter(kCopyNow, 0.0f);
    for (int i = 23; i <= 30; ++i) {
        EXPECT_EQ(0.03f * static_cast<float>(i - 20), value(0, i)) << i;
    }
    EXPECT_EQ(0.5f, value(0, 22)); // "h1 pan" untouched
    // At the next block voice 2 takes its scale and its mix once each, for all the rows copied.
    effect->nextBlock();
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(2, effect->scales[0].voice);
    const auto mixes = effect->controlsNamed("pri_gain_l");
    ASSERT_EQ(1u, mixes.size());
    EXPECT_EQ(2.0f, mixes[0].a);
}

TEST_F(PresetTest, CopyBetweenVoiceBlocksAndTheDirectBlock) {
    effect->setProgram(1);
    effect->setParameter(15 + 5, 0.7f); // "h1 quantise"
    effect->setParameter(kParamDualPan, 0.1f);
    effect->setProgram(0);
    // Items 6 to 9 are the voices' settings and item 5 is the direct block. Copying 6 to 9 moves
    // row 15 + 5 to row 39 + 5, keeping its place within the block.
    effect->setParameter(kCopyFromPreset, 1.0f);
    effect->setParameter(kCopyFromItem, 6.0f);
    effect->setParameter(kCopyToItem, 9.0f);
    effect->setParameter(kCopyNow, 0.0f);
    EXPECT_EQ(0.7f, value(0, 39 + 5)); // "h4 quantise"
    effect->setParameter(kCopyFromItem, 5.0f);
    effect->setParameter(kCopyToItem, 5.0f);
    effect->setParameter(kCopyNow, 0.0f);
    EXPECT_EQ(0.1f, value(0, kParamDualPan));
}

TEST_F(PresetTest, MismatchedOrRefusedCopySelectionsDoNothing) {
    effect->setProgram(1);
    // The source preset gets values that differ from the target's, so a copy that went ahead would
    // have something to change.
    effect->setParameter(userScaleParam(1, 0), 0.9f);
    effect->setParameter(15, 1.0f);
    effect->setProgram(0);
    effect->setParameter(kCopyFromPreset, 1.0f);
    // Items fall into three kinds: user scales (0 to 3), the direct block (5) and voice settings
    // (6 to 9). Source and target must be of the same kind.
    const std::pair<float, float> mismatched[] = {{0.0f, 6.0f}, {6.0f, 0.0f}, {5.0f, 6.0f}, {7.0f, 5.0f}};
    for (const auto& [from, to] : mismatched) {
        effect->setParameter(kCopyFromItem, from);
        effect->setParameter(kCopyToItem, to);
        effect->clearLog();
        effect->setParameter(kCopyNow, 0.0f);
        EXPECT_TRUE(effect->controls.empty()) << from << " " << to;
    }
    // "USER ALL", "SETTING ALL" and values outside the lists leave the selections as they were.
    effect->setParameter(kCopyFromItem, 0.0f);
    effect->setParameter(kCopyToItem, 0.0f);
    // A NaN must be refused before the conversion to int, which is undefined for it. For the
    // source preset, 4 is out of range as well, since presets run from 0 to 3.
    for (float bad : {4.0f, 10.0f, -1.0f, 11.0f, std::nanf("")}) {
        effect->setParameter(kCopyFromItem, bad);
        effect->setParameter(kCopyToItem, bad);
        effect->setParameter(kCopyFromPreset, bad);
    }
    EXPECT_EQ(0, effect->getCopySourceItem());
    EXPECT_EQ(0, effect->getCopyTargetItem());
    EXPECT_EQ(1, effect->getCopySourcePreset());
    effect->setParameter(kCopyFromPreset, 4.5f);
    EXPECT_EQ(1, effect->getCopySourcePreset());
    effect->setParameter(kCopyFromPreset, 3.9f); // truncated
    EXPECT_EQ(3, effect->getCopySourcePreset());
}

} // namespace
} // namespace tolvane
