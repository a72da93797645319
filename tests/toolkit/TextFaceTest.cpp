// The text face read back from pixels: descenders, anti-aliased strokes, and texts fitted to the room
// they are given (a pixel of space at each edge, condensed, then cut with an ellipsis).
#include "ToolkitTestSupport.h"

#include "toolkit/Keys.h"

#include <string>

namespace tolvane::test {
namespace {

// White text on black, one line, so that any pixel that is not black is ink.
struct Canvas {
    static constexpr int kWidth = 200, kHeight = 30;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0u);
    CDrawContext context{nullptr, pixels.data(), kWidth, kHeight};

    Canvas(CFont font = kNormalFontVerySmall) {
        context.setFont(font);
        context.setFontColor(kWhiteCColor);
    }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * kWidth + x)]; }

    struct Ink {
        int left = -1, right = -1, top = -1, bottom = -1;
        int partial = 0; // pixels between the back and the font colour
        int brightest = 0;
    };
    Ink ink(const CRect& within = CRect(0, 0, kWidth, kHeight)) const {
        Ink k;
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x) {
                const std::uint32_t p = at(x, y);
                if (p == 0) continue;
                if (k.left < 0 || x < k.left) k.left = x;
                k.right = std::max(k.right, x);
                if (k.top < 0) k.top = y;
                k.bottom = y;
                k.partial += p != kWhiteCColor.pixel();
                k.brightest = std::max(k.brightest, int(p & 0xff));
            }
        return k;
    }
};

// In a 12-pixel line the baseline is row (12 - 7) / 2 + 7 = 9: capitals end on row 8.
constexpr int kBaseline = 9;

TEST(TextFace, LowerCaseDescendersReachBelowTheBaselineAndCapitalsAndDigitsDoNot) {
    const struct {
        const char* text;
        bool descends;
    } cases[] = {{"g", true},  {"p", true},  {"q", true},  {"y", true}, {"j", true},
                 {"9", false}, {"H", false}, {"a", false}, {"3", false}};
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.context.drawString(c.text, CRect(0, 0, 12, 12), false, kLeftText);
        const Canvas::Ink ink = canvas.ink();
        ASSERT_GE(ink.bottom, 0) << c.text;
        EXPECT_EQ(ink.bottom > kBaseline - 1, c.descends) << c.text << " ends on row " << ink.bottom;
    }
    // "g" no longer reads as "9": they differ, below the baseline most of all.
    Canvas g, nine;
    g.context.drawString("g", CRect(0, 0, 12, 12), false, kLeftText);
    nine.context.drawString("9", CRect(0, 0, 12, 12), false, kLeftText);
    EXPECT_GE(g.ink(CRect(0, kBaseline, 12, 12)).bottom, kBaseline + 1);
    EXPECT_LT(nine.ink(CRect(0, kBaseline, 12, 12)).bottom, 0) << "nothing of the 9 below the baseline";
}

TEST(TextFace, StrokesAreAntiAliasedAtEverySize) {
    for (CFont font : {kNormalFontVerySmall, kNormalFontBig, kNormalFontVeryBig}) {
        Canvas canvas(font);
        canvas.context.drawString("High 3rd", CRect(0, 0, Canvas::kWidth, Canvas::kHeight), false, kLeftText);
        const Canvas::Ink ink = canvas.ink();
        EXPECT_GT(ink.partial, 10) << "font " << font << ": edges blend into the back colour";
        EXPECT_GE(ink.brightest, 200) << "font " << font << ": stems reach nearly the font colour";
        // The 6-pixel advance of every size stays: layouts were made for it.
        EXPECT_LE(ink.right - ink.left + 1, CDrawContext::getStringWidth("High 3rd", font) +
                                                CDrawContext::getStringWidth("x", font) / 5);
    }
}

// Fitting: width of the room, and what must happen to the text.
enum class Fit { regular, condensed, cut };
struct FitCase {
    const char* text;
    int width;
    Fit fit;
};

TEST(TextFace, TextsKeepAPixelAtEachEdgeCondensedOrCutWhenTooLong) {
    const FitCase cases[] = {
        {"-6.0", 27, Fit::regular},                        // 23 pixels in a value field
        {"-30.0", 27, Fit::condensed},                     // 29 pixels regular: the field has 25
        {"Low 5th Harmonic Minor", 126, Fit::condensed},   // a scale menu's face left of its arrow
        {"Low 5th Harmonic Minor Modal 7", 126, Fit::cut}, // too long even condensed
        {"ABCDEFGH", 12, Fit::cut},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.text);
        for (CHoriTxtAlign align : {kLeftText, kCenterText, kRightText}) {
            Canvas canvas;
            const CRect rect(20, 0, 20 + c.width, 12);
            canvas.context.drawString(c.text, rect, false, align);
            const Canvas::Ink ink = canvas.ink();
            ASSERT_GE(ink.left, 0);
            EXPECT_GE(ink.left, rect.left + 1) << "align " << align;
            EXPECT_LE(ink.right, rect.right - 2) << "align " << align;
            const int regular = CDrawContext::getStringWidth(c.text, kNormalFontVerySmall);
            const int inkWidth = ink.right - ink.left + 1;
            if (c.fit == Fit::regular)
                EXPECT_GE(inkWidth, regular - 2);
            else
                EXPECT_LT(inkWidth, regular - 4);
            // A cut text ends in an ellipsis: its last columns hold dots on the baseline only.
            const Canvas::Ink tail = canvas.ink(CRect(ink.right - 3, 0, ink.right + 1, 12));
            if (c.fit == Fit::cut)
                EXPECT_GE(tail.top, kBaseline - 2) << "align " << align;
            else
                EXPECT_LT(tail.top, kBaseline - 2) << "align " << align;
        }
    }
}

TEST(TextFace, MenuCaptionFitsLeftOfTheArrowOfItsFace) {
    CFrame frame(CRect(0, 0, 136, 12), nullptr, nullptr);
    auto* menu = new COptionMenu(CRect(0, 0, 136, 12), nullptr, 1);
    menu->setFont(kNormalFontVerySmall);
    menu->setFontColor(kWhiteCColor);
    menu->setArrowRoom(COptionMenu::kFaceArrowRoom);
    menu->addEntry("Low 5th Harmonic Minor");
    frame.addView(menu);
    frame.idle();
    const auto ink = inkColumnsOver(frame, CRect(0, 0, 136, 12), kBlackCColor.pixel());
    EXPECT_GE(ink.first, 1);
    EXPECT_LE(ink.second, 136 - COptionMenu::kFaceArrowRoom - 2) << "the arrow's columns stay clear";
    // Short captions centre in the room left of the arrow.
    menu->setEntry(0, "E");
    frame.idle();
    const auto e = inkColumnsOver(frame, CRect(0, 0, 136, 12), kBlackCColor.pixel());
    EXPECT_NEAR((e.first + e.second) / 2, (136 - COptionMenu::kFaceArrowRoom) / 2, 2);
    frame.removeAll();
    menu->forget();
}

// A value field too narrow for its text shows it condensed while it is edited too: the caret and a
// click on the text follow the characters as drawn.
TEST(TextFace, CaretOfAnEditedFieldFollowsItsCondensedText) {
    CFrame frame(CRect(0, 0, 60, 30), nullptr, nullptr);
    RecordingListener listener;
    auto* edit = new CTextEdit(CRect(10, 10, 37, 22), &listener, 1, "-30.0");
    edit->setFont(kNormalFontVerySmall);
    frame.addView(edit);
    const CRect area = edit->getViewSize();
    int previous = area.left;
    for (std::size_t i = 0; i <= 5; ++i) {
        const int x = CDrawContext::getCharacterX("-30.0", i, area, kCenterText, kNormalFontVerySmall);
        EXPECT_GT(x, previous - (i == 0 ? 0 : 1)) << i;
        EXPECT_LE(x, area.right - 1) << i;
        previous = x;
    }
    headless::click(frame, CPoint(20, 15)); // starts editing
    ASSERT_TRUE(edit->isEditing());
    const int betweenPointAndZero =
        CDrawContext::getCharacterX("-30.0", 4, area, kCenterText, kNormalFontVerySmall);
    headless::click(frame, CPoint(betweenPointAndZero, 15));
    EXPECT_EQ(edit->getCaret(), 4);
    headless::key(frame, 0, kKeyBack);
    EXPECT_STREQ(edit->getText(), "-300");
    frame.removeAll();
    edit->forget();
}

} // namespace
} // namespace tolvane::test
