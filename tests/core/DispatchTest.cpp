// Parameter dispatch on the core: what every row sends to the engine, the pan law, scales, globals, the
// editor link.
#include "CoreTestSupport.h"

#include "CorinEngine.h"
#include "HarmonyData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tolvane {
namespace {

using test::norm;
using test::RecordingCore;

// Level rows take their plain value as a linear gain, so the decibels are converted first: -6 dB
// is 0.5012. The direct level row stands in for the other level rows, which have the same -24 to 0
// dB range.
float levelDb(double db) {
    return static_cast<float>(corinParamTable[kParamDirectLevel].normalizedValue(std::pow(10.0, db / 20.0)));
}

// The usual path of a test is to write rows by plain value, run a block that carries them to the
// engine, and read the recorded log.
class DispatchTest : public ::testing::Test {
protected:
    void set(int index, double plain) { effect->setParameter(index, norm(index, plain)); }
    // The gains the engine holds from the next block on.
    void expectGains(int slot, std::array<float, 4> expected) {
        // Written rows wait for a block, so one has to run before the log is read. The log is not
        // cleared here, so a gain sent in an earlier block still counts.
        effect->nextBlock();
        const std::array<float, 4> got = effect->gains(slot);
        for (std::size_t k = 0; k < 4; ++k) {
            // The tolerance covers expected values rounded to four decimals. A gain that was never
            // sent reads -1 and fails, even where 0 is expected.
            EXPECT_NEAR(expected[k], got[k], 1e-4) << "slot " << slot << " gain " << k;
        }
    }
    std::unique_ptr<RecordingCore> effect = std::make_unique<RecordingCore>();
};

// A position p and its mirror 1 - p share constant power: 0.25 gives sqrt(0.1) = 0.316228, and
// VoiceMixGains expects sqrt(0.9) = 0.948683 on the opposite side. The ends are compared exactly,
// so a hard-panned voice leaves no residue on the other side.
TEST_F(DispatchTest, PanLaw) {
    EXPECT_EQ(0.0, CorinPlugin::panLaw(0.0));
    EXPECT_NEAR(std::sqrt(0.5), CorinPlugin::panLaw(0.5), 1e-15);
    EXPECT_EQ(1.0, CorinPlugin::panLaw(1.0));
    EXPECT_NEAR(0.316228, CorinPlugin::panLaw(0.25), 1e-6);
}

TEST_F(DispatchTest, DefaultPresetSoundsOnlyTheDirectVoiceAtCentre) {
    effect->setProgram(0);
    expectGains(0, {0.7071f, 0.7071f, 0.0f, 0.0f});
    // The harmony voices must be sent explicit zeros; sending nothing would leave -1 in the
    // result.
    for (int slot = 1; slot <= 4; ++slot) {
        expectGains(slot, {0.0f, 0.0f, 0.0f, 0.0f});
    }
}

struct MixCase {
    const char* what;
    std::vector<std::pair<int, double>> plain; // parameter, plain value (level rows in dB)
    int slot;
    std::array<float, 4> gains;
};

// A doubled harmony voice gets its primary gains swapped and scaled by 0.7 as the secondary pair:
// 0.9010 * 0.7 = 0.6307 and 0.4338 * 0.7 = 0.3037. The dual of slot 0 has its own level and pan
// rows and no such factor: -24 dB at centre is 0.0631 * 0.7071, about 0.0446.
TEST_F(DispatchTest, VoiceMixGains) {
    const MixCase cases[] = {
        {"h1 centre", {{15, 1}, {21, 0}, {22, 0}}, 1, {0.7071f, 0.7071f, 0.0f, 0.0f}},
        {"h1 doubled spreads apart", {{15, 1}, {16, 1}}, 1, {0.4338f, 0.9010f, 0.6307f, 0.3037f}},
        {"h2 doubled spreads the other way", {{23, 1}, {24, 1}}, 2, {0.9010f, 0.4338f, 0.3037f, 0.6307f}},
        {"h3 doubled like h1", {{31, 1}, {32, 1}}, 3, {0.4338f, 0.9010f, 0.6307f, 0.3037f}},
        {"h1 hard left, no spread at the extreme",
         {{15, 1}, {16, 1}, {22, -50}},
         1,
         {1.0f, 0.0f, 0.7f, 0.0f}},
        {"h4 hard right doubled", {{39, 1}, {40, 1}, {46, 50}}, 4, {0.0f, 1.0f, 0.0f, 0.7f}},
        {"h3 double without its voice", {{31, 0}, {32, 1}}, 3, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"h1 at -6 dB", {{15, 1}, {21, -6}}, 1, {0.3544f, 0.3544f, 0.0f, 0.0f}},
        {"direct off, dual on at pan 25", {{6, 0}, {9, 1}, {14, 25}}, 0, {0.0f, 0.0f, 0.316228f, 0.948683f}},
        {"direct and dual, no spread",
         {{6, 1}, {9, 1}, {8, -25}, {13, -24}},
         0,
         {0.948683f, 0.316228f, 0.0446684f, 0.0446684f}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh core per case keeps the rows of one case out of the next, since a case lists
        // only the rows it changes.
        effect = std::make_unique<RecordingCore>();
        for (const auto& [index, plain] : c.plain) {
            if (corinParamTable[index].kind == ParamKind::level) {
                effect->setParameter(index, levelDb(plain));
            } else {
                set(index, plain);
            }
        }
        expectGains(c.slot, c.gains);
    }
}

// A write waits for the next block point; there a voice takes one mix and one scale for all the writes to
// its rows, from the values stored last.
TEST_F(DispatchTest, RowsWrittenBetweenBlocksReachTheEngineOnceAtTheNextBlock) {
    effect->clearLog();
    set(voiceParam(1, kVoiceOn), 1);
    // Only the last value may count: -6 dB at centre is 0.5012 * 0.7071 = 0.3544.
    for (const double db : {-12.0, -3.0, -6.0}) {
        effect->setParameter(voiceParam(1, kVoiceLevel), levelDb(db));
    }
    set(voiceParam(1, kVoicePan), 0);
    for (int k = 0; k < 12; ++k) {
        set(userScaleParam(2, k), k);
    }
    set(voiceParam(2, kVoiceScale), kScaleUser);
    EXPECT_TRUE(effect->controls.empty());
    EXPECT_TRUE(effect->scales.empty());
    effect->nextBlock();
    // Five writes to voice 1's rows make one mix. This is counted before expectGains() runs a
    // further block.
    ASSERT_EQ(1u, effect->controlsNamed("pri_gain_l").size());
    expectGains(1, {0.3544f, 0.3544f, 0.0f, 0.0f});
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(2, effect->scales[0].voice);
    EXPECT_EQ((std::array<int, 12>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), effect->scales[0].offsets);
    // Nothing written since: the next block sends nothing.
    effect->controls.clear();
    effect->scales.clear();
    // The vectors are emptied directly because clearLog() runs a block of its own, which would
    // swallow a repeated send.
    effect->nextBlock();
    EXPECT_TRUE(effect->controls.empty());
    EXPECT_TRUE(effect->scales.empty());
}

// Two threads writing one row at the same moment can leave its count as one of them set it: the row's
// value then differs from the one applied, and the next block with any row written applies it. (The value
// stored without a count stands for the write whose count was lost.)
TEST_F(DispatchTest, ARowWhoseWriteCountWasLostIsAppliedWithTheNextWrittenRow) {
    set(voiceParam(1, kVoiceOn), 1);
    effect->clearLog();
    effect->storeValue(0, voiceParam(1, kVoicePan), norm(voiceParam(1, kVoicePan), -50));
    effect->nextBlock();
    EXPECT_TRUE(effect->controls.empty()); // nothing raised the flag yet
    set(kParamKey, 3);
    // The key row has nothing to do with voice 1's pan, yet its block finds the stored -50 and
    // sends hard left, 1 and 0.
    expectGains(1, {1.0f, 0.0f, 0.0f, 0.0f});
}

// Row 25 is voice 2's scale row, 15 + 8 + 2. The "midi" control carries the voice in a; in b, 0
// hands the voice to MIDI and -1 takes it back.
TEST_F(DispatchTest, ScaleMidiAndBack) {
    effect->clearLog();
    set(25, kScaleMidi);
    effect->nextBlock();
    ASSERT_EQ(1u, effect->controlsNamed("midi").size());
    EXPECT_EQ(2.0f, effect->controlsNamed("midi")[0].a);
    EXPECT_EQ(0.0f, effect->controlsNamed("midi")[0].b);
    EXPECT_TRUE(effect->scales.empty());
    EXPECT_TRUE(effect->isMidiVoice(2));

    effect->clearLog();
    set(25, kScaleUnison);
    effect->nextBlock();
    ASSERT_EQ(1u, effect->controlsNamed("midi").size());
    EXPECT_EQ(-1.0f, effect->controlsNamed("midi")[0].b);
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(2, effect->scales[0].voice);
    EXPECT_EQ((std::array<int, 12>{}), effect->scales[0].offsets);
    EXPECT_FALSE(effect->isMidiVoice(2));
}

TEST_F(DispatchTest, NamedScalesAreParsedWithGapsFilled) {
    // Scales 0 and 1 are MIDI and User, which have no fixed list of offsets, so the loop starts at
    // 2.
    for (int s = 2; s < kNumScales; ++s) {
        effect->clearLog();
        set(17, s);
        effect->nextBlock();
        ASSERT_EQ(1u, effect->scales.size()) << s;
        int expected[12];
        parseScaleString(scaleStrings[s], expected, false);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(expected[k], effect->scales[0].offsets[static_cast<std::size_t>(k)]) << s << " " << k;
        }
    }
}

TEST_F(DispatchTest, UserScaleOfTheVoiceIsReadFromItsRows) {
    set(userScaleParam(3, 5), 4);
    set(userScaleParam(3, 0), -128);
    set(userScaleParam(3, 11), 100);
    // The steps are already applied when the voice switches to User, so the switch itself must
    // read the stored rows. Steps not written stay 0.
    effect->clearLog();
    set(voiceParam(3, kVoiceScale), kScaleUser);
    effect->nextBlock();
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(3, effect->scales[0].voice);
    EXPECT_EQ((std::array<int, 12>{-128, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 100}), effect->scales[0].offsets);
    EXPECT_EQ(-1.0f, effect->controlsNamed("midi").at(0).b);

    // A changed step while the voice uses "User": the user scale is sent again.
    effect->clearLog();
    set(userScaleParam(3, 5), -3);
    effect->nextBlock();
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(-3, effect->scales[0].offsets[5]);
}

// A step write causes the voice's scale to be sent whichever scale it uses, but the offsets are
// built from the selected one, so the written 7 plays no part.
TEST_F(DispatchTest, UserScaleStepWhileTheVoiceUsesANamedScaleResendsThatScale) {
    set(voiceParam(3, kVoiceScale), 20);
    effect->clearLog();
    set(userScaleParam(3, 5), 7);
    effect->nextBlock();
    ASSERT_EQ(1u, effect->scales.size());
    EXPECT_EQ(3, effect->scales[0].voice);
    int expected[12];
    parseScaleString(scaleStrings[20], expected, false);
    EXPECT_EQ(0, std::memcmp(expected, effect->scales[0].offsets.data(), sizeof expected));
}

TEST_F(DispatchTest, GlobalControls) {
    effect->clearLog();
    set(kParamKey, 9);
    set(kParamTune, 432);
    set(kParamMidiChannel, 14);
    set(kParamInputGain, 6);
    effect->nextBlock();
    EXPECT_EQ(9.0f, effect->controlsNamed("basekey").at(0).a);
    EXPECT_EQ(432.0f, effect->controlsNamed("tune").at(0).a);
    EXPECT_EQ(14, effect->getMidiBaseChannel());
    // 10^(6 / 20) = 1.9953. The comparisons that follow are exact because the core, the control
    // and the engine hold the same float.
    EXPECT_NEAR(1.9953f, effect->getInputGain(), 1e-4);
    EXPECT_EQ(effect->getInputGain(), effect->controlsNamed("pitchtrack_gain").at(0).a);
    EXPECT_EQ(effect->getInputGain(), effect->getEngine().trackerGain());
}

// The engine's mode and its unvoiced rule are settings of the whole plug-in: preset 1's value is sent, a
// write in another preset is kept out, and a preset change leaves the mode as it was.
TEST_F(DispatchTest, EngineRowsSendTheirValueAndStayAcrossPresets) {
    struct Row {
        int index;
        const char* control;
    };
    for (const Row row : {Row{kParamEngine, "engine"}, Row{kParamUnvoiced, "unvoiced"}}) {
        // The pass before ended in preset 3, where a write to these rows does not reach the
        // engine, so each pass returns to preset 1 first.
        effect->setProgram(0);
        effect->clearLog();
        set(row.index, 1);
        set(row.index, 0);
        set(row.index, 1);
        // No block has run since the writes: these rows are sent at the write itself, once per
        // write, unlike the rows that wait and merge.
        const auto sent = effect->controlsNamed(row.control);
        ASSERT_EQ(3u, sent.size()) << row.control;
        EXPECT_EQ(1.0f, sent[0].a);
        EXPECT_EQ(0.0f, sent[1].a);
        EXPECT_EQ(1.0f, sent[2].a);
        effect->setProgram(2);
        set(row.index, 0);
        EXPECT_EQ(3u, effect->controlsNamed(row.control).size()) << row.control;
        EXPECT_EQ(1.0f, effect->getParameter(row.index)) << row.control;
    }
}

TEST_F(DispatchTest, VoiceControlsCarryTheSlotAndThePlainValue) {
    effect->clearLog();
    set(kParamDualRandom, 40);
    set(kParamDualFormant, -20);
    set(kParamDualQuantise, 100);
    set(voiceParam(2, kVoiceRandom), 10);
    set(voiceParam(4, kVoiceFormant), 50);
    set(voiceParam(3, kVoiceQuantise), 70);
    effect->nextBlock();
    const auto random = effect->controlsNamed("random");
    const auto formant = effect->controlsNamed("formant");
    const auto quantize = effect->controlsNamed("quantize");
    ASSERT_EQ(2u, random.size());
    ASSERT_EQ(2u, formant.size());
    ASSERT_EQ(2u, quantize.size());
    EXPECT_EQ(0.0f, random[0].a);
    EXPECT_EQ(40.0f, random[0].b);
    EXPECT_EQ(2.0f, random[1].a);
    EXPECT_EQ(10.0f, random[1].b);
    EXPECT_EQ(-20.0f, formant[0].b);
    EXPECT_EQ(4.0f, formant[1].a);
    EXPECT_EQ(50.0f, formant[1].b);
    EXPECT_EQ(100.0f, quantize[0].b);
    EXPECT_EQ(3.0f, quantize[1].a);
    EXPECT_EQ(70.0f, quantize[1].b);
}

TEST_F(DispatchTest, GetParameterOfPresetAndGlobals) {
    effect->setParameter(kParamPreset, 1.0f);
    // The preset row runs from -1 to 3, so 1.0 selects program 3. The row itself reads back as 0,
    // its -1 position.
    EXPECT_EQ(3, effect->getProgram());
    EXPECT_EQ(0.0f, effect->getParameter(kParamPreset));
    EXPECT_EQ(0.0f, effect->programValue(3, kParamPreset)); // never stored

    effect->setProgram(0);
    set(kParamTune, 450);
    effect->setProgram(1);
    set(kParamTune, 430); // stays in preset 2, unheard
    EXPECT_EQ(norm(kParamTune, 430), effect->programValue(1, kParamTune));
    // Tune is global, so it is read from program 0 while program 1 is current. The direct pan
    // below is read from the current program.
    EXPECT_EQ(norm(kParamTune, 450), effect->getParameter(kParamTune));
    EXPECT_EQ(effect->programValue(0, kParamLink), effect->getParameter(kParamLink));
    set(kParamDirectPan, 10);
    EXPECT_EQ(norm(kParamDirectPan, 10), effect->getParameter(kParamDirectPan));
    EXPECT_EQ(0.0f, effect->getParameter(150));
}

TEST_F(DispatchTest, GlobalWrittenOutsidePresetOneIsNeitherAppliedNorRedrawn) {
    test::FakeLink link;
    effect->attachLink(&link);
    effect->setProgram(2);
    // The preset change may itself have asked for a redraw; only those caused by the write are to
    // count.
    link.postUpdates = 0;
    effect->clearLog();
    set(kParamTune, 430);
    EXPECT_TRUE(effect->controls.empty());
    EXPECT_EQ(0, link.postUpdates);
    EXPECT_EQ(kParamTune, link.parameters.back().first); // still forwarded
    // The link is a local and goes before the fixture's core, so the core must let go of its
    // pointer first.
    effect->attachLink(nullptr);
}

} // namespace
} // namespace tolvane
