// Preset hotkeys from the computer keyboard, and typed keys reaching a field being edited.
#include "EditorFixture.h"

namespace tolvane::test {
namespace {

using Hotkeys = EditorTest;
using E = HarmonizerEditor;

int press(HarmonizerEditor* editor, int character, int virt, int modifier = 0) {
    KeyCode key{character, static_cast<unsigned char>(virt), static_cast<unsigned char>(modifier)};
    return editor->onKeyDown(key);
}

TEST_F(Hotkeys, EveryRowRecallsItsFourPresets) {
    struct Key {
        int character, virt;
    };
    const Key rows[3][4] = {{{'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}},
                            {{0, 25}, {0, 26}, {0, 27}, {0, 28}},
                            {{'z', 0}, {'x', 0}, {'c', 0}, {'v', 0}}};
    open();
    for (int row = 0; row < 3; ++row) {
        effect->setProgram(0);
        setStored(kSetPresetHotkey, norm(kParamPresetHotkey, row));
        for (int i : {1, 2, 3, 0}) {
            clearLogs();
            EXPECT_EQ(
                press(editor, rows[row][i].character, rows[row][i].virt, kModifierControl | kModifierShift),
                1);
            EXPECT_TRUE(sameCalls(automation(), {{kParamPreset, (i + 1) / 4.0f}}))
                << "row " << row << " key " << i;
            EXPECT_EQ(effect->getProgram(), i);
            EXPECT_EQ(editor->getShownProgram(), i);
            EXPECT_TRUE(editor->isUpdatePending());
        }
    }
}

TEST_F(Hotkeys, KeysOutsideTheRowAreSwallowed) {
    struct Case {
        int row, character, virt, program;
    } cases[] = {
        {0, 0, 25, 1},                  // keypad 1 as a virtual key does nothing in the digit row
        {0, '1', 0, 0},                 // ... but as the character '1' it does
        {0, '5', 0, 1}, {2, 'Z', 0, 1}, // upper case is another character
        {2, 'z', 0, 0}, {3, '1', 0, 1}, // "NONE"
        {3, 0, 25, 1},  {3, -1, 0, 1},  {3, 0, 255, 1}, {1, '1', 0, 1},
    };
    open();
    for (const Case& c : cases) {
        effect->setProgram(1);
        setStored(kSetPresetHotkey, norm(kParamPresetHotkey, c.row));
        clearLogs();
        EXPECT_EQ(press(editor, c.character, c.virt), 1);
        EXPECT_EQ(effect->getProgram(), c.program) << "row " << c.row << " character " << c.character;
        EXPECT_EQ(automation().size(), c.program == 1 ? 0u : 1u);
    }
}

TEST_F(Hotkeys, CurrentPresetSendsNothing) {
    open();
    ASSERT_EQ(effect->getProgram(), 0);
    ASSERT_EQ(editor->getShownProgram(), 0);
    EXPECT_EQ(press(editor, '1', 0), 1);
    EXPECT_TRUE(effect->calls.empty());
    EXPECT_TRUE(automation().empty());
}

TEST_F(Hotkeys, ClosedWindowAnswersMinusOne) {
    EXPECT_EQ(press(editor, '2', 0), -1);
    EXPECT_EQ(effect->getProgram(), 0);
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(Hotkeys, TypedKeysGoToTheFieldBeingEdited) {
    open();
    CTextEdit* pan = editor->column(1).fields[E::kPan];
    click(pan->getTag());
    ASSERT_TRUE(pan->isEditing());
    // Select the whole text the way a user would, then type over it.
    for (int i = 0; i < 8; ++i) headless::key(frame(), 0, kKeyBack);
    for (int c : {'2', '3'}) EXPECT_EQ(headless::key(frame(), c), 1);
    EXPECT_EQ(effect->getProgram(), 0);
    EXPECT_TRUE(automation().empty());
    // Host automation of the same parameter meanwhile does not overwrite the typing.
    effect->setParameter(voiceParam(1, kVoicePan), 1.0f);
    EXPECT_STREQ(pan->getText(), "23");
    EXPECT_EQ(headless::key(frame(), 0, kKeyReturn), 1);
    EXPECT_FALSE(pan->isEditing());
    EXPECT_TRUE(sameCalls(automation(), {{voiceParam(1, kVoicePan), norm(22, 23)}}));
    EXPECT_STREQ(pan->getText(), "23");
    // With the field closed the same key is a hotkey again.
    EXPECT_EQ(headless::key(frame(), '2'), 1);
    EXPECT_EQ(effect->getProgram(), 1);
}

} // namespace
} // namespace tolvane::test
