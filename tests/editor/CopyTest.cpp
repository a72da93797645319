// The copy section: which commands a press sends, the destination list and "COPY DONE".
#include "EditorFixture.h"

#include <string>

namespace tolvane::test {
namespace {

using Copy = EditorTest;
using E = HarmonizerEditor;

// Chooses entries in the preset menu (tag 161) and the source and destination menus, presses the
// copy button, and compares the calls reaching the effect, the stored result and the text of the
// destination list. Menu choices go through choose(), which reports them to the editor without any
// mouse input. The source is chosen before the destination, because moving to another source
// category rebuilds the destination list and puts its choice back to 0. entriesOf() takes a copy
// of a list so that its state before and after a press can be compared.
std::vector<std::string> entriesOf(const COptionMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->getNbEntries(); ++i) out.push_back(menu->getEntry(i));
    return out;
}

// A failed ASSERT here returns from this helper only; the calling test carries on with the old
// choice.
void choose(HarmonizerEditor* editor, COptionMenu* menu, int entry) {
    ASSERT_TRUE(menu->setCurrent(entry));
    editor->valueChanged(nullptr, menu);
}

TEST_F(Copy, EverySourceCategorySendsItsCommands) {
    struct Case {
        const char* name;
        int preset, source, destination;
        std::vector<ParamCall> sent;
    };
    // One copied item takes three calls, in this order: from, to, then the trigger with 0. So
    // triple(2, 1) is from 2, to 1, copy.
    auto triple = [](int from, int to) {
        return std::vector<ParamCall>{
            {kCopyFromItem, float(from)}, {kCopyToItem, float(to)}, {kCopyNow, 0.0f}};
    };
    auto join = [](std::vector<ParamCall> head, const std::vector<ParamCall>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The preset is selected once, then the four user scales follow, each onto itself: 1 + 4 * 3 =
    // 13 calls.
    std::vector<ParamCall> userAll = {{kCopyFromPreset, 0.0f}};
    for (int k = 0; k < 4; ++k) userAll = join(userAll, triple(k, k));
    // Items 5 to 9 are SETTING 0 to SETTING 4. Number 4 is skipped because that source entry is
    // USER ALL.
    std::vector<ParamCall> settingAll = {{kCopyFromPreset, 3.0f}};
    for (int k = 5; k <= 9; ++k) settingAll = join(settingAll, triple(k, k));
    // The destination column is a position in the current list, not an item number. For source 7
    // the list starts at SETTING 1, so position 3 is SETTING 4, which is sent as item 9.
    const Case cases[] = {
        {"USER 3 to USER 2", 1, 2, 1, join({{kCopyFromPreset, 1.0f}}, triple(2, 1))},
        {"USER ALL", 0, 4, 0, userAll},
        {"SETTING 0", 3, 5, 0, join({{kCopyFromPreset, 3.0f}}, triple(5, 5))},
        {"SETTING 2 to SETTING 4", 2, 7, 3, join({{kCopyFromPreset, 2.0f}}, triple(7, 9))},
        {"SETTING ALL", 3, 10, 0, settingAll},
    };
    open();
    click(E::kTagPageButton);
    for (const Case& c : cases) {
        choose(editor, as<COptionMenu>(161), c.preset);
        choose(editor, editor->copySourceMenu(), c.source);
        choose(editor, editor->copyDestinationMenu(), c.destination);
        // Drops whatever the menu choices logged, so that only the button press is compared.
        clearLogs();
        click(E::kTagCopyButton);
        EXPECT_TRUE(sameCalls(effect->calls, c.sent)) << c.name;
        EXPECT_TRUE(automation().empty()) << c.name;
    }
}

TEST_F(Copy, CopyReallyCopiesFromTheChosenPreset) {
    // The value is stored while program 1 is current, and program 0 is current again before the
    // copy, so the copy has to fetch it from the other preset.
    effect->setProgram(1);
    setStored(userScaleParam(2, 5), norm(47, 7));
    effect->setProgram(0);
    open();
    click(E::kTagPageButton);
    choose(editor, as<COptionMenu>(161), 1);
    // Menu positions count from 0 and scales from 1: source 1 is USER 2 and destination 3 is USER
    // 4, hence scales 2 and 4 in the parameters.
    choose(editor, editor->copySourceMenu(), 1);
    choose(editor, editor->copyDestinationMenu(), 3);
    click(E::kTagCopyButton);
    EXPECT_FLOAT_EQ(stored(userScaleParam(4, 5)), norm(47, 7));
}

TEST_F(Copy, DestinationListFollowsTheSourceCategory) {
    open();
    COptionMenu* source = editor->copySourceMenu();
    COptionMenu* destination = editor->copyDestinationMenu();
    const std::vector<std::string> users = {"USER 1", "USER 2", "USER 3", "USER 4"};
    choose(editor, source, 4);
    EXPECT_EQ(entriesOf(destination), (std::vector<std::string>{"USER ALL"}));
    EXPECT_EQ(destination->getCurrent(), 0);
    choose(editor, source, 2);
    EXPECT_EQ(entriesOf(destination), users);
    choose(editor, destination, 2);
    choose(editor, source, 1); // same category: list and choice stay
    EXPECT_EQ(entriesOf(destination), users);
    EXPECT_EQ(destination->getCurrent(), 2);
    choose(editor, source, 8);
    EXPECT_EQ(entriesOf(destination),
              (std::vector<std::string>{"SETTING 1", "SETTING 2", "SETTING 3", "SETTING 4"}));
    EXPECT_EQ(destination->getCurrent(), 0);
    choose(editor, source, 5);
    EXPECT_EQ(entriesOf(destination), (std::vector<std::string>{"SETTING 0"}));
    choose(editor, source, 10);
    EXPECT_EQ(entriesOf(destination), (std::vector<std::string>{"SETTING ALL"}));
}

TEST_F(Copy, CopyDoneShowsExactlyWhileTheButtonIsHeld) {
    open();
    click(E::kTagPageButton);
    COptionMenu* destination = editor->copyDestinationMenu();
    choose(editor, destination, 2);
    const std::vector<std::string> before = entriesOf(destination);
    for (int i = 0; i < 3; ++i) headless::queueMouse(frame(), centre(E::kTagCopyButton), kLButton);
    headless::queueMouse(frame(), centre(E::kTagCopyButton), 0);
    int held = 0;
    // mouseDown() works through the queued steps before it returns, so what is visible during the
    // press can only be checked from this hook. The limit of 3 keeps steps after the release out
    // of the check.
    headless::setIdleHook(frame(), [&] {
        if (editor->userScaleColumn(0) && held < 3) {
            ++held;
            // Four user scales plus the mark, which is appended at position 4 and made current.
            ASSERT_EQ(destination->getNbEntries(), 5);
            EXPECT_STREQ(destination->getEntry(4), "COPY DONE");
            EXPECT_EQ(destination->getCurrent(), 4);
        }
    });
    headless::mouseDown(frame(), centre(E::kTagCopyButton));
    headless::setIdleHook(frame(), nullptr);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(entriesOf(destination), before);
    EXPECT_EQ(destination->getCurrent(), 2);

    // A press reported twice while held adds one mark; a release without a press removes nothing.
    CControl* copy = control(E::kTagCopyButton);
    copy->setValue(1.0f);
    editor->valueChanged(nullptr, copy);
    editor->valueChanged(nullptr, copy);
    EXPECT_EQ(destination->getNbEntries(), 5);
    copy->setValue(0.0f);
    editor->valueChanged(nullptr, copy);
    editor->valueChanged(nullptr, copy);
    EXPECT_EQ(entriesOf(destination), before);
}

} // namespace
} // namespace tolvane::test
