// The editor without a mouse: Tab order, arrows on knobs and lists, Space and Enter on switches, buttons
// and menus, Escape closing a menu; no focus ring until the keyboard is used; the hotkeys still work.
#include "EditorFixture.h"

#include <cmath>

namespace tolvane::test {
namespace {

using E = HarmonizerEditor;

class KeyboardReach : public EditorTest {
protected:
    int press(int virt, int modifier = 0, int character = 0) {
        KeyCode key{character, static_cast<unsigned char>(virt), static_cast<unsigned char>(modifier)};
        return editor->onKeyDown(key);
    }
    // Tab until the control tagged `tag` has the focus; false when a whole round did not reach it.
    bool focus(int tag) {
        for (int i = 0; i < 200; ++i) {
            press(kKeyTab);
            if (editor->keyFocusControl() && editor->keyFocusControl()->getTag() == tag) return true;
        }
        return false;
    }
    int plainOf(int row) {
        return static_cast<int>(std::lround(corinParamTable[row].plainValue(stored(row))));
    }
};

TEST_F(KeyboardReach, TabVisitsTheControlsInReadingOrderAndShiftTabGoesBack) {
    open();
    EXPECT_EQ(editor->keyFocusControl(), nullptr);
    const int firstTags[] = {kParamPresetHotkey,
                             E::kTagPageButton,
                             E::kTagPresetButton,
                             E::kTagPresetButton + 1,
                             kParamInputGain,
                             kParamKey,
                             kParamTune,
                             kParamLink,
                             E::kTagPresetButton + 2,
                             E::kTagPresetButton + 3,
                             kParamMidiChannel};
    for (int tag : firstTags) {
        EXPECT_EQ(press(kKeyTab), 1);
        ASSERT_NE(editor->keyFocusControl(), nullptr);
        EXPECT_EQ(editor->keyFocusControl()->getTag(), tag);
    }
    // One round visits every control once, then starts again.
    const std::vector<CControl*> order = editor->focusOrder();
    EXPECT_EQ(order.size(), 57u);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const CRect& a = order[i]->getViewSize();
        const CRect& b = order[i + 1]->getViewSize();
        EXPECT_TRUE(b.top >= a.top - 20 || b.left < a.left) << "step " << i;
    }
    for (std::size_t i = std::size(firstTags); i < order.size(); ++i) press(kKeyTab);
    EXPECT_EQ(editor->keyFocusControl(), order.back());
    press(kKeyTab);
    EXPECT_EQ(editor->keyFocusControl(), order.front());
    press(kKeyTab, kModifierShift);
    EXPECT_EQ(editor->keyFocusControl(), order.back());
    EXPECT_TRUE(automation().empty());
}

TEST_F(KeyboardReach, NoRingIsDrawnUntilTheKeyboardMovesTheFocus) {
    open();
    const std::vector<std::uint32_t> before(frame().getPixels(), frame().getPixels() + 564 * 556);
    // Arrows, Space and Enter with nothing focused change nothing and show nothing.
    for (int virt : {kKeyRight, kKeyDown, kKeySpace, kKeyReturn}) press(virt);
    idle();
    EXPECT_EQ(editor->focusRingView(), nullptr);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), frame().getPixels()));
    EXPECT_TRUE(effect->calls.empty());

    press(kKeyTab);
    idle();
    ASSERT_NE(editor->focusRingView(), nullptr);
    EXPECT_TRUE(frame().isChild(editor->focusRingView()));
    EXPECT_EQ(frame().getView(frame().getNbViews() - 1), editor->focusRingView());
    // The ring outlines the hotkey menu (14, 18, 128, 30) two pixels out.
    EXPECT_NE(frame().pixelAt(12, 16), before[16 * 564 + 12]);
    EXPECT_EQ(frame().pixelAt(12, 40), before[40 * 564 + 12]);
    // A click goes through the ring to the control beneath.
    click(E::kTagPresetButton + 1);
    EXPECT_EQ(effect->getProgram(), 1);
}

TEST_F(KeyboardReach, ArrowsStepTheFocusedKnobOrListByOneAndShiftByTen) {
    open();
    const int random = voiceParam(1, kVoiceRandom);
    const int scale = voiceParam(1, kVoiceScale);
    struct Case {
        int tag, virt, modifier, row, plainChange;
    } cases[] = {
        {kParamKey, kKeyRight, 0, kParamKey, 1},
        {kParamKey, kKeyUp, kModifierShift, kParamKey, 10},
        {kParamKey, kKeyLeft, kModifierShift, kParamKey, -10},
        {scale, kKeyDown, 0, scale, -1},
        {scale, kKeyRight, kModifierShift, scale, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tag " << c.tag << " key " << c.virt << " modifier " << c.modifier);
        ASSERT_TRUE(focus(c.tag));
        const int before = plainOf(c.row);
        const ParamInfo& info = corinParamTable[c.row];
        const int expected =
            std::clamp(before + c.plainChange, static_cast<int>(info.min), static_cast<int>(info.max));
        clearLogs();
        EXPECT_EQ(press(c.virt, c.modifier), 1);
        EXPECT_EQ(plainOf(c.row), expected);
        if (expected != before) {
            EXPECT_TRUE(sameCalls(automation(), {{c.row, norm(c.row, expected)}}));
        }
    }
    // A knob of a continuous row: one hundredth of its travel, as a host gesture.
    ASSERT_TRUE(focus(random));
    const float start = stored(random);
    clearLogs();
    press(kKeyRight);
    EXPECT_NEAR(stored(random), start + 0.01f, 1e-6f);
    press(kKeyRight, kModifierShift);
    EXPECT_NEAR(stored(random), start + 0.11f, 1e-6f);
    std::vector<int> gestures;
    for (const HostCall& call : hostCalls())
        if (call.opcode != audioMasterAutomate) gestures.push_back(call.opcode);
    EXPECT_EQ(gestures, (std::vector<int>{audioMasterBeginEdit, audioMasterEndEdit, audioMasterBeginEdit,
                                          audioMasterEndEdit}));
}

TEST_F(KeyboardReach, SpaceAndEnterToggleSwitchesPressButtonsAndOpenMenus) {
    open();
    const int on = voiceParam(2, kVoiceOn);
    ASSERT_TRUE(focus(on));
    const float was = stored(on);
    EXPECT_EQ(press(kKeySpace), 1);
    EXPECT_EQ(stored(on), was >= 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ(press(0, 0, ' '), 1);
    EXPECT_EQ(stored(on), was);

    // The page button: the other page, the focus staying on the button.
    ASSERT_TRUE(focus(E::kTagPageButton));
    EXPECT_EQ(press(kKeyReturn), 1);
    EXPECT_EQ(editor->getShownPage(), 1);
    EXPECT_EQ(editor->keyFocusControl()->getTag(), E::kTagPageButton);
    EXPECT_EQ(frame().getView(frame().getNbViews() - 1), editor->focusRingView());
    // Tab now visits the user-scale page's controls only.
    for (CControl* c : editor->focusOrder())
        EXPECT_TRUE(c == editor->pageButtonControl() ||
                    std::find(editor->userScalePageControls().begin(), editor->userScalePageControls().end(),
                              c) != editor->userScalePageControls().end());
    press(kKeyEnter);
    EXPECT_EQ(editor->getShownPage(), 0);

    // Enter opens a menu; Escape closes it with no change, though the pointer would go on.
    ASSERT_TRUE(focus(kParamKey));
    auto* menu = dynamic_cast<COptionMenu*>(editor->keyFocusControl());
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 10; ++i) headless::queueMouse(frame(), CPoint(5, 540), 0);
    int steps = 0;
    headless::setIdleHook(frame(), [&] {
        if (menu->isPoppedUp() && ++steps == 2) headless::key(frame(), 0, kKeyEscape);
    });
    clearLogs();
    EXPECT_EQ(press(kKeyReturn), 1);
    headless::setIdleHook(frame(), nullptr);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(menu->isPoppedUp());
    EXPECT_GT(headless::queuedStates(frame()), 0);
    EXPECT_TRUE(effect->calls.empty());
    headless::clearQueue(frame());
}

TEST_F(KeyboardReach, PresetHotkeysWorkWithAFocus) {
    open();
    ASSERT_TRUE(focus(kParamTune));
    clearLogs();
    EXPECT_EQ(press(0, 0, '3'), 1);
    EXPECT_TRUE(sameCalls(automation(), {{kParamPreset, norm(kParamPreset, 2)}}));
    EXPECT_EQ(effect->getProgram(), 2);
    EXPECT_EQ(editor->keyFocusControl()->getTag(), kParamTune);
}

} // namespace
} // namespace tolvane::test
