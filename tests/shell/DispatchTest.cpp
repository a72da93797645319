// The VST 2.x shell's commands on setter indices (solo, copy) and the indices it ignores, as the core and the
// editor see them.
#include "ShellTestSupport.h"

#include "CorinEngine.h"
#include "HarmonyData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tolvane {
namespace {

using test::norm;
using test::RecordingEffect;

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { test::hostLog() = test::HostLog{}; }
    void set(int index, double plain) { effect->setParameter(index, norm(index, plain)); }
    // The four gains are primary left, primary right, double left, double right. The tolerance of
    // 1e-4 matches the four decimals that most expected values are written with.
    void expectGains(int slot, std::array<float, 4> expected) {
        const std::array<float, 4> got = effect->gains(slot);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(expected[k], got[k], 1e-4) << "slot " << slot << " gain " << k;
        }
    }
    std::unique_ptr<RecordingEffect> effect = std::make_unique<RecordingEffect>();
};

TEST_F(DispatchTest, SoloSilencesTheOthersAndSoundsTheSoloedVoice) {
    set(15, 1); // h1 on
    effect->clearLog();
    // The solo index takes the slot number itself, not a normalised value.
    effect->setParameter(kSoloVoice, 2.0f);
    EXPECT_EQ(2, effect->getSoloVoice());
    EXPECT_EQ(20u, effect->controls.size()); // four gains for each of the five slots
    expectGains(0, {0, 0, 0, 0});
    expectGains(1, {0, 0, 0, 0});
    expectGains(2, {0.7071f, 0.7071f, 0, 0}); // "h2" and "h2 dual" are off, the solo sounds its primary
    expectGains(3, {0, 0, 0, 0});
    expectGains(4, {0, 0, 0, 0});

    effect->clearLog();
    effect->setParameter(kSoloVoice, 2.9f); // truncates to the same slot: nothing resent
    EXPECT_TRUE(effect->controls.empty());
    // 5 and -2 lie outside the range and NaN has no slot, so all three are dropped and the solo
    // stays on 2. Of the negative values tried here, -1 is the one with a meaning: it ends the
    // solo.
    effect->setParameter(kSoloVoice, 5.0f);
    effect->setParameter(kSoloVoice, -2.0f);
    effect->setParameter(kSoloVoice, std::nanf(""));
    EXPECT_TRUE(effect->controls.empty());
    EXPECT_EQ(2, effect->getSoloVoice());

    // Slot 1 sounds again because h1 was switched on at the start, while slot 2 goes silent
    // because its sound came from the solo.
    effect->setParameter(kSoloVoice, -1.0f);
    expectGains(0, {0.7071f, 0.7071f, 0, 0});
    expectGains(1, {0.7071f, 0.7071f, 0, 0});
    expectGains(2, {0, 0, 0, 0});

    // Any "preset" write ends the solo, even one that chooses nothing.
    effect->setParameter(kSoloVoice, 0.0f);
    // 0.05 is too small to select a preset, so the change in gains below comes from ending the
    // solo and not from a recall.
    effect->setParameter(kParamPreset, 0.05f);
    EXPECT_EQ(-1, effect->getSoloVoice());
    // The cleared solo is heard too: every voice sounds from its parameters again.
    expectGains(0, {0.7071f, 0.7071f, 0, 0});
    expectGains(1, {0.7071f, 0.7071f, 0, 0});
    expectGains(2, {0, 0, 0, 0});

    // Without a solo, a "preset" write that chooses nothing sends nothing.
    effect->clearLog();
    effect->setParameter(kParamPreset, 0.0f);
    EXPECT_TRUE(effect->controls.empty());
}

TEST_F(DispatchTest, IgnoredIndicesChangeNothing) {
    effect->clearLog();
    for (int index : {-1, kNumCorinParams, 120, 148, 153, 157, 164, 1000}) {
        effect->setParameter(index, 0.5f);
    }
    EXPECT_TRUE(effect->controls.empty());
    EXPECT_EQ(0, effect->getProgram());
}

TEST_F(DispatchTest, EditorLinkSeesEveryChange) {
    test::FakeLink link;
    effect->attachLink(&link);

    effect->setParameter(kParamDirectPan, 0.25f);
    effect->setParameter(kSoloVoice, 1.0f);
    effect->setParameter(kCopyFromItem, 3.0f);
    ASSERT_EQ(3u, link.parameters.size());
    EXPECT_EQ(std::make_pair(int{kParamDirectPan}, 0.25f), link.parameters[0]);
    EXPECT_EQ(std::make_pair(int{kSoloVoice}, 1.0f), link.parameters[1]);
    EXPECT_EQ(std::make_pair(int{kCopyFromItem}, 3.0f), link.parameters[2]);
    EXPECT_EQ(1, link.postUpdates); // only the pan redraws

    // Rows that do not redraw: "Preset hotkey", "link", user-scale steps.
    link.postUpdates = 0;
    effect->setParameter(kParamPresetHotkey, 1.0f);
    effect->setParameter(kParamLink, 0.0f);
    effect->setParameter(userScaleParam(2, 3), 0.6f);
    EXPECT_EQ(0, link.postUpdates);

    // A preset recall: every parameter reaches the editor, then presetChanged and one postUpdate.
    link.parameters.clear();
    link.postUpdates = 0;
    effect->setProgram(2);
    EXPECT_EQ(static_cast<std::size_t>(kNumCorinParams), link.parameters.size());
    EXPECT_EQ(1, link.presetChanges);
    const int redrawsDuringRecall = link.postUpdates;
    link.answer = false;
    effect->setProgram(1);
    EXPECT_EQ(redrawsDuringRecall - 1, link.postUpdates - redrawsDuringRecall);

    std::string name = "Choir";
    link.answer = true;
    link.postUpdates = 0;
    effect->setProgramName(&name[0]);
    EXPECT_EQ(std::vector<int>{1}, link.nameChanges);
    EXPECT_EQ(1, link.postUpdates);

    test::StereoBuffers buffers(16, 0.6f, 0.6f);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 16);
    EXPECT_EQ(std::vector<int>{2}, link.levels);
    effect->attachLink(nullptr);
}

} // namespace
} // namespace tolvane
