// Controls follow the effect: host automation, preset recall, the input meter, and what changes
// arriving on the audio thread may do.
#include "EditorFixture.h"

#include "AllocationCounter.h"
#include "EditorTables.h"
#include "EditorText.h"

#include <cstring>

namespace tolvane::test {
namespace {

using Refresh = EditorTest;
using E = HarmonizerEditor;

// Values are checked right after setParameter, without an idle call between: controls take the new
// value at once and only the drawing waits.
TEST_F(Refresh, HostAutomationShowsInTheOpenWindow) {
    open();
    idle();
    // The idle call has used up the updates left by opening, so a pending one later on comes from
    // the change under test.
    ASSERT_FALSE(editor->isUpdatePending());
    effect->setParameter(voiceParam(2, kVoiceLevel), 0.4f);
    EXPECT_FLOAT_EQ(editor->column(2).knobs[E::kLevel]->getValue(), 0.4f);
    char text[32];
    // The expected text comes from the parameter table itself, so the test asks for agreement with
    // the table and not for a fixed string.
    corinParamTable[voiceParam(2, kVoiceLevel)].formatValue(0.4, text, sizeof text);
    EXPECT_STREQ(editor->column(2).fields[E::kLevel]->getText(), text);
    EXPECT_TRUE(editor->isUpdatePending());

    effect->setParameter(kParamDirectPan, 0.0f);
    EXPECT_STREQ(as<CTextEdit>(E::kTagDirectPanField)->getText(), "-50");
    // The key has a menu on either page, and one change must reach both. The marker check at the
    // end counts on this key of 9.
    effect->setParameter(kParamKey, norm(kParamKey, 9));
    EXPECT_EQ(as<COptionMenu>(kParamKey)->getCurrent(), 9);
    EXPECT_EQ(as<COptionMenu>(E::kTagPage2KeyMenu)->getCurrent(), 9);
    effect->setParameter(kParamMidiChannel, norm(kParamMidiChannel, 12));
    // Menu entries count from 0 while channels count from 1, so channel 12 is entry 11.
    EXPECT_EQ(as<COptionMenu>(kParamMidiChannel)->getCurrent(), 11);
    effect->setParameter(kParamTune, 1.0f);
    EXPECT_STREQ(as<CTextEdit>(E::kTagTuneField)->getText(), "453");
    effect->setParameter(kParamLink, 1.0f);
    EXPECT_EQ(as<COnOffButton>(kParamLink)->getValue(), 1.0f);
    effect->setParameter(voiceParam(4, kVoiceOn), 1.0f);
    EXPECT_EQ(editor->column(4).onButton->getValue(), 1.0f);

    effect->setParameter(voiceParam(3, kVoiceScale), norm(17, 27));
    // The caption shows the table's group and name with a space in place of the bar.
    EXPECT_STREQ(editor->column(3).scaleMenu->getCaption(), "High 5th Modal 1");
    EXPECT_STREQ(editor->page2ScaleMenu(2)->getCaption(), "High 5th Modal 1");
    // Voice 3 is marker 2. Key 9 plus the 7 semitones of a fifth gives 16.
    EXPECT_EQ(editor->userScaleColumn(0)->markers[2].value, 9 + 7);
}

TEST_F(Refresh, UserScaleEntriesReachTheGridWhenItIsShown) {
    setStored(voiceParam(1, kVoiceScale), norm(17, kScaleUser));
    open();
    // Two clicks show the grid and leave it again, so the next change arrives while the grid is
    // hidden.
    click(E::kTagPageButton);
    click(E::kTagPageButton);
    EXPECT_EQ(editor->userScaleColumn(3)->markers[0].value, 3);
    effect->setParameter(userScaleParam(1, 3), norm(47, 5));
    // Step 3 in key C stands at 3. The hidden marker stays there although the entry is now 5; the
    // next page change brings it to 8.
    EXPECT_EQ(editor->userScaleColumn(3)->markers[0].value, 3);
    click(E::kTagPageButton);
    EXPECT_EQ(editor->userScaleColumn(3)->markers[0].value, 3 + 5);
    // With the grid shown the entry arrives at once. An entry of 100 means that the step has no
    // note.
    effect->setParameter(userScaleParam(1, 3), norm(47, 100));
    EXPECT_EQ(editor->userScaleColumn(3)->markers[0].value, kUnsetMarker);
}

TEST_F(Refresh, PresetRecallShowsThePresetAndEndsTheSolo) {
    // setStored writes to the current program, so program 2 has to be selected first. Going back
    // to 0 before opening makes the later recall a real change.
    effect->setProgram(2);
    setStored(voiceParam(1, kVoiceRandom), 0.7f);
    effect->setProgramName(const_cast<char*>("Chorus"));
    effect->setProgram(0);
    open();
    // The solo is switched on by a click, as a user would, so both the button and the effect's
    // solo voice have something to lose.
    click(E::kTagSoloButton + 1);
    ASSERT_EQ(editor->column(1).soloButton->getValue(), 1.0f);
    effect->setProgram(2);
    EXPECT_EQ(editor->column(1).soloButton->getValue(), 0.0f);
    EXPECT_EQ(effect->getSoloVoice(), -1);
    EXPECT_FLOAT_EQ(editor->column(1).knobs[E::kRandom]->getValue(), 0.7f);
    EXPECT_STREQ(editor->column(1).fields[E::kRandom]->getText(), "70");
    // The preset buttons act as a group: recalling program 2 must light its button and leave the
    // other three dark.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(as<COnOffButton>(E::kTagPresetButton + k)->getValue(), k == 2 ? 1.0f : 0.0f);
    EXPECT_EQ(editor->getShownProgram(), 2);
    EXPECT_EQ(editor->column(0).onButton->getValue(), 1.0f);
}

TEST_F(Refresh, LevelLedsLightInOneCallAndOnlyOnChange) {
    open();
    idle();
    CMovieBitmap* leds[3] = {};
    int n = 0;
    // The LEDs are found by type in the main page's control list. Their order there is the order
    // in which they light, which the checks on level 1 rely on.
    for (CControl* c : editor->mainPageControls())
        if (auto* led = dynamic_cast<CMovieBitmap*>(c)) leds[n++] = led;
    ASSERT_EQ(n, 3);
    editor->showInputLevel(3);
    EXPECT_EQ(editor->getLitLevelLeds(), 3);
    for (CMovieBitmap* led : leds) EXPECT_EQ(led->getValue(), 1.0f);
    EXPECT_TRUE(editor->isUpdatePending());
    // Clears the pending update, so that showing the same level again can be seen to ask for none.
    idle();
    editor->showInputLevel(3);
    EXPECT_FALSE(editor->isUpdatePending());
    editor->showInputLevel(1);
    EXPECT_EQ(leds[0]->getValue(), 1.0f);
    EXPECT_EQ(leds[1]->getValue(), 0.0f);
    EXPECT_EQ(leds[2]->getValue(), 0.0f);
    editor->showInputLevel(7); // beyond the three LEDs: all lit, nothing more
    EXPECT_EQ(editor->getLitLevelLeds(), 3);
    // Levels are limited at both ends: a negative one counts as 0.
    editor->showInputLevel(-2);
    EXPECT_EQ(editor->getLitLevelLeds(), 0);
    editor->close();
    editor->showInputLevel(2);
    EXPECT_EQ(editor->getLitLevelLeds(), 0);
}

// Everything runs on the test's own thread. What is checked is that these calls allocate nothing
// and leave the drawing to the next idle call.
TEST_F(Refresh, AudioThreadChangesNeitherAllocateNorDraw) {
    open();
    idle();
    const long drawn = frame().getDrawCount();
    float left[64] = {}, right[64] = {};
    float* in[2] = {left, right};
    float outL[64], outR[64];
    float* out[2] = {outL, outR};
    effect->processReplacing(in, out, 64); // the first block sizes the buffers
    char name[] = "Bridge";
    effect->setProgramName(name);
    {
        AllocationScope scope;
        effect->setProgram(3); // a MIDI program change recalls on the audio thread
        // The count is read after every call, so a failure points to the one that allocated.
        EXPECT_EQ(scope.count(), 0u);
        effect->setParameter(voiceParam(2, kVoiceScale), 0.9f);
        EXPECT_EQ(scope.count(), 0u);
        effect->setParameter(kParamKey, 0.5f);
        EXPECT_EQ(scope.count(), 0u);
        // in[0] points to left, so this makes the next block loud enough to light the input LEDs.
        for (float& x : left) x = 0.9f;
        effect->processReplacing(in, out, 64);
        EXPECT_EQ(scope.count(), 0u);
    }
    // Changes have only been noted so far; the draw count moves once idle runs, at the end of the
    // test.
    EXPECT_EQ(frame().getDrawCount(), drawn);
    EXPECT_TRUE(editor->isUpdatePending());
    EXPECT_GT(editor->getLitLevelLeds(), 0);
    idle();
    EXPECT_GT(frame().getDrawCount(), drawn);
}

TEST_F(Refresh, ClosedEditorIgnoresChanges) {
    // The window was never opened, so there are no controls to reach. The list mixes parameters
    // with indices outside them, such as 200 and -5.
    for (int index : {0, 1, 3, 17, 21, 50, 95, 149, 158, 200, -5}) editor->setParameter(index, 0.5f);
    EXPECT_FALSE(editor->presetChanged());
    EXPECT_FALSE(editor->presetNameChanged(0));
    editor->refreshAll();
    EXPECT_FALSE(editor->isUpdatePending());
}

TEST_F(Refresh, PresetNamesShowInTheirDisplays) {
    char name[] = "Lead vocal";
    effect->setProgramName(name);
    char text[64];
    presetNameText(0.0f, text, sizeof text, &effect->editorControl());
    EXPECT_STREQ(text, "Lead vocal");
    // The fraction is cut off, not rounded: 3.9 names program 3, which still has its initial name.
    presetNameText(3.9f, text, sizeof text, &effect->editorControl());
    EXPECT_STREQ(text, "Init");
    // Values outside the four programs give an empty text instead of the nearest name.
    for (float outside : {4.0f, -1.0f, 100.0f}) {
        presetNameText(outside, text, sizeof text, &effect->editorControl());
        EXPECT_STREQ(text, "") << outside;
    }
    open();
    idle();
    const long drawn = frame().getDrawCount();
    // The name is the one already set: setting it again still asks for a redraw.
    effect->setProgramName(name);
    EXPECT_TRUE(editor->isUpdatePending());
    idle();
    EXPECT_GT(frame().getDrawCount(), drawn);
}

} // namespace
} // namespace tolvane::test
