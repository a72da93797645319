// The readout of the tracked note: values the audio thread publishes after its blocks, shown by the
// editor's idle; nothing while no pitch is tracked, so the panel is then as it always was.
#include "EditorFixture.h"

#include <cmath>

namespace tolvane::test {
namespace {

class PitchReadout : public EditorTest {
protected:
    // Blocks of a sine (or silence) through the effect's own audio call, as a host's audio thread runs it.
    void sing(double hz, int blocks, float amplitude = 0.5f) {
        effect->setSampleRate(44100.0f);
        effect->setBlockSize(512);
        effect->resume();
        std::vector<float> in(512), left(512), right(512);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 512; ++i)
                in[std::size_t(i)] =
                    amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * (phase++) / 44100.0));
            float* inputs[2] = {in.data(), in.data()};
            float* outputs[2] = {left.data(), right.data()};
            effect->processReplacing(inputs, outputs, 512);
        }
    }
    long phase = 0;
};

TEST_F(PitchReadout, ShowsTheNoteSungAndNothingOnceTheVoiceStops) {
    open();
    idle();
    const std::vector<std::uint32_t> quiet(frame().getPixels(), frame().getPixels() + 564 * 556);
    EXPECT_EQ(editor->pitchReadoutView(), nullptr);

    // 223 Hz: A3 and 23 cents.
    sing(220.0 * std::pow(2.0, 0.23 / 12.0), 40);
    EXPECT_NEAR(effect->getTrackedNote(), 57.23f, 0.05f);
    idle();
    EXPECT_STREQ(editor->pitchReadoutText(), "A3 +23");
    ASSERT_NE(editor->pitchReadoutView(), nullptr);
    EXPECT_TRUE(frame().isChild(editor->pitchReadoutView()));
    EXPECT_FALSE(std::equal(quiet.begin(), quiet.end(), frame().getPixels()));

    // Not on the user-scale page.
    click(HarmonizerEditor::kTagPageButton);
    EXPECT_FALSE(frame().isChild(editor->pitchReadoutView()));
    click(HarmonizerEditor::kTagPageButton);
    EXPECT_TRUE(frame().isChild(editor->pitchReadoutView()));

    sing(0.0, 200, 0.0f);
    EXPECT_EQ(effect->getTrackedNote(), 0.0f);
    idle();
    EXPECT_STREQ(editor->pitchReadoutText(), "");
    EXPECT_FALSE(frame().isChild(editor->pitchReadoutView()));
    EXPECT_TRUE(std::equal(quiet.begin(), quiet.end(), frame().getPixels()));
}

// Key learning heard E minor: shown beside the note while one is tracked, nothing otherwise; a click on the
// readout listens afresh ("key learn" on, as a host hears it), shown as "?" until it is sure.
TEST_F(PitchReadout, ShowsTheHeardKeyAndAClickStartsKeyLearning) {
    open();
    idle();
    const std::vector<std::uint32_t> quiet(frame().getPixels(), frame().getPixels() + 564 * 556);
    effect->publishHeardKey(4 + 12);
    idle();
    EXPECT_STREQ(editor->pitchReadoutText(), "");
    EXPECT_TRUE(std::equal(quiet.begin(), quiet.end(), frame().getPixels()));
    sing(220.0, 40);
    idle();
    EXPECT_STREQ(editor->pitchReadoutText(), "A3 +0 Em");

    clearLogs();
    headless::click(frame(), CPoint(HarmonizerEditor::kReadoutLeft + 10, HarmonizerEditor::kReadoutTop + 5));
    EXPECT_EQ(automation(), (std::vector<ParamCall>{{kParamKeyLearn, 1.0f}}));
    EXPECT_EQ(effect->getParameter(kParamKeyLearn), 1.0f);
    idle();
    EXPECT_STREQ(editor->pitchReadoutText(), "A3 +0 ?");
}

} // namespace
} // namespace tolvane::test
