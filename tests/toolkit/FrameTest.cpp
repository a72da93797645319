// The frame's redraw cycle (only dirty views), view attachment and reference counting.
#include "ToolkitTestSupport.h"

namespace tolvane::test {
namespace {

TEST(Frame, OnlyDirtyViewsAreRedrawn) {
    CFrame frame(CRect(0, 0, 40, 20), nullptr, nullptr);
    auto* a = new CountingView(CRect(0, 0, 10, 10), kRedCColor);
    auto* b = new CountingView(CRect(20, 0, 30, 10), kBlueCColor);
    frame.addView(a);
    frame.addView(b);
    // New views start dirty, so the first idle draws both.
    frame.idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    frame.idle();
    EXPECT_EQ(a->draws, 1) << "clean views are not drawn again";
    b->setDirty();
    frame.idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    EXPECT_EQ(frame.pixelAt(25, 5), kBlueCColor.pixel());
    // A dirty frame redraws its clean views too.
    frame.setDirty();
    frame.idle();
    EXPECT_EQ(a->draws, 2);
    EXPECT_EQ(b->draws, 3);
    // Detaches the views but releases nothing, so the test still has to forget both.
    frame.removeAll();
    a->forget();
    b->forget();
}

TEST(Frame, ControlRedrawsWhenItsValueDiffersFromTheDrawnOne) {
    CFrame frame(CRect(0, 0, 40, 20), nullptr, nullptr);
    auto* button = new COnOffButton(CRect(0, 0, 5, 4), nullptr, 1, nullptr);
    frame.addView(button);
    frame.idle();
    EXPECT_FALSE(button->isDirty());
    const long before = frame.getDrawCount();
    button->setValue(0.f); // same value: nothing to do
    frame.idle();
    EXPECT_EQ(frame.getDrawCount(), before);
    button->setValue(1.f);
    EXPECT_TRUE(button->isDirty());
    frame.idle();
    // The count rises by one for the one control that was redrawn.
    EXPECT_EQ(frame.getDrawCount(), before + 1);
    EXPECT_FALSE(button->isDirty());
    // Being dirty is a comparison with the last drawn value, not a flag raised by setValue(): 1
    // was drawn, so going to 0 and back to 1 leaves nothing to redraw.
    button->setValue(0.f);
    button->setValue(1.f); // back to the drawn value before the idle
    EXPECT_FALSE(button->isDirty());
    // An explicit request wins over the comparison: the value still equals the drawn one, yet the
    // control is dirty.
    button->setDirty();
    EXPECT_TRUE(button->isDirty());
    frame.removeView(button);
    button->forget();
}

TEST(Frame, BackgroundShowsAndRemovedViewsUncoverIt) {
    CFrame frame(CRect(0, 0, 5, 8), nullptr, nullptr);
    auto* bg = new CBitmap(900);
    frame.setBackground(bg);
    // One reference belongs to the creator and one to the frame.
    EXPECT_EQ(bg->getNbReference(), 2);
    // Covers rows 4 to 7 of the background, which is the second frame of the bitmap; (4, 2) stays
    // outside the view and shows the first.
    auto* view = new CountingView(CRect(0, 4, 5, 8), kYellowCColor);
    frame.addView(view);
    frame.idle();
    EXPECT_EQ(frame.pixelAt(4, 5), kYellowCColor.pixel());
    EXPECT_EQ(frame.pixelAt(4, 2), 0xc80000u);
    frame.removeView(view);
    // Removing a view must get its area repainted at the next idle, or the yellow would remain in
    // place of the background's green.
    frame.idle();
    EXPECT_EQ(frame.pixelAt(4, 5), 0x00a000u);
    EXPECT_EQ(view->getNbReference(), 1) << "removeView releases nothing";
    view->forget();
    bg->forget();
}

TEST(Frame, AttachingRules) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    auto* view = new CView(CRect(0, 0, 2, 2));
    EXPECT_TRUE(frame.addView(view));
    // Neither a second attachment nor a null view changes the count, which stays at 1.
    EXPECT_FALSE(frame.addView(view)) << "a view is attached once";
    EXPECT_FALSE(frame.addView(nullptr));
    EXPECT_EQ(frame.getNbViews(), 1);
    EXPECT_EQ(view->getFrame(), &frame);
    EXPECT_EQ(view->getNbReference(), 1) << "addView takes no reference";
    EXPECT_TRUE(frame.removeView(view));
    EXPECT_FALSE(frame.removeView(view));
    EXPECT_EQ(view->getFrame(), nullptr);
    frame.addView(view);
    // Drops the last reference while the view is still attached. Its destruction must detach it,
    // or the frame would keep a pointer to a dead view.
    view->forget(); // a view that dies while attached leaves the frame
    EXPECT_EQ(frame.getNbViews(), 0);
}

TEST(Frame, ViewDrawnOverAnotherRedrawsTheOneOnTop) {
    CFrame frame(CRect(0, 0, 20, 20), nullptr, nullptr);
    auto* below = new CountingView(CRect(0, 0, 10, 10), kRedCColor);
    auto* above = new CountingView(CRect(5, 5, 15, 15), kBlueCColor);
    frame.addView(below);
    // Views added later lie on top; the two overlap in columns and rows 5 to 9.
    frame.addView(above);
    frame.idle();
    below->setDirty();
    frame.idle();
    // Nobody marked this view dirty. It is drawn again because the view below repainted the shared
    // area; otherwise (7, 7) would turn red.
    EXPECT_EQ(above->draws, 2);
    EXPECT_EQ(frame.pixelAt(7, 7), kBlueCColor.pixel());
    frame.removeAll();
    below->forget();
    above->forget();
}

TEST(ReferenceCounting, ControlsHoldTheirOwnBitmapReference) {
    auto* bitmap = new CBitmap(900);
    auto* button = new COnOffButton(CRect(0, 0, 5, 4), nullptr, 1, bitmap);
    auto* knob = new CAnimKnob(CRect(0, 0, 5, 4), nullptr, 2, 2, 4, bitmap);
    // One reference for the creator and one for each of the two controls.
    EXPECT_EQ(bitmap->getNbReference(), 3);
    bitmap->forget(); // the creator lets go; the controls keep it alive
    // Reached through the knob because the test has given up its own reference; the button and the
    // knob remain.
    EXPECT_EQ(knob->getBackground()->getNbReference(), 2);
    button->forget();
    EXPECT_EQ(knob->getBackground()->getNbReference(), 1);
    knob->forget(); // last reference: bitmap freed (the sanitizer build checks for leaks)
}

TEST(ReferenceCounting, MenuHoldsItsSubMenus) {
    auto* menu = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 1);
    auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 1);
    EXPECT_TRUE(menu->addEntry(sub, "Sub"));
    // One reference is the test's, one the menu's; after the forget() below the menu alone keeps
    // the sub-menu alive.
    EXPECT_EQ(sub->getNbReference(), 2);
    sub->forget();
    EXPECT_EQ(menu->getSubMenu(0), sub);
    // The pointer sub is dead from here on, so the second half works with a new sub-menu.
    EXPECT_TRUE(menu->removeEntry(0)); // frees the sub-menu
    auto* sub2 = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 1);
    menu->addEntry(sub2, "Again");
    sub2->forget();
    menu->forget(); // the destructor releases the remaining sub-menu
}

} // namespace
} // namespace tolvane::test
