// Open, close and the window's size; what the effect and the host see of them.
#include "EditorFixture.h"

namespace tolvane::test {
namespace {

using Lifecycle = EditorTest;

// A host can ask for the size before it makes a window, so the rectangle must not depend on
// open().
TEST_F(Lifecycle, RectangleIsKnownBeforeOpen) {
    EditorRect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 556);
    EXPECT_EQ(rect->right, 564);
    EXPECT_EQ(effect->getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
}

// An effect whose editor never opens decodes no bitmap; the first editor to open decodes them for
// every effect of the module, and later opens decode nothing.
TEST_F(Lifecycle, BitmapsAreDecodedWhenTheFirstEditorOpensAndServeEveryEffect) {
    // Decoded bitmaps outlive the editors that used them, so those kept from earlier tests have to
    // go first or the zero below would depend on test order.
    CBitmap::releaseKeptResources();
    // Two page backgrounds of 564 by 556 pixels at 4 bytes each, 2508672 bytes. It serves as a
    // lower bound, as the controls have bitmaps too.
    const std::size_t backgrounds = 2u * 564u * 556u * 4u;
    EXPECT_EQ(CBitmap::decodedBytes(), 0u);
    RecordingEffect other(&EditorTest::hostCallback);
    auto* otherEditor = dynamic_cast<HarmonizerEditor*>(other.getEditorLink());
    ASSERT_NE(otherEditor, nullptr);
    // Creating a second effect with its editor must still decode nothing; only opening does.
    EXPECT_EQ(CBitmap::decodedBytes(), 0u);

    open();
    const std::size_t decoded = CBitmap::decodedBytes();
    EXPECT_GT(decoded, backgrounds);
    ASSERT_TRUE(otherEditor->open(nullptr));
    EXPECT_EQ(CBitmap::decodedBytes(), decoded);
    // Equal pointers show that both windows draw from one pixel buffer, not from equal copies.
    EXPECT_EQ(otherEditor->getFrame()->getBackground()->getPixels(), frame().getBackground()->getPixels());
    editor->close();
    otherEditor->close();
    // The bitmaps stay after the last window has closed, which is why the next open has nothing to
    // decode.
    EXPECT_EQ(CBitmap::decodedBytes(), decoded);
    open();
    EXPECT_EQ(CBitmap::decodedBytes(), decoded);
    EXPECT_EQ(frame().getBackground()->getWidth(), 564);
    editor->close();
}

// A host's scale snaps to the nearest of 100, 150 and 200 %, the larger on a tie; the size follows.
TEST_F(Lifecycle, ScaleSnapsAndTheRectangleFollowsIt) {
    // 124 is nearer to 100, while 125 lies halfway and goes up to 150; 175 goes up to 200 in the
    // same way. Values outside the range end at 100 or 200. At 150 % the size is 564 * 1.5 = 846
    // by 556 * 1.5 = 834.
    const struct {
        int asked, scale, right, bottom;
    } cases[] = {{100, 100, 564, 556}, {124, 100, 564, 556},   {125, 150, 846, 834},   {150, 150, 846, 834},
                 {174, 150, 846, 834}, {175, 200, 1128, 1112}, {300, 200, 1128, 1112}, {50, 100, 564, 556}};
    for (const auto& c : cases) {
        editor->setScale(c.asked);
        EXPECT_EQ(editor->getScale(), c.scale) << c.asked;
        EditorRect* rect = nullptr;
        ASSERT_TRUE(editor->getRect(&rect));
        EXPECT_EQ(rect->right, c.right) << c.asked;
        EXPECT_EQ(rect->bottom, c.bottom) << c.asked;
    }
    // Set while closed, so the window is built at this scale from the start.
    editor->setScale(200);
    open();
    // Only device sizes grow with the scale. getWidth() stays at 564, so layout coordinates are
    // the same at every scale.
    EXPECT_EQ(frame().getDeviceWidth(), 1128);
    EXPECT_EQ(frame().getBackground()->getDeviceWidth(), 1128);
    EXPECT_EQ(frame().getBackground()->getWidth(), 564);
    // The preset buttons at their scaled place choose their presets.
    click(HarmonizerEditor::kTagPresetButton + 2);
    EXPECT_EQ(editor->getShownProgram(), 2);
}

// Without a window every accessor gives null or an empty list, and a hotkey character is answered
// with -1 and never reaches the effect.
TEST_F(Lifecycle, ClosedEditorHasNoWindow) {
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_TRUE(editor->mainPageControls().empty());
    EXPECT_EQ(editor->pageButtonControl(), nullptr);
    KeyCode key{'1', 0, 0};
    EXPECT_EQ(editor->onKeyDown(key), -1);
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(Lifecycle, OpeningTwiceBuildsOneWindow) {
    open();
    CFrame* first = editor->getFrame();
    // A copy of the list, so the comparison after the second open() sees replaced or added
    // controls. The second call still reports success.
    const std::vector<CControl*> controls = editor->mainPageControls();
    const int views = first->getNbViews();
    EXPECT_TRUE(editor->open(nullptr));
    EXPECT_EQ(editor->getFrame(), first);
    EXPECT_EQ(editor->mainPageControls(), controls);
    EXPECT_EQ(first->getNbViews(), views);
    EXPECT_TRUE(editor->isOpen());
}

// close() sends the solo reset without asking whether a window or a solo exists. It goes to the
// effect only; the host gets no automation for it.
TEST_F(Lifecycle, ClosingEndsTheSoloEvenWhenNeverOpened) {
    editor->close();
    EXPECT_EQ(effect->calls, (std::vector<ParamCall>{{kSoloVoice, -1.0f}}));
    EXPECT_TRUE(automation().empty());

    open();
    click(HarmonizerEditor::kTagSoloButton + 2);
    ASSERT_EQ(effect->getSoloVoice(), 2);
    // Drops the calls made by the solo click, so the one call expected next can only come from
    // close().
    clearLogs();
    editor->close();
    EXPECT_EQ(effect->calls, (std::vector<ParamCall>{{kSoloVoice, -1.0f}}));
    EXPECT_EQ(effect->getSoloVoice(), -1);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_TRUE(editor->mainPageControls().empty());
    EXPECT_TRUE(editor->userScalePageControls().empty());
}

// Nothing updates controls while the window is closed, so open() has to read each value from the
// effect.
TEST_F(Lifecycle, ChangesWhileClosedShowOnOpen) {
    setStored(voiceParam(3, kVoiceLevel), 0.1f);
    setStored(kParamKey, norm(kParamKey, 4));
    setStored(voiceParam(2, kVoiceScale), norm(17, 21));
    effect->setProgramName(const_cast<char*>("Verse"));
    open();
    EXPECT_FLOAT_EQ(editor->column(3).knobs[HarmonizerEditor::kLevel]->getValue(), 0.1f);
    EXPECT_STREQ(editor->column(3).fields[HarmonizerEditor::kLevel]->getText(), "-24.0");
    EXPECT_EQ(as<COptionMenu>(kParamKey)->getCurrent(), 4);
    // The second page's key menu follows the same parameter, though that page is not shown yet.
    EXPECT_EQ(as<COptionMenu>(HarmonizerEditor::kTagPage2KeyMenu)->getCurrent(), 4);
    // Scale 21 is the second mode under "High 3rd". The caption joins the entry and its sub menu
    // entry.
    EXPECT_STREQ(editor->column(2).scaleMenu->getCaption(), "High 3rd Modal 2");
    EXPECT_FLOAT_EQ(as<COnOffButton>(HarmonizerEditor::kTagPresetButton)->getValue(), 1.0f);
    EXPECT_EQ(editor->getShownProgram(), 0);
}

// The shown page belongs to the open window and is not remembered: closing on the second page
// still reopens on the main one.
TEST_F(Lifecycle, ReopenShowsTheMainPage) {
    open();
    click(HarmonizerEditor::kTagPageButton);
    ASSERT_EQ(editor->getShownPage(), 1);
    editor->close();
    open();
    EXPECT_EQ(editor->getShownPage(), 0);
    EXPECT_EQ(frame().getBackground()->getResourceId(), HarmonizerEditor::kMainBackground);
    for (CControl* c : editor->mainPageControls()) EXPECT_TRUE(frame().isChild(c));
    for (CControl* c : editor->userScalePageControls()) EXPECT_FALSE(frame().isChild(c));
    EXPECT_TRUE(frame().isChild(editor->pageButtonControl()));
}

TEST_F(Lifecycle, OpenCloseCyclesAndDestroyingWhileOpen) {
    // Each round closes on the second page, when the main page's controls are outside the frame,
    // so close() has to deal with attached and detached controls alike.
    for (int i = 0; i < 3; ++i) {
        open();
        click(HarmonizerEditor::kTagPageButton);
        idle();
        editor->close();
    }
    open();
    idle();
    // The effect goes with its window open: the sanitizer run shows nothing is left behind.
    effect.reset();
}

// Takes the path a host takes, through the effect record's dispatcher, and checks how the editor's
// answers are turned into dispatcher results.
TEST_F(Lifecycle, HostReachesTheEditorThroughTheDispatcher) {
    AEffect* record = effect->getAeffect();
    ERect* rect = nullptr;
    // The host passes the address of its pointer and gets a rectangle it does not allocate itself.
    EXPECT_EQ(record->dispatcher(record, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 564);
    EXPECT_EQ(rect->bottom - rect->top, 556);
    // The editor's -1 for a closed window becomes 0 here.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, '2', 0, nullptr, 0.0f),
              0); // closed: the host may use it
    EXPECT_EQ(record->dispatcher(record, effEditOpen, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(editor->isOpen());
    record->dispatcher(record, effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_GT(frame().getDrawCount(), 0);
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, '2', 0, nullptr, 0.0f), 1);
    EXPECT_EQ(effect->getProgram(), 1);
    // '2' is the second of four presets, sent as (1 + 1) / 4 = 0.5.
    EXPECT_TRUE(sameCalls(automation(), {{kParamPreset, 0.5f}}));
    // 'q' is no hotkey, yet an open editor claims it, so the host does not act on it as well.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, 'q', 0, nullptr, 0.0f), 1); // swallowed
    EXPECT_EQ(record->dispatcher(record, effSetEditKnobMode, 0, 2, nullptr, 0.0f), 1);
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
}

// The host's key records reach the editor whole: virtual keys for the keypad hotkeys and a field's editing,
// characters for the text, and key releases left to the host.
TEST_F(Lifecycle, HostKeysReachTheEditorWithTheirVirtualKeys) {
    AEffect* record = effect->getAeffect();
    // The dispatcher carries the character in its index argument and the virtual key in its value
    // argument; a key normally fills just one of them.
    const auto keyDown = [record](int character, int virt) {
        return record->dispatcher(record, effEditKeyDown, character, virt, nullptr, 0.0f);
    };
    setStored(kSetPresetHotkey, norm(kParamPresetHotkey, 1)); // "NUM 1 - 2 - 3 - 4"
    ASSERT_EQ(record->dispatcher(record, effEditOpen, 0, 0, nullptr, 0.0f), 1);
    // Keypad 3 is the third preset, program 2 counted from zero. This works only with hotkey row
    // 1, set before opening.
    EXPECT_EQ(keyDown(0, VKEY_NUMPAD3), 1);
    EXPECT_EQ(effect->getProgram(), 2);
    EXPECT_EQ(record->dispatcher(record, effEditKeyUp, 0, VKEY_NUMPAD3, nullptr, 0.0f), 0);

    CTextEdit* field = as<CTextEdit>(HarmonizerEditor::kTagTuneField);
    ASSERT_NE(field, nullptr);
    click(HarmonizerEditor::kTagTuneField);
    ASSERT_TRUE(field->isEditing());
    // Backspaces arrive as virtual keys and empty the field, so the digits that follow as
    // characters form the whole text.
    for (int i = 0; i < 12; ++i) keyDown(0, VKEY_BACK);
    for (const char* p = "445"; *p; ++p) keyDown(*p, 0);
    // Return ends the editing and stores the typed value, which is then compared in the
    // parameter's normalized form.
    EXPECT_EQ(keyDown(0, VKEY_RETURN), 1);
    EXPECT_FALSE(field->isEditing());
    EXPECT_NEAR(stored(kParamTune), norm(kParamTune, 445), 1e-6);
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
}

} // namespace
} // namespace tolvane::test
