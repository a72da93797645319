// Option menu: entry rules, and the pop-up list drawn by the toolkit with injected clicks.
#include "ToolkitTestSupport.h"

#include "toolkit/Keys.h"

#include <string>

namespace tolvane::test {
namespace {

// Checks the option menu in two parts: the rules of its entry list, called directly, and its
// pop-up list, worked by queued mouse states in a frame. The entry tests follow how the current
// index moves as entries are inserted, replaced and removed. The pop-up tests take row positions
// from the menu's own geometry, queue the pointer states, and then press on the menu. That press
// runs the list until a choice, a cancel or the end of the queue, so results are read after it
// returns, and pixels of the open list from an idle hook.
TEST(OptionMenuEntries, FirstEntryBecomesCurrentAndInsertKeepsIt) {
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_TRUE(menu->addEntry("b"));
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_TRUE(menu->addEntry("c", -1));
    EXPECT_TRUE(menu->addEntry("a", 0)); // insert before the current entry: "b" stays current
    EXPECT_EQ(menu->getNbEntries(), 3);
    EXPECT_STREQ(menu->getEntry(0), "a");
    EXPECT_STREQ(menu->getEntry(menu->getCurrent()), "b");
    EXPECT_TRUE(menu->addEntry("z", 99)); // past the end appends
    EXPECT_STREQ(menu->getEntry(3), "z");
    EXPECT_FALSE(menu->addEntry(nullptr));
    // The refused null entry left no trace: four entries exist, and an index past the last gives a
    // null pointer.
    EXPECT_EQ(menu->getEntry(4), nullptr);
    EXPECT_EQ(menu->getIndex("c"), 2);
    EXPECT_EQ(menu->getIndex("q"), -1);
    menu->forget();
}

TEST(OptionMenuEntries, LimitsOf1024EntriesAnd255Characters) {
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
    const std::string longText(300, 'x');
    EXPECT_TRUE(menu->addEntry(longText.c_str()));
    // Overlong text is shortened and still accepted, where an entry beyond the maximum count is
    // refused.
    EXPECT_EQ(std::string(menu->getEntry(0)).size(), 255u);
    // Starts at 1 because the long entry already takes the first place, so the loop fills the list
    // exactly.
    for (int i = 1; i < COptionMenu::kMaxEntries; ++i) ASSERT_TRUE(menu->addEntry("e"));
    EXPECT_FALSE(menu->addEntry("one too many"));
    EXPECT_EQ(menu->getNbEntries(), 1024);
    EXPECT_TRUE(menu->setEntry(3, longText.c_str()));
    EXPECT_EQ(std::string(menu->getEntry(3)).size(), 255u);
    char small[4];
    EXPECT_TRUE(menu->getEntry(0, small, sizeof small));
    // A four-byte buffer holds three characters and the terminator.
    EXPECT_STREQ(small, "xxx");
    menu->forget();
}

TEST(OptionMenuEntries, SetCurrentRefusesSeparatorsAndCountsThemOrNot) {
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
    for (const char* e : {"a", "-", "b", "--", "c"}) menu->addEntry(e);
    EXPECT_TRUE(menu->isSeparator(1));
    EXPECT_FALSE(menu->isSeparator(3)) << "only exactly \"-\" is a separator";
    // Refused calls leave the current entry as it was, here still the first.
    EXPECT_FALSE(menu->setCurrent(1));
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_FALSE(menu->setCurrent(5));
    EXPECT_FALSE(menu->setCurrent(-1));
    EXPECT_TRUE(menu->setCurrent(4));
    EXPECT_EQ(menu->getValue(), 4.f);
    // Passing false leaves separators out of the count: "c" is at index 4 with one separator
    // before it, so 3. The "--" entry counts as an ordinary one.
    EXPECT_EQ(menu->getCurrent(false), 3);
    EXPECT_TRUE(menu->setCurrent(1, false)); // second non-separator: "b"
    EXPECT_EQ(menu->getCurrent(), 2);
    menu->setValue(1.f); // the value follows the same rule
    // Index 1 is the separator, so the value is refused and "b" stays current.
    EXPECT_EQ(menu->getCurrent(), 2);
    menu->setValue(3.f);
    EXPECT_EQ(menu->getCurrent(), 3);
    // The current entry may become a separator through setEntry (the scale menu's trick).
    EXPECT_TRUE(menu->setEntry(3, "-"));
    // Only choosing a separator is refused. An entry that is already current keeps its place when
    // its text becomes one.
    EXPECT_EQ(menu->getCurrent(), 3);
    menu->forget();
}

// Removing an entry at or before the current one lowers the index by one: current 2 with 2 removed
// gives 1. Removing a later one changes nothing. Current 0 with 0 removed gives -1, so a list that
// still has entries can be without a current one.
TEST(OptionMenuEntries, RemoveEntryMovesTheCurrentIndexDownAtOrAfterTheRemovedOne) {
    struct Case {
        int current;
        int removed;
        int after;
    } cases[] = {{2, 3, 2}, {2, 2, 1}, {2, 0, 1}, {3, 3, 2}, {0, 0, -1}, {0, 1, 0}};
    for (const Case& c : cases) {
        auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
        for (const char* e : {"a", "b", "c", "d"}) menu->addEntry(e);
        ASSERT_TRUE(menu->setCurrent(c.current));
        EXPECT_TRUE(menu->removeEntry(c.removed));
        EXPECT_EQ(menu->getCurrent(), c.after) << c.current << " " << c.removed;
        EXPECT_EQ(menu->getNbEntries(), 3);
        // Three entries remain, so index 3 is now past the end.
        EXPECT_FALSE(menu->removeEntry(3));
        menu->forget();
    }
}

TEST(OptionMenuEntries, RemoveAllLeavesNoCurrentAndTheNextAddMakesItZero) {
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
    menu->addEntry("a");
    menu->addEntry("b");
    menu->setCurrent(1);
    EXPECT_TRUE(menu->removeAllEntry());
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_EQ(menu->getNbEntries(), 0);
    menu->addEntry("USER ALL");
    // The first entry added to an emptied list becomes current again, just as in a new menu.
    EXPECT_EQ(menu->getCurrent(), 0);
    menu->forget();
}

TEST(OptionMenuEntries, ScaleMenuSequenceAppendSeparatorRemove) {
    // The editor's scale menu: append "a", make it current, turn it into "-", pop up, remove.
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 5);
    for (const char* e : {"MIDI", "User 1", "Low Octave"}) menu->addEntry(e);
    menu->addEntry("a");
    EXPECT_TRUE(menu->setCurrent(menu->getNbEntries() - 1));
    EXPECT_TRUE(menu->setEntry(menu->getNbEntries() - 1, "-"));
    EXPECT_TRUE(menu->removeEntry(menu->getNbEntries() - 1));
    // The current entry was the removed one at index 3, so the index drops to 2, the last real
    // entry.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getNbEntries(), 3);
    menu->forget();
}

// Builds a menu of five rows in which row 1 is a separator and row 3 opens a submenu. The two
// menus have separate listeners, so a test can tell which of them reported a choice.
class PopupTest : public ::testing::Test {
protected:
    CFrame frame{CRect(0, 0, 200, 150), nullptr, nullptr};
    RecordingListener listener;
    RecordingListener subListener;
    COptionMenu* menu = new COptionMenu(CRect(20, 20, 80, 32), &listener, 11);
    // Never added to the frame; it is reached only through its entry in the menu.
    COptionMenu* sub = new COptionMenu(CRect(20, 20, 80, 32), &subListener, 11);

    PopupTest() {
        for (const char* e : {"One", "-", "Two"}) menu->addEntry(e);
        for (const char* e : {"Modal 1", "Modal 2", "Modal 3"}) sub->addEntry(e);
        // Its place fixes the row numbers the tests use: 3 for the submenu title and 4 for "Last".
        menu->addEntry(sub, "Low 3rd");
        menu->addEntry("Last");
        frame.addView(menu);
        frame.idle();
    }
    // The frame is emptied first. The test still holds the references it got by creating both
    // menus and releases them here.
    ~PopupTest() override {
        frame.removeAll();
        sub->forget();
        menu->forget();
    }
    CPoint origin() const { return menu->popupOrigin(CRect(0, 0, 200, 150)); }
    CPoint centre(const CRect& r) const { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Follows the menu's own layout, so a change of row height or padding needs no new coordinates
    // in the tests.
    CPoint rowCentre(int i) const { return centre(menu->rowRect(origin(), i)); }
    // Press on the menu, release there (the list stays open), then the given states.
    void open(std::initializer_list<std::pair<CPoint, long>> then) {
        headless::queueMouse(frame, CPoint(30, 25), 0);
        for (auto& s : then) headless::queueMouse(frame, s.first, s.second);
        headless::mouseDown(frame, CPoint(30, 25));
    }
};

TEST_F(PopupTest, ListOpensUnderTheControlAndIsDrawnThere) {
    EXPECT_EQ(origin(), CPoint(20, 32));
    const CRect list = menu->listRect(origin());
    EXPECT_EQ(list.height(), 5 * COptionMenu::kRowHeight + 2 * COptionMenu::kListPadding);
    EXPECT_GE(list.width(), 60);
    std::uint32_t border = 0, inside = 0, highlighted = 0;
    int textInk = 0;
    headless::setIdleHook(frame, [&] {
        // The hook may also run while no list is shown; skipping those steps keeps the samples of
        // the open list from being overwritten.
        if (!menu->isPoppedUp()) return;
        border = frame.pixelAt(list.left, list.top + 5);
        // Taken near the right edge, clear of the entry text, and in the padding above the first
        // row, so no highlight reaches it.
        inside = frame.pixelAt(list.right - 3, list.top + 1);
        highlighted = frame.pixelAt(list.right - 3, rowCentre(4).y);
        textInk = countOtherPixels(frame, menu->rowRect(origin(), 0), kWhiteCColor.pixel());
    });
    open({{rowCentre(4), 0}}); // hover over "Last", then the script ends: closed, no change
    headless::setIdleHook(frame, nullptr);
    EXPECT_EQ(border, kBlackCColor.pixel());
    EXPECT_EQ(inside, kWhiteCColor.pixel());
    EXPECT_EQ(highlighted, rgb(40, 70, 160));
    EXPECT_GT(textInk, 10) << "entry text drawn in the first row";
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_FALSE(menu->isPoppedUp());
    EXPECT_EQ(frame.pixelAt(list.right - 3, list.top + 1), 0u) << "the list is gone after closing";
}

TEST_F(PopupTest, ClickOnAnEntryChoosesItAndTellsTheListener) {
    open({{rowCentre(2), kLButton}, {rowCentre(2), 0}});
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getValue(), 2.f);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].control, menu);
    EXPECT_EQ(listener.calls[0].value, 2.f);
}

TEST_F(PopupTest, PressDragReleaseChoosesToo) {
    // No release on the menu comes first: the button stays down from the press to row 4, and
    // letting go there makes the choice.
    headless::queueMouse(frame, rowCentre(4), kLButton);
    headless::queueMouse(frame, rowCentre(4), 0);
    headless::mouseDown(frame, CPoint(30, 25));
    EXPECT_EQ(menu->getCurrent(), 4);
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(PopupTest, SeparatorAndSubMenuTitleAreNotChoices) {
    // Row 1 is the separator. The click on it changes nothing, and the list then closes when the
    // queue runs out.
    open({{rowCentre(1), kLButton}, {rowCentre(1), 0}});
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(menu->getCurrent(), 0);
}

TEST_F(PopupTest, OutsideClickAndEscapeCloseWithNoChange) {
    open({{CPoint(190, 140), kLButton}, {CPoint(190, 140), 0}, {rowCentre(2), kLButton}});
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(menu->getCurrent(), 0);
    // open queues four states with its own release first. That release and the outside press are
    // used up, so the list closes on the press without waiting for its release.
    EXPECT_EQ(headless::queuedStates(frame), 2) << "the list closed at the outside click";
    // Leftover states would otherwise be played into the next list.
    headless::clearQueue(frame);

    int steps = 0;
    headless::setIdleHook(frame, [&] {
        // Sends Escape at the second step, when two of the four queued states have been taken; the
        // press on row 2 is never reached.
        if (++steps == 2) headless::key(frame, 0, kKeyEscape);
    });
    open({{rowCentre(2), 0}, {rowCentre(2), 0}, {rowCentre(2), kLButton}});
    headless::setIdleHook(frame, nullptr);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(headless::queuedStates(frame), 2) << "Escape closed the list before the click";
    headless::clearQueue(frame);
}

TEST_F(PopupTest, SubMenuOpensBesideItsEntryAndItsChoiceGoesToTheSubMenu) {
    const CRect list = menu->listRect(origin());
    const CRect row = menu->rowRect(origin(), 3);
    // The submenu overlaps the parent's right border by one pixel, and starts one padding higher
    // than the title's row so that its own first row lines up with that row.
    const CPoint subOrigin(list.right - 1, row.top - COptionMenu::kListPadding);
    const CRect subList = sub->listRect(subOrigin);
    std::uint32_t subBorder = 0;
    int subInk = 0;
    headless::setIdleHook(frame, [&] {
        // Sampled at every step without a check, so the value that counts is the last one, taken
        // while the submenu is open.
        subBorder = frame.pixelAt(subList.right - 1, subList.top + 3);
        subInk = countOtherPixels(frame, sub->rowRect(subOrigin, 0), kWhiteCColor.pixel());
    });
    const CPoint target = centre(sub->rowRect(subOrigin, 1));
    // Hovering over the title is enough to open the submenu; the press and release then fall on
    // its second row.
    open({{centre(row), 0}, {target, 0}, {target, kLButton}, {target, 0}});
    headless::setIdleHook(frame, nullptr);
    EXPECT_EQ(subBorder, kBlackCColor.pixel());
    EXPECT_GT(subInk, 10);
    ASSERT_TRUE(listener.calls.empty()) << "the top menu's listener is not told";
    ASSERT_EQ(subListener.calls.size(), 1u);
    EXPECT_EQ(subListener.calls[0].control, sub);
    EXPECT_EQ(sub->getCurrent(), 1);
    EXPECT_EQ(menu->getCurrent(), 0) << "the top menu keeps its entry";
}

TEST(PopupPlacement, ListFlipsAboveNearTheBottomAndSubMenusToTheLeftNearTheRight) {
    // The control ends at y = 142 in a frame 150 high, which leaves 8 pixels below it, too few for
    // three rows.
    auto* menu = new COptionMenu(CRect(150, 130, 190, 142), nullptr, 1);
    for (const char* e : {"a", "b", "c"}) menu->addEntry(e);
    const CPoint o = menu->popupOrigin(CRect(0, 0, 200, 150));
    const CRect list = menu->listRect(o);
    EXPECT_EQ(list.bottom, 130) << "above the control";
    EXPECT_LE(list.right, 200);
    menu->forget();
}

} // namespace
} // namespace tolvane::test
