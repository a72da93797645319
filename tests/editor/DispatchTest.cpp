// What each control sends to the effect, and what the host hears of it.
#include "EditorFixture.h"

#include <cmath>
#include <string>

namespace tolvane::test {
namespace {

using E = HarmonizerEditor;

// The tests play the user on a headless editor window and read back two logs: the calls that reach
// the effect and the automation the host is told of. The table of moves sets one control each and
// reports it through valueChanged; the later tests use clicks and queued mouse positions to follow
// controls that depend on each other, such as solo, presets, pages and pop-up menus. Stored values
// are mostly put in place before open(), so that the editor starts from them. The logs add up
// within a test, so they are cleared before a step is judged alone.
struct Move {
    const char* name;
    // In the table below, tags up to 46 are also the row the control edits. Higher tags are mapped
    // to one: field 97 edits row 10, and menu 148 on the second page edits row 1 like menu 1.
    int tag;
    float value;                      // control value (ignored for menus and fields)
    int entry;                        // menu entry, -1 for none
    const char* text;                 // field text, null for none
    // Some settings go to the effect under a code of their own while the host hears the plain row:
    // input gain is sent as kSetInputGain and automated as row 4.
    std::vector<ParamCall> sent;      // setParameter calls reaching the effect
    std::vector<ParamCall> automated; // what the host is told
};

// Turns a plain value into the normalised one through the plug-in's own parameter table, so a row
// can state 6 dB as nv(4, 6) and follow the table if a range changes.
float nv(int row, double plain) {
    return static_cast<float>(corinParamTable[row].normalizedValue(plain));
}

class Dispatch : public EditorTest, public ::testing::WithParamInterface<Move> {};

TEST_P(Dispatch, TagSendsItsParameter) {
    const Move& m = GetParam();
    setStored(voiceParam(1, kVoiceOn), 1.0f); // so that h1's dual switch acts
    open();
    CControl* c = control(m.tag);
    ASSERT_NE(c, nullptr) << m.tag;
    // The entry is looked at first, then the text, and the plain value is used only when neither
    // is given. A field row therefore needs entry -1, or it would be taken for a menu.
    if (m.entry >= 0) {
        auto* menu = dynamic_cast<COptionMenu*>(c);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->setCurrent(m.entry));
    } else if (m.text) {
        auto* field = dynamic_cast<CTextEdit*>(c);
        ASSERT_NE(field, nullptr);
        field->setText(m.text);
    } else {
        c->setValue(m.value);
    }
    // Setting the control only changes what it holds. This call is the report that a mouse or
    // keyboard action would cause, and it is what makes the editor send something.
    editor->valueChanged(nullptr, c);
    EXPECT_TRUE(sameCalls(effect->calls, m.sent));
    // Checked apart from the calls above because some moves reach the effect and stay unknown to
    // the host, such as the tune knob, link and solo.
    EXPECT_TRUE(sameCalls(automation(), m.automated));
}

// As an amplitude, -6 dB is 10^(-6/20) = 10^-0.3, about 0.501. It is normalised with h1's level
// row and also serves as the value expected for the dual level.
const float kUserScaleMinus6Db = nv(21, std::pow(10.0, -0.3));

// The expected values show the conversions: MIDI menu entry 2 sends channel 3 because entries
// count from 0, a pan of -25 becomes 0.25, and a tune of 500 ends at the top value 1.0. The tune
// field is automated where the knob is not, and the three copy menus send nothing at all. The
// first member names the test, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryTagKind, Dispatch,
    ::testing::Values(
        Move{"key_menu", 1, 0, 4, nullptr, {{1, nv(1, 4)}}, {{1, nv(1, 4)}}},
        Move{"page2_key_menu", 148, 0, 7, nullptr, {{1, nv(1, 7)}}, {{1, nv(1, 7)}}},
        Move{"midi_channel_menu", 2, 0, 2, nullptr, {{kSetMidiChannel, nv(2, 3)}}, {}},
        Move{"tune_knob", 3, 0.25f, -1, nullptr, {{kSetTune, 0.25f}}, {}},
        Move{"input_gain_knob", 4, 0.75f, -1, nullptr, {{kSetInputGain, 0.75f}}, {{4, 0.75f}}},
        Move{"hotkey_menu", 5, 0, 2, nullptr, {{kSetPresetHotkey, nv(5, 2)}}, {}},
        Move{"direct_on", 6, 0.0f, -1, nullptr, {{6, 0.0f}}, {{6, 0.0f}}},
        Move{"dual_on", 9, 1.0f, -1, nullptr, {{9, 1.0f}}, {{9, 1.0f}}},
        Move{"h2_on", 23, 1.0f, -1, nullptr, {{23, 1.0f}}, {{23, 1.0f}}},
        Move{"h1_dual", 16, 1.0f, -1, nullptr, {{16, 1.0f}}, {{16, 1.0f}}},
        Move{"direct_level_knob", 7, 0.3f, -1, nullptr, {{7, 0.3f}}, {{7, 0.3f}}},
        Move{"direct_pan_knob", 8, 0.2f, -1, nullptr, {{8, 0.2f}}, {{8, 0.2f}}},
        Move{"dual_random_knob", 10, 0.4f, -1, nullptr, {{10, 0.4f}}, {{10, 0.4f}}},
        Move{"h4_pan_knob", 46, 0.6f, -1, nullptr, {{46, 0.6f}}, {{46, 0.6f}}},
        Move{"h2_quantise_knob", 28, 0.9f, -1, nullptr, {{28, 0.9f}}, {{28, 0.9f}}},
        Move{"h2_scale_menu", 25, 0, 6, nullptr, {{25, nv(17, 19)}}, {{25, nv(17, 19)}}},
        Move{"h1_scale_menu_user", 17, 0, 1, nullptr, {{17, nv(17, 1)}}, {{17, nv(17, 1)}}},
        Move{"page2_h3_scale_menu", 146, 0, 0, nullptr, {{33, 0.0f}}, {{33, 0.0f}}},
        Move{"page2_h4_scale_menu", 147, 0, 10, nullptr, {{41, 1.0f}}, {{41, 1.0f}}},
        Move{"link_button", 95, 1.0f, -1, nullptr, {{kSetLink, 1.0f}}, {}},
        Move{"dual_random_field", 97, 0, -1, "50", {{10, 0.5f}}, {{10, 0.5f}}},
        Move{"h2_formant_field", 108, 0, -1, "12", {{27, nv(19, 12)}}, {{27, nv(19, 12)}}},
        Move{"dual_level_field", 100, 0, -1, "-6", {{13, kUserScaleMinus6Db}}, {{13, kUserScaleMinus6Db}}},
        Move{"h4_level_field", 120, 0, -1, "-inf", {{45, 0.0f}}, {{45, 0.0f}}},
        Move{"h1_pan_field", 106, 0, -1, "-25", {{22, 0.25f}}, {{22, 0.25f}}},
        Move{"h3_quantise_field", 114, 0, -1, "200", {{36, 1.0f}}, {{36, 1.0f}}},
        Move{"direct_level_field", 123, 0, -1, "-inf", {{7, 0.0f}}, {{7, 0.0f}}},
        Move{"direct_pan_field", 124, 0, -1, "-20", {{8, nv(8, -20)}}, {{8, nv(8, -20)}}},
        Move{"tune_field", 126, 0, -1, "500", {{kSetTune, 1.0f}}, {{3, 1.0f}}},
        Move{"input_gain_field", 131, 0, -1, "6dB", {{kSetInputGain, nv(4, 6)}}, {{4, nv(4, 6)}}},
        Move{"preset_button_3", 129, 1.0f, -1, nullptr, {{0, 0.75f}}, {{0, 0.75f}}},
        Move{"solo_h2", 155, 1.0f, -1, nullptr, {{kSoloVoice, 2.0f}}, {}},
        Move{"copy_source_menu", 162, 0, 5, nullptr, {}, {}},
        Move{"copy_preset_menu", 161, 0, 2, nullptr, {}, {}},
        Move{"copy_destination_menu", 163, 0, 3, nullptr, {}, {}}),
    [](const ::testing::TestParamInfo<Move>& row) { return std::string(row.param.name); });

using Controls = EditorTest;

TEST_F(Controls, NoHostEverHearsOfAnIndexBeyondItsParameters) {
    open();
    // Clicks only knobs and on/off buttons; for other controls both casts give null. Menus would
    // open a pop-up and are left out.
    for (CControl* c : editor->mainPageControls())
        if (dynamic_cast<CAnimKnob*>(c) || dynamic_cast<COnOffButton*>(c)) click(c->getTag());
    for (const HostCall& call : hostCalls()) {
        EXPECT_GE(call.index, 0);
        // Valid rows run from 0 to 103. The codes used between editor and effect must not slip
        // through to the host.
        EXPECT_LT(call.index, 104) << "opcode " << call.opcode;
    }
}

TEST_F(Controls, ShiftMovesEveryVoiceOfTheQuantityTogether) {
    // Pairs of level row and starting value: dual, direct, then h1 to h4. The values 0.95 and 0.0
    // lie at the edges, to show the upper limit and a start from zero.
    const float before[6][2] = {{13, 0.5f}, {7, 0.95f}, {21, 0.2f}, {29, 0.5f}, {37, 0.5f}, {45, 0.0f}};
    for (const auto& b : before) setStored(int(b[0]), b[1]);
    open();
    headless::setMouseState(frame(), CPoint(0, 0), kShift);
    CDrawContext shift(&frame(), nullptr, 0, 0);
    CControl* h3level = control(37);
    // The knob goes from 0.5 to 0.6, and it is this step of +0.1 that the others receive, not the
    // new value: 0.2 becomes 0.3 and 0.0 becomes 0.1, while 0.95 stops at 1.0.
    h3level->setValue(0.6f);
    editor->valueChanged(&shift, h3level);
    EXPECT_TRUE(sameCalls(
        automation(),
        std::vector<ParamCall>{{13, 0.6f}, {7, 1.0f}, {21, 0.3f}, {29, 0.6f}, {37, 0.6f}, {45, 0.1f}}));
    for (const auto& b : before) EXPECT_NEAR(stored(int(b[0])), std::min(1.0f, b[1] + 0.1f), 1e-6) << b[0];
    // The knobs that were not touched must be redrawn at their new values as well, not just
    // stored.
    EXPECT_NEAR(editor->column(4).knobs[E::kLevel]->getValue(), 0.1f, 1e-6);

    // Random has no direct-voice knob: dual, then h1..h4.
    clearLogs();
    CControl* dualRandom = control(10);
    dualRandom->setValue(0.25f);
    editor->valueChanged(&shift, dualRandom);
    EXPECT_EQ(automation(),
              (std::vector<ParamCall>{{10, 0.25f}, {18, 0.25f}, {26, 0.25f}, {34, 0.25f}, {42, 0.25f}}));

    // The direct pan knob counts as pan, turning down moves all and stops at 0.
    clearLogs();
    CControl* directPan = control(8);
    directPan->setValue(0.0f);
    editor->valueChanged(&shift, directPan);
    EXPECT_TRUE(sameCalls(
        automation(),
        std::vector<ParamCall>{{14, 0.0f}, {8, 0.0f}, {22, 0.0f}, {30, 0.0f}, {38, 0.0f}, {46, 0.0f}}));

    // Without Shift only the turned knob moves.
    clearLogs();
    // The same drawing context is used again below with a different outcome, so Shift counts as it
    // stands at the time of the call and not as it stood when the context was made.
    headless::setMouseState(frame(), CPoint(0, 0), 0);
    h3level->setValue(0.7f);
    editor->valueChanged(&shift, h3level);
    EXPECT_TRUE(sameCalls(automation(), std::vector<ParamCall>{{37, 0.7f}}));
}

TEST_F(Controls, SoloIsARadioGroupAndShowsWhatIsHeard) {
    setStored(voiceParam(1, kVoiceOn), 1.0f);
    setStored(voiceParam(1, kVoiceDual), 1.0f);
    setStored(kParamDual, 1.0f); // direct on by default, dual on
    open();
    const auto& c0 = editor->column(0);
    const auto& c1 = editor->column(1);
    const auto& c3 = editor->column(3);
    EXPECT_EQ(c1.onButton->getValue(), 1.0f);
    EXPECT_EQ(c1.dualButton->getValue(), 1.0f);

    // The number added to the first solo tag is the voice, with 0 for the direct one.
    click(E::kTagSoloButton + 3); // h3, which is off
    EXPECT_EQ(effect->getSoloVoice(), 3);
    EXPECT_EQ(c3.onButton->getValue(), 1.0f); // a soloed silent voice is heard
    EXPECT_EQ(c3.dualButton->getValue(), 0.0f);
    EXPECT_EQ(c1.onButton->getValue(), 0.0f);
    EXPECT_EQ(c1.dualButton->getValue(), 0.0f);
    EXPECT_EQ(c0.onButton->getValue(), 0.0f);
    EXPECT_EQ(c0.dualButton->getValue(), 0.0f);

    // Choosing another voice moves the solo without ending it first. h1 shows its dual switch lit
    // again because both of its settings are stored as on.
    click(E::kTagSoloButton + 1);
    EXPECT_EQ(effect->getSoloVoice(), 1);
    EXPECT_EQ(c3.soloButton->getValue(), 0.0f);
    EXPECT_EQ(c1.soloButton->getValue(), 1.0f);
    EXPECT_EQ(c1.onButton->getValue(), 1.0f);
    EXPECT_EQ(c1.dualButton->getValue(), 1.0f);
    EXPECT_EQ(c3.onButton->getValue(), 0.0f);

    // Switches under a solo are put back and send nothing.
    clearLogs();
    // The click flips each button by itself before the editor hears of it, so the values checked
    // below show that the editor has set them back.
    click(voiceParam(2, kVoiceOn));
    click(voiceParam(1, kVoiceDual));
    click(kParamDirect);
    EXPECT_TRUE(effect->calls.empty());
    EXPECT_TRUE(automation().empty());
    EXPECT_EQ(editor->column(2).onButton->getValue(), 0.0f);
    EXPECT_EQ(c1.dualButton->getValue(), 1.0f);

    // A second click on the lit solo button ends the solo, shown as voice -1. All switches return
    // to their stored settings, so h3, which was lit only by its solo, goes dark.
    click(E::kTagSoloButton + 1);
    EXPECT_EQ(effect->getSoloVoice(), -1);
    EXPECT_EQ(c0.onButton->getValue(), 1.0f);
    EXPECT_EQ(c0.dualButton->getValue(), 1.0f);
    EXPECT_EQ(c3.onButton->getValue(), 0.0f);
    EXPECT_EQ(c1.onButton->getValue(), 1.0f);
}

TEST_F(Controls, DualOfAVoiceThatIsOffKeepsItsSetting) {
    open();
    // Nothing has switched h2 on here, so the click ends in 0.0 and an unlit button. The table
    // test turns h1 on first, and there the same kind of switch sends 1.0.
    click(voiceParam(2, kVoiceDual));
    EXPECT_TRUE(sameCalls(automation(), std::vector<ParamCall>{{voiceParam(2, kVoiceDual), 0.0f}}));
    EXPECT_EQ(editor->column(2).dualButton->getValue(), 0.0f);
    // The direct voice's partner is independent of it.
    clearLogs();
    // Turns the direct voice off behind the editor's back, after which its dual switch still goes
    // on.
    setStored(kParamDirect, 0.0f);
    click(kParamDual);
    EXPECT_TRUE(sameCalls(automation(), std::vector<ParamCall>{{kParamDual, 1.0f}}));
    EXPECT_EQ(editor->column(0).dualButton->getValue(), 1.0f);
}

TEST_F(Controls, PresetButtonsFollowTheCurrentPreset) {
    open();
    auto button = [this](int k) { return as<COnOffButton>(E::kTagPresetButton + k); };
    // Clicking the lit button would turn it off and leave no preset shown. The editor has to light
    // it again and ask for a repaint, without sending anything to the effect.
    click(E::kTagPresetButton); // the lit one
    EXPECT_TRUE(effect->calls.empty());
    EXPECT_EQ(button(0)->getValue(), 1.0f);
    EXPECT_TRUE(editor->isUpdatePending());

    click(E::kTagPresetButton + 2);
    // Presets are sent through row 0 in steps of 0.25: program 2 goes out as 0.75 and program 3,
    // further down, as 1.0.
    EXPECT_TRUE(sameCalls(automation(), std::vector<ParamCall>{{0, 0.75f}}));
    EXPECT_EQ(effect->getProgram(), 2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(button(k)->getValue(), k == 2 ? 1.0f : 0.0f) << k;

    clearLogs();
    click(E::kTagPresetButton + 3);
    EXPECT_TRUE(sameCalls(automation(), std::vector<ParamCall>{{0, 1.0f}}));
    EXPECT_EQ(effect->getProgram(), 3);
    EXPECT_EQ(editor->getShownProgram(), 3);
}

TEST_F(Controls, PageButtonSwitchesOncePerPress) {
    open();
    CControl* page = editor->pageButtonControl();
    // Only the change from 0 to 1 turns the page. Three reports of 1 leave page 1 showing, the 0
    // after them merely arms the button again, and the next 1 goes back to page 0.
    for (int report = 0; report < 3; ++report) { // reported again and again while held
        page->setValue(1.0f);
        editor->valueChanged(nullptr, page);
        EXPECT_EQ(editor->getShownPage(), 1);
    }
    page->setValue(0.0f);
    editor->valueChanged(nullptr, page);
    EXPECT_EQ(editor->getShownPage(), 1);
    page->setValue(1.0f);
    editor->valueChanged(nullptr, page);
    EXPECT_EQ(editor->getShownPage(), 0);

    // A real press held over several repaint steps.
    page->setValue(0.0f);
    editor->valueChanged(nullptr, page);
    // The queue has to be filled before mouseDown, which follows the pointer until the release.
    // Without the final entry with no button, the press would have no end.
    for (int i = 0; i < 5; ++i) headless::queueMouse(frame(), centre(E::kTagPageButton), kLButton);
    headless::queueMouse(frame(), centre(E::kTagPageButton), 0);
    int heldSteps = 0;
    // Runs while the button is held, to show that the page turns at the press and not at the
    // release.
    headless::setIdleHook(frame(), [&] {
        ++heldSteps;
        EXPECT_EQ(editor->getShownPage(), 1);
        EXPECT_EQ(page->getValue(), 1.0f);
    });
    headless::mouseDown(frame(), centre(E::kTagPageButton));
    headless::setIdleHook(frame(), nullptr);
    // Shows that the hook really ran; otherwise its checks would have passed without looking at
    // anything.
    EXPECT_GE(heldSteps, 5);
    EXPECT_EQ(editor->getShownPage(), 1);
    EXPECT_EQ(page->getValue(), 0.0f);
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(Controls, ScaleMenuPopUpChoosesThroughItsSubMenu) {
    open();
    auto* menu = as<ScaleMenu>(voiceParam(1, kVoiceScale));
    ASSERT_NE(menu, nullptr);
    const CRect window(0, 0, 564, 556);
    // Geometry of the lists as they stand while open, with the separator appended.
    menu->addEntry("-");
    // The extra separator makes the list one row taller, which can move its origin and every row.
    // It is added for the measurement only and taken out again below, before the menu is opened.
    const CPoint origin = menu->popupOrigin(window);
    const CRect groupRow = menu->rowRect(origin, 7); // "High 3rd"
    const CRect list = menu->listRect(origin);
    menu->removeEntry(menu->getNbEntries() - 1);
    COptionMenu* high3rd = menu->getSubMenu(7);
    ASSERT_NE(high3rd, nullptr);
    const CRect subSize = high3rd->listRect(CPoint(0, 0));
    // The sub-menu starts one padding above the group's row, so that its first entry lines up with
    // it. If it would pass the bottom it is pushed up: with a height of 40, a top of 540 becomes
    // 556 - 40 = 516.
    int subY = groupRow.top - COptionMenu::kListPadding;
    if (subY + subSize.height() > window.bottom) subY = window.bottom - subSize.height();
    // Row 1 is the second entry, as rows count from 0. The sub-menu overlaps its parent list by
    // one pixel.
    const CRect modal2 = high3rd->rowRect(CPoint(list.right - 1, subY), 1);
    auto middle = [](const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };

    const CPoint press = centre(menu->getTag());
    headless::queueMouse(frame(), press, 0);            // release where it was pressed: the list stays open
    headless::queueMouse(frame(), middle(groupRow), 0); // hover opens the sub-menu
    headless::queueMouse(frame(), middle(modal2), 0);
    headless::queueMouse(frame(), middle(modal2), kLButton); // choose
    bool separatorCurrent = true;
    headless::setIdleHook(frame(), [&] {
        // One step with another entry current is enough to turn the flag false for good, so at the
        // end it speaks for the whole time the list was open.
        if (menu->isPoppedUp()) separatorCurrent = separatorCurrent && menu->isSeparator(menu->getCurrent());
    });
    headless::mouseDown(frame(), press);
    headless::setIdleHook(frame(), nullptr);
    EXPECT_TRUE(separatorCurrent);
    // The count is back to 11, so the separator added while the list is open does not stay behind
    // and pile up with each opening.
    EXPECT_EQ(menu->getNbEntries(), 11);
    EXPECT_TRUE(sameCalls(automation(), {{voiceParam(1, kVoiceScale), norm(17, 21)}}));
    EXPECT_STREQ(menu->getCaption(), "High 3rd Modal 2");
    // The second page has its own menu for the same voice, counted from 0 there, and it must
    // follow the choice made on the first.
    EXPECT_STREQ(editor->page2ScaleMenu(0)->getCaption(), "High 3rd Modal 2");
}

// The same pop-up and sub-menu at 150 and 200 %: the pointer in the window's own pixels, the lists where
// the unscaled ones are, the same choice.
class ScaledControls : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScaledControls, ScaleMenuPopUpChoosesThroughItsSubMenu) {
    const int scale = GetParam();
    // Set before the window is opened, so that it is built at this scale.
    editor->setScale(scale);
    open();
    auto* menu = as<ScaleMenu>(voiceParam(1, kVoiceScale));
    ASSERT_NE(menu, nullptr);
    const CRect window(0, 0, 564, 556);
    menu->addEntry("-");
    const CPoint origin = menu->popupOrigin(window);
    const CRect groupRow = menu->rowRect(origin, 7);
    const CRect list = menu->listRect(origin);
    menu->removeEntry(menu->getNbEntries() - 1);
    COptionMenu* high3rd = menu->getSubMenu(7);
    ASSERT_NE(high3rd, nullptr);
    const CRect subSize = high3rd->listRect(CPoint(0, 0));
    int subY = groupRow.top - COptionMenu::kListPadding;
    if (subY + subSize.height() > window.bottom) subY = window.bottom - subSize.height();
    const CRect modal2 = high3rd->rowRect(CPoint(list.right - 1, subY), 1);
    // All geometry is worked out in unscaled units and converted only here, as a point is handed
    // to the mouse. Scaling the rectangles earlier would scale them twice.
    auto at = [scale](const CPoint& p) {
        return CPoint(scaleToDevice(p.x, scale), scaleToDevice(p.y, scale));
    };
    auto middle = [&](const CRect& r) { return at(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)); };

    const CPoint press = at(centre(menu->getTag()));
    headless::queueMouse(frame(), press, 0);
    headless::queueMouse(frame(), middle(groupRow), 0);
    headless::queueMouse(frame(), middle(modal2), 0);
    headless::queueMouse(frame(), middle(modal2), kLButton);
    headless::mouseDown(frame(), press);
    EXPECT_TRUE(sameCalls(automation(), {{voiceParam(1, kVoiceScale), norm(17, 21)}}));
    EXPECT_STREQ(menu->getCaption(), "High 3rd Modal 2");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledControls, ::testing::Values(150, 200));

TEST_F(Controls, EmptyScaleMenuCaptionDrawsOnlyTheFace) {
    ScaleMenu menu(CRect(0, 0, 136, 12), nullptr, 17, nullptr, nullptr);
    menu.setFont(kNormalFontVerySmall);
    menu.setFontColor(kYellowCColor);
    // The buffer starts in a colour that is neither the face nor the text, so a pixel the menu
    // fails to paint is noticed.
    std::vector<std::uint32_t> pixels(136 * 12, 0x123456);
    CDrawContext context(nullptr, pixels.data(), 136, 12);
    menu.addEntry("Unison");
    // The menu has an entry but no caption yet. What it draws must come from the caption alone, so
    // the entry's name may not appear.
    menu.draw(&context);
    // Without a face bitmap the face is the black back colour; anti-aliased text is any other pixel.
    for (std::uint32_t p : pixels) EXPECT_EQ(p, kBlackCColor.pixel());
    menu.setCaption("Unison");
    menu.draw(&context);
    int ink = 0;
    for (std::uint32_t p : pixels) ink += p != kBlackCColor.pixel();
    // A low limit on purpose: it asks for visible text without depending on the exact shapes of
    // the font.
    EXPECT_GT(ink, 10);
}

// The knobs and fields of each column reach the rows named after them, through the table's lookups.
TEST(EditorFields, EachColumnsFieldsAreTheRowsOfTheirNames) {
    // The order must be that of the editor's field numbers, because the position in this list is
    // used as the field.
    const char* const fields[E::kNumFields] = {"random", "formant", "quantise", "level", "pan"};
    for (int c = 0; c <= 4; ++c) {
        for (int f = 0; f < E::kNumFields; ++f) {
            // Column 0 gives names such as "dual_level" and column 3 gives "h3_level".
            const std::string symbol =
                (c == 0 ? std::string("dual") : "h" + std::to_string(c)) + "_" + fields[f];
            const int row = paramIndexOfSymbol(symbol.c_str());
            // Stops the test on an unknown symbol. Otherwise a failed lookup of -1 could match a
            // -1 from fieldParam and pass unnoticed.
            ASSERT_GE(row, 0) << symbol;
            EXPECT_EQ(E::fieldParam(c, f), row) << symbol;
            EXPECT_EQ(E::fieldOfParam(row), f) << symbol;
        }
    }
    // The two direct rows count as level and pan although column 0 leads to the dual rows. That is
    // how a Shift move reaches them along with the voices.
    EXPECT_EQ(E::fieldOfParam(kParamDirectLevel), E::kLevel);
    EXPECT_EQ(E::fieldOfParam(kParamDirectPan), E::kPan);
    for (const char* other : {"direct", "dual", "h1", "h2_dual", "h3_scale", "tune", "user1_0", "link"})
        EXPECT_EQ(E::fieldOfParam(paramIndexOfSymbol(other)), -1) << other;
    // Just outside each range the lookups answer -1: the row before the first and the one after
    // the last, then column 5 and the field after pan.
    EXPECT_EQ(E::fieldOfParam(-1), -1);
    EXPECT_EQ(E::fieldOfParam(kNumCorinParams), -1);
    EXPECT_EQ(E::fieldParam(5, E::kRandom), -1);
    EXPECT_EQ(E::fieldParam(1, E::kNumFields), -1);
}

} // namespace
} // namespace tolvane::test
