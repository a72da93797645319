// Stock controls driven by injected mouse and keys.
#include "ToolkitTestSupport.h"

#include "toolkit/Keys.h"

#include <cstdio>
#include <cstring>

namespace tolvane::test {
namespace {

// Drives each stock control through a real frame with injected mouse and key input, then checks
// its value, the listener calls it made and the pixels it drew. One fixture holds the frame, a
// listener that records calls, and the views, which it releases after each test. Pointer states
// are queued first, because the press that follows runs a control's tracking loop to its end
// before returning. A second fixture adds a text field and follows its editing from the click that
// starts it to the commit or cancel that ends it.
constexpr std::uint32_t kRed = 0xc80000, kGreen = 0x00a000;

class ControlsTest : public ::testing::Test {
protected:
    CFrame frame{CRect(0, 0, 100, 60), nullptr, nullptr};
    RecordingListener listener;
    // Holds a red frame above a green one. The fixture keeps its own reference until teardown, so
    // a test can hand the bitmap to several controls.
    CBitmap* twoFrames = new CBitmap(900);
    std::vector<CView*> owned;

    // Returns the concrete type so that tests can call the control's own methods. The pointer is
    // also recorded in owned, because the creator's reference stays with the fixture after
    // addView.
    template <class T> T* add(T* view) {
        frame.addView(view);
        owned.push_back(view);
        return view;
    }
    // Empties the frame before the views are released, so the frame holds none of them when their
    // last reference may go. The base destructor also covers views added by derived fixtures.
    ~ControlsTest() override {
        frame.removeAll();
        for (CView* v : owned) v->forget();
        twoFrames->forget();
    }
};

TEST_F(ControlsTest, OnOffButtonTogglesAndShowsItsFrame) {
    auto* button = add(new COnOffButton(CRect(10, 10, 15, 14), &listener, 7, twoFrames));
    frame.idle();
    // Right and bottom edges are exclusive, so (14, 13) is the last pixel of the 5 by 4 button.
    EXPECT_EQ(frame.pixelAt(14, 13), kRed); // value 0: top frame
    headless::click(frame, CPoint(12, 12));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].control, button);
    EXPECT_EQ(listener.calls[0].value, 1.f);
    EXPECT_EQ(frame.pixelAt(14, 13), kGreen); // redrawn after the click: bottom frame
    headless::click(frame, CPoint(12, 12));
    EXPECT_EQ(button->getValue(), 0.f);
    // Switching back to 0 is reported as well, so two clicks make two calls.
    EXPECT_EQ(listener.calls.size(), 2u);
    headless::click(frame, CPoint(50, 50)); // elsewhere: nothing
    EXPECT_EQ(listener.calls.size(), 2u);
}

TEST_F(ControlsTest, DisabledMouseIgnoresClicks) {
    auto* button = add(new COnOffButton(CRect(10, 10, 15, 14), &listener, 7, twoFrames));
    button->setMouseEnabled(false);
    EXPECT_FALSE(button->getMouseEnabled());
    headless::click(frame, CPoint(12, 12));
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ControlsTest, KickButtonHoldsOneWhilePressedAndReportsZeroOnRelease) {
    auto* kick = add(new CKickButton(CRect(20, 10, 25, 14), &listener, 9, 4, twoFrames));
    frame.idle();
    std::vector<std::uint32_t> seenWhileHeld;
    // Samples the button's last pixel at each idle step of the tracking loop, the only time the
    // held state can be seen, since mouseDown returns after the release.
    headless::setIdleHook(frame, [&] { seenWhileHeld.push_back(frame.pixelAt(24, 13)); });
    // Held over three repaint steps, even when the pointer wanders off the button.
    headless::queueMouse(frame, CPoint(22, 12), kLButton);
    headless::queueMouse(frame, CPoint(80, 50), kLButton);
    headless::queueMouse(frame, CPoint(80, 50), 0);
    headless::mouseDown(frame, CPoint(22, 12));
    // The hook captures a local by reference, so it is cleared before that local goes out of
    // scope.
    headless::setIdleHook(frame, nullptr);
    // One call for the press and one for the release. Moving to (80, 50) with the button still
    // down adds none.
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].value, 1.f);
    EXPECT_EQ(listener.calls[1].value, 0.f);
    EXPECT_EQ(kick->getValue(), 0.f);
    ASSERT_GE(seenWhileHeld.size(), 2u);
    EXPECT_EQ(seenWhileHeld[0], kGreen);
    EXPECT_EQ(seenWhileHeld[1], kGreen);
    EXPECT_EQ(frame.pixelAt(24, 13), kRed);
}

TEST_F(ControlsTest, PressesDeliveredDuringAModalLoopAreNotNewClicks) {
    auto* kick = add(new CKickButton(CRect(20, 10, 25, 14), &listener, 9, 4, twoFrames));
    auto* button = add(new COnOffButton(CRect(10, 10, 15, 14), &listener, 7, twoFrames));
    // The platform pumps a second press (on the other button) while the kick button is held.
    headless::setIdleHook(frame, [&] { frame.onMouseDown(CPoint(12, 12), kLButton); });
    headless::queueMouse(frame, CPoint(22, 12), kLButton);
    headless::queueMouse(frame, CPoint(22, 12), 0);
    headless::mouseDown(frame, CPoint(22, 12));
    // Must be cleared before the last click, or the hook could inject presses into that one too.
    headless::setIdleHook(frame, nullptr);
    EXPECT_EQ(button->getValue(), 0.f);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].control, kick);
    EXPECT_EQ(listener.calls[1].control, kick);
    headless::click(frame, CPoint(12, 12)); // afterwards clicks work again
    EXPECT_EQ(button->getValue(), 1.f);
}

// The frame index is the clamped value times 4, rounded to the nearest: 0.13 gives 0.52 and so
// frame 1, 0.874 gives 3.496 and frame 3, 0.876 gives 3.504 and frame 4. Values outside 0 to 1 end
// on the first or last frame.
TEST_F(ControlsTest, MovieBitmapAndKnobPickTheirFrameFromTheValue) {
    auto* strip = new CBitmap(902);
    auto* movie = add(new CMovieBitmap(CRect(0, 0, 4, 3), nullptr, -1, 5, 3, strip));
    auto* knob = add(new CAnimKnob(CRect(10, 0, 14, 3), nullptr, 1, 5, 3, strip, CPoint(21, 21)));
    // Both controls go on drawing the strip after this, so they must hold references of their own.
    strip->forget();
    struct Case {
        float value;
        int frame;
    } cases[] = {{0.f, 0},    {0.1f, 0}, {0.13f, 1}, {0.5f, 2}, {0.874f, 3},
                 {0.876f, 4}, {1.f, 4},  {-3.f, 0},  {7.f, 4}};
    for (const Case& c : cases) {
        movie->setValue(c.value);
        knob->setValue(c.value);
        frame.idle();
        // Each frame of the strip is one flat grey that identifies it: frame 2 has 2 * 40 + 20 =
        // 100 in all three channels, or 0x646464.
        const std::uint32_t grey = std::uint32_t(c.frame * 40 + 20) * 0x010101u;
        EXPECT_EQ(movie->frameIndex(), c.frame) << c.value;
        EXPECT_EQ(frame.pixelAt(1, 1), grey) << c.value;
        EXPECT_EQ(frame.pixelAt(11, 1), grey) << c.value;
    }
}

TEST_F(ControlsTest, KnobDragUpRaisesValueAndShiftIsFine) {
    auto* knob = add(new CAnimKnob(CRect(10, 10, 30, 30), &listener, 3, 5, 3, twoFrames));
    knob->setValue(0.2f);
    // The drag ends above the frame's top edge, so tracking must not stop there. 50 / 200 adds
    // 0.25 to the starting 0.2.
    headless::drag(frame, CPoint(20, 20), CPoint(20, -30)); // 50 pixels up of 200 for the range
    EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5f);
    EXPECT_EQ(listener.calls.size(), 4u); // one call per step that moved
    // With Shift the same 50 pixels count a tenth as much: 0.025 on top of 0.45.
    headless::drag(frame, CPoint(20, 20), CPoint(20, -30), kShift);
    EXPECT_NEAR(knob->getValue(), 0.475f, 1e-5f);
    // 380 pixels down would be 1.9 of the range, so the value must stop at exactly 0.
    headless::drag(frame, CPoint(20, 20), CPoint(20, 400)); // clamped at the bottom
    EXPECT_EQ(knob->getValue(), 0.f);
    EXPECT_EQ(listener.calls.back().value, 0.f);
}

TEST_F(ControlsTest, KnobControlClickAndDoubleClickSetTheDefault) {
    auto* knob = add(new CAnimKnob(CRect(10, 10, 30, 30), &listener, 3, 5, 3, twoFrames));
    knob->setValue(0.9f);
    EXPECT_EQ(knob->getDefaultValue(), 0.5f);
    headless::click(frame, CPoint(20, 20), kControl);
    EXPECT_EQ(knob->getValue(), 0.5f);
    knob->setDefaultValue(1.f);
    headless::mouseDown(frame, CPoint(20, 20), kLButton | kDoubleClick);
    EXPECT_EQ(knob->getValue(), 1.f);
    // One call for each of the two gestures. Setting the value or the default from code is not
    // reported.
    EXPECT_EQ(listener.calls.size(), 2u);
}

void showValue(float value, char* text, std::size_t size, void* userData) {
    std::snprintf(text, size, "%s%d", static_cast<const char*>(userData), int(value * 100));
}

TEST_F(ControlsTest, ParamDisplayDrawsConvertedTextInItsFontAndColourOverItsBackground) {
    auto* display = add(new CParamDisplay(CRect(0, 0, 60, 12)));
    display->setFont(kNormalFontVerySmall);
    display->setFontColor(kYellowCColor);
    // Static, so the pointer stays valid while the display lives, which is longer than the test
    // body.
    static char prefix[] = "v";
    display->setStringConvert(showValue, prefix);
    display->setValue(0.25f);
    frame.idle();
    // "v25": 17 pixels wide, centred: starts at (60 - 17) / 2 = 21; its glyphs fill their cells.
    const auto ink = inkColumnsOver(frame, CRect(0, 0, 60, 12), kBlackCColor.pixel());
    EXPECT_EQ(ink.first, 21);
    EXPECT_EQ(ink.second, 21 + 17);
    EXPECT_EQ(frame.pixelAt(0, 0), kBlackCColor.pixel()); // default back and frame colour
    EXPECT_EQ(frame.pixelAt(5, 5), kBlackCColor.pixel());
    EXPECT_EQ(kNormalFontVerySmall, 6);
    EXPECT_EQ(kYellowCColor, (CColor{255, 255, 0, 255}));
}

TEST_F(ControlsTest, ParamDisplayWithBitmapDrawsTheBitmapUnderTheText) {
    auto* display = add(new CParamDisplay(CRect(0, 0, 5, 8), twoFrames));
    // With text switched off nothing covers the bitmap, and the 8-row view shows both frames at
    // once instead of picking one by value.
    display->setStyle(CParamDisplay::kNoTextStyle);
    frame.idle();
    EXPECT_EQ(frame.pixelAt(4, 3), kRed);
    EXPECT_EQ(frame.pixelAt(4, 6), kGreen);
}

class TextEditTest : public ControlsTest {
protected:
    // Initialised after the base fixture, so the frame and the owned list already exist when add
    // uses them.
    CTextEdit* edit = add(new CTextEdit(CRect(10, 10, 70, 22), &listener, 42, "440"));
    // Returns the frame's answer: 1 when the key was taken, -1 when no field is being edited.
    int key(int character, int virt = 0) { return headless::key(frame, character, virt); }
    void type(const char* s) {
        for (; *s; ++s) key(*s);
    }
};

TEST_F(TextEditTest, ClickEditsTypingAndEnterCommits) {
    EXPECT_EQ(key('1'), -1) << "not editing: keys are not taken";
    headless::click(frame, CPoint(20, 15));
    ASSERT_TRUE(edit->isEditing());
    // Editing starts with the caret behind the last character, so typing appends.
    EXPECT_EQ(edit->getCaret(), 3);
    type("5");
    key(0, kKeyLeft);
    key(0, kKeyLeft);
    key(0, kKeyBack);   // "4405" with the caret after "44": "405"
    key(0, kKeyDelete); // "45"
    type("x");
    EXPECT_STREQ(edit->getText(), "4x5");
    key(0, kKeyHome);
    // Space arrives here as a virtual key with no character, and must still insert one.
    key(0, kKeySpace);
    key(0, kKeyEnd);
    // The caret is already at the end, so this must leave it there.
    key(0, kKeyRight);
    type("!");
    EXPECT_STREQ(edit->getText(), " 4x5!");
    // Typing alone tells the listener nothing; the commit makes the single call.
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(key(0, kKeyReturn), 1);
    EXPECT_FALSE(edit->isEditing());
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].control, edit);
    EXPECT_STREQ(edit->getText(), " 4x5!");
}

TEST_F(TextEditTest, EscapeCancelsAndAClickElsewhereCommits) {
    headless::click(frame, CPoint(20, 15));
    type("0");
    EXPECT_EQ(key(0, kKeyEscape), 1);
    EXPECT_STREQ(edit->getText(), "440");
    EXPECT_TRUE(listener.calls.empty());
    headless::click(frame, CPoint(20, 15));
    type("1");
    // The point lies outside the field's rectangle, which ends at x = 70 and y = 22.
    headless::click(frame, CPoint(90, 50));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_STREQ(edit->getText(), "4401");
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(TextEditTest, UnchangedTextCommitsWithoutTellingTheListener) {
    headless::click(frame, CPoint(20, 15));
    type("9");
    // Brings the text back to "440". The commit compares with the text at the start of editing,
    // not whether keys were typed.
    key(0, kKeyBack);
    key(0, kKeyEnter);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(TextEditTest, TextIsBoundedAndRefreshWhileEditingIsKeptForEscape) {
    std::string longText(400, 'a');
    edit->setText(longText.c_str());
    EXPECT_EQ(std::strlen(edit->getText()), kMaxTextLength);
    headless::click(frame, CPoint(20, 15));
    type("b"); // full: ignored
    EXPECT_EQ(std::strlen(edit->getText()), kMaxTextLength);
    edit->setText("123"); // a parameter refresh arrives while typing
    EXPECT_EQ(std::strlen(edit->getText()), kMaxTextLength);
    key(0, kKeyEscape);
    // The refresh replaced the text that Escape goes back to, so the result is "123" and not the
    // long text shown before.
    EXPECT_STREQ(edit->getText(), "123");
    char small[3];
    edit->getText(small, sizeof small);
    // Three bytes hold two characters and the terminator.
    EXPECT_STREQ(small, "12");
    edit->setText(nullptr);
    EXPECT_STREQ(edit->getText(), "");
}

// Wraps the stored text in angle brackets, which makes the drawn text wider than the stored one
// and so tells them apart.
void upperCase(const char* stored, char* text, std::size_t size, void*) {
    std::snprintf(text, size, "<%s>", stored);
}

TEST_F(TextEditTest, ConverterDrawsTheStoredText) {
    edit->setFontColor(kWhiteCColor);
    edit->setTextEditConvert(upperCase);
    frame.idle();
    // "<440>" is 29 pixels wide; centred in 60 from x = 10.
    const auto ink = inkColumnsOver(frame, edit->getViewSize(), kBlackCColor.pixel());
    EXPECT_EQ(ink.first, 10 + (60 - 29) / 2);
    EXPECT_STREQ(edit->getText(), "440");
}

} // namespace
} // namespace tolvane::test
