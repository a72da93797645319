// Bitmaps by resource number, blits, lines, rectangles and text, read back from the frame buffer.
#include "ToolkitTestSupport.h"

namespace tolvane::test {
namespace {

// Pixels are 0xRRGGBB. 0xc8 is 200, so CColor{0, 0, 200, 255} further down is the same colour as
// kBlue.
constexpr std::uint32_t kRed = 0xc80000, kGreen = 0x00a000, kBlue = 0x0000c8, kWhite = 0xffffff;

TEST(Bitmap, LoadsBottomUpBmpFromTheBuiltInTable) {
    const CBitmap bitmap(900);
    ASSERT_TRUE(bitmap.isLoaded());
    // Resource 900 holds two 5 by 4 frames stacked in one 8-row bitmap, so frame 1 starts at row
    // 4.
    EXPECT_EQ(bitmap.getWidth(), 5);
    EXPECT_EQ(bitmap.getHeight(), 8);
    // Row 0 is the top row here, while a bottom-up file stores its last row first; the loader has
    // to reverse the rows for this to hold.
    EXPECT_EQ(bitmap.pixelAt(0, 0), kBlue); // top-left of frame 0
    EXPECT_EQ(bitmap.pixelAt(2, 1), kWhite);
    EXPECT_EQ(bitmap.pixelAt(4, 3), kRed);
    EXPECT_EQ(bitmap.pixelAt(0, 4), kBlue); // top-left of frame 1
    EXPECT_EQ(bitmap.pixelAt(4, 7), kGreen);
}

TEST(Bitmap, LoadsTopDown32BitBmp) {
    const CBitmap bitmap(901);
    ASSERT_TRUE(bitmap.isLoaded());
    EXPECT_EQ(bitmap.getWidth(), 3);
    EXPECT_EQ(bitmap.getHeight(), 2);
    // Red 160 and blue 7 lie far apart, so swapped colour channels would show up here.
    EXPECT_EQ(bitmap.pixelAt(2, 0), rgb(160, 0, 7));
    EXPECT_EQ(bitmap.pixelAt(1, 1), rgb(80, 100, 7));
}

TEST(Bitmap, UnknownResourceIsEmptyAndDrawsNothing) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    auto* bitmap = new CBitmap(4242);
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 0);
    // The fill value is a marker: if the empty bitmap painted anything over the middle of the
    // buffer, index 55, which is (5, 5), would change.
    std::vector<std::uint32_t> pixels(100, 0x123456);
    CDrawContext context(nullptr, pixels.data(), 10, 10);
    bitmap->draw(&context, CRect(0, 0, 10, 10));
    EXPECT_EQ(pixels[55], 0x123456u);
    bitmap->forget();
}

// Fixture with a 20 by 20 buffer that the context draws straight into. The grey 0x101010 differs
// from the bitmap colours tested, so an untouched pixel can be told from a drawn one. The vector
// must not be resized, because the context keeps working on the memory it was given.
class BlitTest : public ::testing::Test {
protected:
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(20 * 20, 0x101010);
    // Must stay declared after pixels: members are initialised in order of declaration, and this
    // one takes pixels.data().
    CDrawContext context{nullptr, pixels.data(), 20, 20};
    CBitmap* bitmap = new CBitmap(900);
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * 20 + x)]; }
    // Gives up the creator's reference; a counted bitmap is released with forget(), not deleted.
    ~BlitTest() override { bitmap->forget(); }
};

TEST_F(BlitTest, OpaqueBlitOfSecondFrameLandsAtItsPlace) {
    // The last argument is the source offset, so target (x, y) shows source (x - 7, y - 3 + 4).
    // For example (11, 6) shows (4, 7), the green corner of frame 1.
    bitmap->draw(&context, CRect(7, 3, 12, 7), CPoint(0, 4));
    EXPECT_EQ(at(7, 3), kBlue);
    EXPECT_EQ(at(9, 4), kWhite); // opaque: white is copied too
    EXPECT_EQ(at(11, 6), kGreen);
    // Right and bottom edges are exclusive: the rectangle covers columns 7 to 11 and rows 3 to 6.
    EXPECT_EQ(at(6, 3), 0x101010u);  // left of it untouched
    EXPECT_EQ(at(12, 6), 0x101010u); // right of it untouched
    EXPECT_EQ(at(7, 7), 0x101010u);  // below: the first frame's rows are not drawn
}

TEST_F(BlitTest, TransparentBlitLeavesOutWhitePixels) {
    // Without an offset the source starts at (0, 0), so (4, 3) maps to source (2, 1), which is
    // white. White is left out although no transparent colour was set.
    bitmap->drawTransparent(&context, CRect(2, 2, 7, 6));
    EXPECT_EQ(at(4, 3), 0x101010u); // the white pixel shows the background
    EXPECT_EQ(at(3, 3), kRed);
    EXPECT_EQ(at(2, 2), kBlue);
}

TEST_F(BlitTest, TransparentColourCanBeChanged) {
    // Blue takes the place of white as the colour left out, so white pixels are copied again.
    bitmap->setTransparentColor(CColor{0, 0, 200, 255});
    bitmap->drawTransparent(&context, CRect(2, 2, 7, 6));
    EXPECT_EQ(at(2, 2), 0x101010u);
    EXPECT_EQ(at(4, 3), kWhite);
}

TEST_F(BlitTest, BlitIsClippedToBufferAndClipRect) {
    // The target starts at (-2, -1), so the part cut off at the left and top must also be skipped
    // in the source: (1, 0) shows source (3, 1).
    bitmap->draw(&context, CRect(-2, -1, 3, 3)); // partly outside the buffer
    EXPECT_EQ(at(0, 0), kWhite);                 // shows source (2, 1)
    EXPECT_EQ(at(1, 0), kRed);
    // The clip covers columns and rows 15 and 16. Both (14, 14) and (17, 17) lie inside the next
    // blit's target but outside the clip, so they must keep the background.
    context.setClipRect(CRect(15, 15, 17, 17));
    bitmap->draw(&context, CRect(14, 14, 19, 18));
    EXPECT_EQ(at(14, 14), 0x101010u);
    EXPECT_EQ(at(15, 15), kRed);   // source (1, 1): clipping keeps the source aligned
    EXPECT_EQ(at(16, 15), kWhite); // source (2, 1)
    EXPECT_EQ(at(17, 17), 0x101010u);
}

TEST(DrawContext, RectanglesAndLines) {
    std::vector<std::uint32_t> pixels(16 * 16, 0);
    CDrawContext context(nullptr, pixels.data(), 16, 16);
    auto at = [&](int x, int y) { return pixels[std::size_t(y * 16 + x)]; };
    context.setFillColor(kYellowCColor);
    // Fills columns 2 to 5 and rows 2 to 4, which makes (5, 4) the last pixel inside.
    context.fillRect(CRect(2, 2, 6, 5));
    EXPECT_EQ(at(2, 2), kYellowCColor.pixel());
    EXPECT_EQ(at(5, 4), kYellowCColor.pixel());
    EXPECT_EQ(at(6, 4), 0u);
    EXPECT_EQ(at(5, 5), 0u);
    context.setFrameColor(kRedCColor);
    // The outline lies within the rectangle: its far corner is (11, 11), not (12, 12).
    context.drawRect(CRect(8, 8, 12, 12));
    EXPECT_EQ(at(8, 8), kRedCColor.pixel());
    EXPECT_EQ(at(11, 11), kRedCColor.pixel());
    EXPECT_EQ(at(9, 9), 0u); // outline only
    context.setFrameColor(kGreenCColor);
    // Unlike the rectangles, a line includes both end points: the loop below expects 16 pixels,
    // from (0, 15) to (15, 0).
    context.drawLine(CPoint(0, 15), CPoint(15, 0));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(at(i, 15 - i), kGreenCColor.pixel()) << i;
}

TEST(DrawContext, TextAlignmentLeftCentreRight) {
    CFrame frame(CRect(0, 0, 60, 12), nullptr, nullptr);
    std::vector<std::uint32_t> pixels(60 * 12, 0);
    CDrawContext context(nullptr, pixels.data(), 60, 12);
    context.setFont(kNormalFontVerySmall);
    context.setFontColor(kYellowCColor);
    const CRect rect(10, 0, 50, 12);
    // Returns the bounding box of the non-black pixels as first column, last column, top row and
    // bottom row, or four times -1 if nothing was drawn.
    auto ink = [&] {
        int first = -1, last = -1, top = -1, bottom = -1;
        for (int py = 0; py < 12; ++py)
            for (int px = 0; px < 60; ++px)
                if (pixels[std::size_t(py * 60 + px)] != 0u) {
                    // Each row is scanned from the left again, so a lower row can still move the
                    // first column further left; the top row is settled by the first hit.
                    if (first < 0 || px < first) first = px;
                    last = std::max(last, px);
                    if (top < 0) top = py;
                    bottom = py;
                }
        // Clears the buffer so that the next alignment is measured without the ink of the previous
        // one.
        std::fill(pixels.begin(), pixels.end(), 0u);
        return std::array<int, 4>{first, last, top, bottom};
    };
    // "HI": 11 pixels wide (two 6-pixel advances less the spacing after the I); capitals 8 rows high
    // standing on the baseline at row 9, (12 - 7) / 2 + 7; H fills its cell's width.
    EXPECT_EQ(CDrawContext::getStringWidth("HI", kNormalFontVerySmall), 11);
    context.drawString("HI", rect, false, kLeftText);
    auto left = ink();
    EXPECT_EQ(left[0], 11); // one pixel in from the left edge
    EXPECT_EQ(left[2], 1);
    EXPECT_EQ(left[3], 8);
    context.drawString("HI", rect, false, kCenterText);
    auto centre = ink();
    // The 11-pixel text leaves 29 of 40 columns free; halved and rounded down that is 14, so the
    // ink starts at column 24.
    EXPECT_EQ(centre[0], 10 + (40 - 11) / 2);
    context.drawString("HI", rect, false, kRightText);
    auto right = ink();
    // The text starts at 38 and takes 11 columns, so it ends at 48 and leaves column 49 free.
    EXPECT_EQ(right[0], 50 - 1 - 11);
    EXPECT_EQ(right[1], 48); // the I's serifs fill its cell; the rectangle's last column stays clear
}

TEST(DrawContext, TextIsClippedToItsRectangleAndBigFontsScale) {
    std::vector<std::uint32_t> pixels(40 * 30, 0);
    CDrawContext context(nullptr, pixels.data(), 40, 30);
    context.setFontColor(kWhiteCColor);
    // Eight letters with a 6-pixel advance need far more than the 10 columns given, so text that
    // was not held to its rectangle would leave ink outside it.
    context.drawString("WWWWWWWW", CRect(5, 0, 15, 10), false, kLeftText);
    for (int py = 0; py < 30; ++py)
        for (int px = 0; px < 40; ++px) {
            if (px < 5 || px >= 15 || py >= 10) {
                ASSERT_EQ(pixels[std::size_t(py * 40 + px)], 0u) << px << "," << py;
            }
        }
    // 22 is twice the 11 pixels that two letters take in the very small font.
    EXPECT_EQ(CDrawContext::getStringWidth("ab", kNormalFontBig), 22);
    EXPECT_EQ(CDrawContext::getFontHeight(kNormalFontVeryBig), 21);
}

} // namespace
} // namespace tolvane::test
