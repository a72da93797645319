// Checks of the committed bitmaps in resources/: the layout the editor's controls rely on
// (sizes, frames) and the pictures' promises (knob angles, lit dots, marker colours, the
// keyboard and grid geometry of the user-scale page, parking boxes, no stray transparency).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "BmpFile.h"
#include "PngFile.h"

namespace tolvane {
namespace artwork {
namespace {

// One row for each bitmap at 1x. The height is that of the whole stacked strip and frameHeight
// that of one frame, so frames times frameHeight must give height.
struct Expected {
    int id, width, height, frames, frameHeight;
};

// The sizes the tests hold the files to, written out here as plain numbers. A knob strip shows the
// relation: 37 frames of 34 rows make 1258.
const Expected kTable[] = {
    {128, 564, 556, 1, 556}, {129, 21, 62, 2, 31}, {130, 44, 1258, 37, 34}, {131, 44, 1258, 37, 34},
    {132, 44, 1258, 37, 34}, {133, 21, 40, 2, 20}, {134, 114, 12, 1, 12},   {135, 114, 12, 1, 12},
    {136, 39, 12, 1, 12},    {137, 39, 12, 1, 12}, {138, 136, 12, 1, 12},   {139, 14, 28, 2, 14},
    {140, 14, 28, 2, 14},    {141, 14, 28, 2, 14}, {142, 564, 556, 1, 556}, {143, 10, 10, 1, 10},
    {144, 10, 10, 1, 10},    {145, 10, 10, 1, 10}, {146, 10, 10, 1, 10},    {147, 10, 10, 1, 10},
    {148, 7, 7, 1, 7},       {149, 7, 7, 1, 7},    {150, 256, 32, 2, 16},   {151, 76, 32, 2, 16},
    {152, 76, 32, 2, 16},    {153, 76, 32, 2, 16}, {154, 76, 32, 2, 16},    {155, 136, 12, 1, 12},
};

// A failed read is recorded with EXPECT, because GoogleTest's ASSERT macros cannot be used in a
// function that returns a value, so the caller carries on. BmpPixels::channel does no range check,
// which is why several tests assert the height before they index pixels.
BmpPixels load(int id) {
    BmpPixels bmp;
    std::string error;
    const std::string path = std::string(TOLVANE_RESOURCES_DIR) + "/" + std::to_string(id) + ".bmp";
    EXPECT_TRUE(readBmp(path, bmp, error)) << path << ": " << error;
    return bmp;
}

// Channels are held as int rather than bytes, so differences between them may go below zero before
// std::abs is applied.
struct Px {
    int r, g, b;
};

Px px(const BmpPixels& b, int x, int y) {
    return {b.channel(x, y, 0), b.channel(x, y, 1), b.channel(x, y, 2)};
}
// Integer brightness from 0 to 255, with red, green and blue weighted 3:6:1. The blue voice colour
// (9, 85, 163) gives (27 + 510 + 163) / 10 = 70. Every light or dark threshold below is on this
// scale, except in the contrast test.
int luma(Px p) {
    return (p.r * 3 + p.g * 6 + p.b) / 10;
}
bool isWhite(Px p) {
    return p.r == 255 && p.g == 255 && p.b == 255;
}

// Stops at the first channel that differs. Both frames must lie inside the bitmap.
bool framesDiffer(const BmpPixels& b, int frameHeight, int f0, int f1) {
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (b.channel(x, f0 * frameHeight + y, c) != b.channel(x, f1 * frameHeight + y, c))
                    return true;
    return false;
}

// Each frame is compared with the one before it, so a frame drawn twice in a row is caught. The
// two ASSERTs come first because a wrong height would send the frame comparison outside the pixel
// data.
TEST(BitmapFiles, AreTwentyFourBitWithTheTableSizesAndDistinctFrames) {
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.id);
        const BmpPixels b = load(e.id);
        EXPECT_EQ(b.bitsPerPixel, 24);
        EXPECT_EQ(b.width, e.width);
        ASSERT_EQ(b.height, e.height);
        ASSERT_EQ(e.frames * e.frameHeight, e.height);
        for (int f = 1; f < e.frames; ++f)
            EXPECT_TRUE(framesDiffer(b, e.frameHeight, f - 1, f)) << "frame " << f;
    }
}

TEST(BitmapFiles, ControlBitmapsHoldNoTransparentWhite) {
    // Markers are drawn with the transparent blit (white left out); the other control
    // bitmaps must look the same whichever way a control draws them.
    for (const Expected& e : kTable) {
        // The two 564 by 556 pages may hold pure white; the parking boxes of 142 are checked for
        // it further down.
        if (e.id == 128 || e.id == 142) continue;
        SCOPED_TRACE(e.id);
        const BmpPixels b = load(e.id);
        int white = 0;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) white += isWhite(px(b, x, y));
        EXPECT_EQ(white, 0);
    }
}

// --- The larger scales ------------------------------------------------------------------

BmpPixels loadScaled(int percent, int id) {
    // The percentage doubles as the directory name, so 150 and 130 give 150/130.png under the
    // resources directory.
    BmpPixels png;
    std::string error;
    const std::string path = std::string(TOLVANE_RESOURCES_DIR) + "/" + std::to_string(percent) + "/" +
                             std::to_string(id) + ".png";
    EXPECT_TRUE(readPng(path, png, error)) << path << ": " << error;
    return png;
}

// Integer form of rounding halves up: 21 at 150 percent is (3150 + 50) / 100 = 32, for an exact
// 31.5.
int scaled(int length, int percent) {
    return (length * percent + 50) / 100;
}

// Mean of channel c over the device pixels [x0, x0 + n) x [y0, y0 + n).
double blockMean(const BmpPixels& b, int x0, int y0, int n, int c) {
    // The block must lie wholly inside the bitmap; nothing here clips it.
    double sum = 0;
    for (int y = y0; y < y0 + n; ++y)
        for (int x = x0; x < x0 + n; ++x) sum += b.channel(x, y, c);
    return sum / (n * n);
}

// A cell is four layout pixels because that comes to a whole number of device pixels at both
// scales, 6 at 150 percent and 8 at 200, so cell borders fall on pixel borders.
struct ScaleCase {
    int percent;
    int cell;         // device pixels of four layout pixels
    double meanLimit; // 1.5x snaps one-pixel lines to one or two device pixels, which shows at edges
};

class ScaledSet : public ::testing::TestWithParam<ScaleCase> {};

// Runs once for each entry of the Scales list below.
TEST_P(ScaledSet, EveryBitmapHasTheScaledSizeAndFrames) {
    const ScaleCase sc = GetParam();
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.id);
        const BmpPixels b = loadScaled(sc.percent, e.id);
        // The frame height is rounded first and multiplied afterwards. For bitmap 129 at 150
        // percent a frame of 31 becomes 47 and the strip 94, whereas rounding the full 62 would
        // give 93 and frames of unequal height.
        const int frameHeight = scaled(e.frameHeight, sc.percent);
        EXPECT_EQ(b.width, scaled(e.width, sc.percent));
        ASSERT_EQ(b.height, e.frames * frameHeight);
        for (int f = 1; f < e.frames; ++f)
            EXPECT_TRUE(framesDiffer(b, frameHeight, f - 1, f)) << "frame " << f;
        if (e.id != 128 && e.id != 142) {
            int white = 0;
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x) white += isWhite(px(b, x, y));
            EXPECT_EQ(white, 0);
        }
    }
}

// The same picture as at 1x: every four-by-four layout cell, averaged, lands close to the 1x cell,
// so nothing drawn at a larger scale sits elsewhere or is missing; and it is drawn, not magnified:
// a magnified bitmap repeats each 1x pixel over a whole block, a drawn one has edges inside blocks.
TEST_P(ScaledSet, MatchesTheOneTimesPictureCellForCellWithEdgesOfItsOwn) {
    const ScaleCase sc = GetParam();
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.id);
        const BmpPixels one = load(e.id);
        const BmpPixels big = loadScaled(sc.percent, e.id);
        const int frameHeight = scaled(e.frameHeight, sc.percent);
        // Two limits work together: the mean catches a picture that is off all over, the worst
        // cell catches a small missing detail that the mean would dilute.
        double worst = 0, total = 0;
        int cells = 0;
        // Cells cut by the right or bottom edge of a frame are left out, so a 10 by 10 marker is
        // compared over its first 8 by 8 pixels.
        for (int f = 0; f < e.frames; ++f)
            for (int cy = 0; cy + 4 <= e.frameHeight && (cy / 4 + 1) * sc.cell <= frameHeight; cy += 4)
                for (int cx = 0; cx + 4 <= e.width && (cx / 4 + 1) * sc.cell <= big.width; cx += 4) {
                    // Cell origins are mapped through the cell index: layout x 8 is cell 2, which
                    // starts at device x 12 at 150 percent and 16 at 200. Each frame's start uses
                    // the rounded frame height, so rounding does not build up down the strip.
                    for (int c = 0; c < 3; ++c) {
                        const double d = std::fabs(
                            blockMean(one, cx, f * e.frameHeight + cy, 4, c) -
                            blockMean(big, cx / 4 * sc.cell, f * frameHeight + cy / 4 * sc.cell, sc.cell, c));
                        worst = std::max(worst, d);
                        total += d;
                    }
                    ++cells;
                }
        // Guards the division below. The total gathers three channel differences for each cell,
        // hence the 3.0 in the divisor.
        ASSERT_GT(cells, 0);
        EXPECT_LT(total / (3.0 * cells), sc.meanLimit) << "mean difference of a cell";
        EXPECT_LT(worst, 60.0) << "largest difference of a cell";
    }
    // Edges inside the blocks that a magnification would fill with one colour.
    const int block = sc.percent == 200 ? 2 : 3;
    // Both pages and one knob strip stand in for the set here.
    for (const int id : {128, 130, 142}) {
        SCOPED_TRACE(id);
        const BmpPixels big = loadScaled(sc.percent, id);
        // A block counts once, at its first pixel whose brightness differs from the top left one;
        // k starts at 1 because pixel 0 is that reference. Page 128 at 200 percent has 564 x 556 =
        // 313584 blocks, so more than 31358 must be uneven.
        int uneven = 0, blocks = 0;
        for (int y = 0; y + block <= big.height; y += block)
            for (int x = 0; x + block <= big.width; x += block, ++blocks)
                for (int k = 1; k < block * block; ++k)
                    if (luma(px(big, x + k % block, y + k / block)) != luma(px(big, x, y))) {
                        ++uneven;
                        break;
                    }
        EXPECT_GT(uneven, blocks / 10);
    }
}

// The looser mean limit belongs to 150 percent, for the reason given at meanLimit.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledSet,
                         ::testing::Values(ScaleCase{150, 6, 15.0}, ScaleCase{200, 8, 7.0}),
                         [](const ::testing::TestParamInfo<ScaleCase>& param) {
                             // Names the runs 150 and 200 instead of GoogleTest's default running
                             // index.
                             return std::to_string(param.param.percent);
                         });

// --- Knob strips -----------------------------------------------------------------------

class KnobStrip : public ::testing::TestWithParam<int> {};

// Angle (degrees clockwise from straight up) of the white pointer's pixels on the cap.
double pointerAngle(const BmpPixels& b, int frame) {
    // Adds up the offsets from the cap centre (22, 17) of all pointer pixels and takes the
    // direction of the sum. Pixels far from the centre weigh more, which steadies the angle
    // against stray ones near the middle.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 44; ++x) {
            const Px p = px(b, x, frame * 34 + y);
            // Measured from pixel centres, hence the added half.
            const double dx = x + 0.5 - 22.0, dy = y + 0.5 - 17.0;
            // Keeps pixels within 11 of the centre that are bright and nearly grey. The red to
            // blue difference shuts out coloured light, which could otherwise pass on brightness
            // alone.
            if (dx * dx + dy * dy > 11.0 * 11.0 || luma(p) < 170 || std::abs(p.r - p.b) > 20) continue;
            sx += dx;
            sy += dy;
            ++n;
        }
    EXPECT_GT(n, 4) << "no pointer in frame " << frame;
    // Rows grow downward, so sy is negated; with x as the first argument, up gives 0, right 90 and
    // left -90.
    return std::atan2(sx, -sy) * 180.0 / 3.14159265358979;
}

// Counts yellow pixels over the whole frame: strong red and green with weak blue. The blue limit
// keeps white and grey ones out.
int litDotPixels(const BmpPixels& b, int frame) {
    int n = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 44; ++x) {
            const Px p = px(b, x, frame * 34 + y);
            if (p.r > 220 && p.g > 170 && p.b < 110) ++n;
        }
    return n;
}

// Thirty-six steps of 7.5 degrees cover 270, from -135 in frame 0 through straight up in frame 18
// to 135 in frame 36. The tolerance of 6 is smaller than a step, so exactly drawn frames that were
// shifted by one would fail.
TEST_P(KnobStrip, PointerTurnsFromLowerLeftToLowerRight) {
    const BmpPixels b = load(GetParam());
    ASSERT_EQ(b.height, 1258);
    for (int f = 0; f < 37; ++f) EXPECT_NEAR(pointerAngle(b, f), -135.0 + 7.5 * f, 6.0) << "frame " << f;
}

// The count may stay level between neighbouring frames but may not fall.
TEST_P(KnobStrip, RingLightsUpWithTheValue) {
    const BmpPixels b = load(GetParam());
    ASSERT_EQ(b.height, 1258);
    int previous = litDotPixels(b, 0);
    EXPECT_GT(previous, 0);
    for (int f = 1; f < 37; ++f) {
        const int lit = litDotPixels(b, f);
        EXPECT_GE(lit, previous) << "frame " << f;
        previous = lit;
    }
    // After the loop, previous holds the count of frame 36, which must be more than twelve times
    // that of frame 0.
    EXPECT_GT(previous, 12 * litDotPixels(b, 0));
}

// The parameter is the bitmap id, so both tests above run on all three strips.
INSTANTIATE_TEST_SUITE_P(Strips, KnobStrip, ::testing::Values(130, 131, 132));

TEST(KnobStrip, GroundMatchesTheWellsOfBothBackgroundSpots) {
    // The strips are opaque: their ground must be the wells' flat colour, or each knob
    // would sit in a visible box.
    const BmpPixels main = load(128);
    // Top left corners, on page 128, of the places checked. Each is sampled one pixel in from the
    // left, at the first and last of a frame's 34 rows, and must equal the strip's corner pixel
    // exactly.
    const int knobs[][2] = {{244, 140}, {508, 486}, {22, 140}, {89, 140}, {374, 53}, {508, 53}, {441, 313}};
    for (int strip : {130, 131, 132}) {
        const BmpPixels b = load(strip);
        const Px ground = px(b, 0, 0);
        for (const auto& k : knobs) {
            for (int dy : {0, 33}) {
                const Px under = px(main, k[0] + 1, k[1] + dy);
                EXPECT_EQ(under.r, ground.r) << strip << " at " << k[0] << "," << k[1] + dy;
                EXPECT_EQ(under.g, ground.g);
                EXPECT_EQ(under.b, ground.b);
            }
        }
    }
}

// --- Small pictures --------------------------------------------------------------------

TEST(Markers, CarryTheVoiceColours) {
    // The middle 4 by 4 pixels of each 10 by 10 marker must carry the colour exactly. Softened
    // edge pixels stay out of the comparison.
    const struct {
        int id;
        Px colour;
    } cases[] = {{143, {9, 85, 163}},
                 {144, {255, 225, 53}},
                 {145, {54, 161, 43}},
                 {146, {255, 125, 0}},
                 {147, {0, 0, 0}}};
    for (const auto& c : cases) {
        const BmpPixels b = load(c.id);
        for (int y = 3; y <= 6; ++y)
            for (int x = 3; x <= 6; ++x) {
                const Px p = px(b, x, y);
                EXPECT_EQ(p.r, c.colour.r) << c.id;
                EXPECT_EQ(p.g, c.colour.g) << c.id;
                EXPECT_EQ(p.b, c.colour.b) << c.id;
            }
    }
}

// The centre of the 7 by 7 dot is compared with its corner. The light ground of 149 is only asked
// to exceed 200, since pure white is barred from control bitmaps.
TEST(Markers, NoteDotsAreWhiteOnBlackAndBlackOnWhite) {
    const BmpPixels black = load(148), white = load(149);
    EXPECT_GT(luma(px(black, 3, 3)), 220);
    EXPECT_LT(luma(px(black, 0, 0)), 70);
    EXPECT_LT(luma(px(white, 3, 3)), 30);
    EXPECT_GT(luma(px(white, 0, 0)), 200);
}

TEST(Leds, LitFramesGlowGreenAmberRed) {
    const BmpPixels green = load(139), amber = load(140), red = load(141);
    // The same point is read in both 14-row frames, at row 8 for the unlit one and row 22 for the
    // lit one.
    for (const BmpPixels* b : {&green, &amber, &red})
        EXPECT_GT(luma(px(*b, 8, 14 + 8)), luma(px(*b, 8, 8)) + 60);
    const Px g = px(green, 8, 22), a = px(amber, 8, 22), r = px(red, 8, 22);
    EXPECT_TRUE(g.g > g.r + 60 && g.g > g.b + 60);
    EXPECT_TRUE(a.r > a.g && a.g > a.b + 60 && a.g > 100);
    EXPECT_TRUE(r.r > r.g + 100 && r.r > r.b + 100);
}

// Row 40 is row 9 of the second 31-row frame, so both samples hit the same spot of the switch.
TEST(Switches, LampLightsInTheLowerFrameOnly) {
    const BmpPixels b = load(129);
    const Px off = px(b, 10, 9), on = px(b, 10, 31 + 9);
    EXPECT_TRUE(on.r > 230 && on.g > 190 && on.b < 120);
    EXPECT_LT(luma(off), 110);
}

TEST(SoloButtons, WhiteWhenOffYellowWhenLitWithVoiceDots) {
    // Black for bitmap 150, then the colours of markers 143 to 146 in the same order for 151 to
    // 154.
    const Px dots[] = {{0, 0, 0}, {9, 85, 163}, {255, 225, 53}, {54, 161, 43}, {255, 125, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(150 + i);
        const BmpPixels b = load(150 + i);
        ASSERT_EQ(b.height, 32);
        // Counted from the right edge, so one expression serves both the 256-wide button and the
        // four that are 76 wide.
        const Px off = px(b, b.width - 4, 6), lit = px(b, b.width - 4, 16 + 6);
        EXPECT_TRUE(off.r > 235 && off.g > 235 && off.b > 230);
        EXPECT_TRUE(lit.r > 235 && lit.g > 190 && lit.b < 120);
        for (int frame = 0; frame < 2; ++frame) {
            int near = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < b.width; ++x) {
                    const Px p = px(b, x, frame * 16 + y);
                    // The three channel differences together must stay under 12, so slight shading
                    // still counts as the dot's colour. At least nine such pixels are needed in
                    // either frame.
                    near +=
                        std::abs(p.r - dots[i].r) + std::abs(p.g - dots[i].g) + std::abs(p.b - dots[i].b) <
                        12;
                }
            EXPECT_GE(near, 9) << "frame " << frame;
        }
    }
}

// Engraved ink (the label colour rgb(30, 31, 35)) in a rectangle of a background.
int inkPixels(const BmpPixels& b, int left, int top, int right, int bottom) {
    // The right and bottom limits are exclusive. The ink colour has brightness (90 + 186 + 35) /
    // 10 = 31, so the limit of 60 also takes in strokes slightly lightened at their edges.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += luma(px(b, x, y)) < 60;
    return n;
}

TEST(MainPage, EverySoloButtonHasASoloLegendBesideIt) {
    const BmpPixels b = load(128);
    // Offsets from the first row, whose legend is searched in rows 192 to 202. That row starts 180
    // pixels further right than the others, the same amount by which button 150 is wider than the
    // other four.
    const int rows[5] = {0, 87, 173, 260, 346};
    for (int i = 0; i < 5; ++i) {
        const int left = i == 0 ? 270 : 90;
        EXPECT_GT(inkPixels(b, left, rows[i] + 192, left + 26, rows[i] + 203), 25) << "row " << i;
    }
}

// --- User-scale page -------------------------------------------------------------------

double channelLight(int v) {
    // Turns an sRGB channel into linear light. The curve is a straight line near black: 10 / 255 =
    // 0.039 still takes it, 11 / 255 = 0.043 takes the power.
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The weights add up to 1, so black gives 0 and white 1. This is linear light, unlike luma above,
// and the two scales must not be mixed.
double luminance(Px p) {
    return 0.2126 * channelLight(p.r) + 0.7152 * channelLight(p.g) + 0.0722 * channelLight(p.b);
}
// The WCAG contrast ratio. The order of the colours does not matter, and the result runs from 1
// for equal colours to 1.05 / 0.05 = 21 for black on white.
double contrast(Px a, Px b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(UserScalePage, HarmonyNamesOnTheDarkWellReadAtFourAndAHalfToOne) {
    const BmpPixels b = load(142);
    // The loop counts from 1, so voice i uses entry i - 1 and its row starts at 446, 471, 496 or
    // 521.
    const Px voice[4] = {{9, 85, 163}, {255, 225, 53}, {54, 161, 43}, {255, 125, 0}};
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const int top = 421 + 25 * i;
        // The ground is read just right of the searched span, which ends at x 213. The search
        // starts from this colour, so a missing name leaves a contrast of 1 and fails.
        const Px ground = px(b, 216, top + 6);
        // The name's strokes: the brightest pixels right of its dot, up to the menu.
        Px stroke = ground;
        for (int y = top + 3; y < top + 10; ++y)
            for (int x = 160; x < 214; ++x)
                if (luminance(px(b, x, y)) > luminance(stroke)) stroke = px(b, x, y);
        EXPECT_GE(contrast(stroke, ground), 4.5);
        // A tint of the voice's colour: its hue stays (the strongest channel of the voice stays strongest).
        const int strongest = voice[i - 1].r >= voice[i - 1].g && voice[i - 1].r >= voice[i - 1].b ? 0
                              : voice[i - 1].g >= voice[i - 1].b                                   ? 1
                                                                                                   : 2;
        // Only the largest value is compared, so a tint in which another channel ties with the
        // strongest one still passes.
        const int channels[3] = {stroke.r, stroke.g, stroke.b};
        EXPECT_EQ(*std::max_element(channels, channels + 3), channels[strongest]);
    }
}

TEST(UserScalePage, KeyboardNamesItsOctavesC3C4C5LeftOfTheMarkerColumn) {
    const BmpPixels b = load(142);
    for (int octave = -1; octave <= 1; ++octave) {
        SCOPED_TRACE(octave);
        // An octave is 14 half keys of 7 pixels, so the three C keys are centred at y 343, 245 and
        // 147.
        const int y = 245 - 7 * 14 * octave;
        int ink = 0;
        for (int dy = -2; dy <= 4; ++dy)
            for (int x = 80; x < 95; ++x) ink += luma(px(b, x, y + dy)) < 150;
        // A C from Font.cpp has 13 ink pixels, too few to pass without its digit.
        EXPECT_GT(ink, 14) << "two characters, C and the octave's digit";
    }
}

// Half-white-key position of a note relative to C, as the user-scale controls place it.
int keyPosition(int v) {
    // White keys get even positions and black keys odd ones. Where two white keys meet with no
    // black key between, one position is skipped: 4 stays 4 but 5 becomes 6. Notes outside -12..23
    // are held at the ends.
    if (v < -12) return -14;
    if (v < -7) return v - 2;
    if (v < 0) return v - 1;
    int p = std::min(v, 23);
    // The highest limit must be tested first. Note 11 then gains only the last step and lands on
    // 12; tested from the lowest up, it would become 12, pass the next limit as well and end at
    // 13.
    if (p > 16) ++p;
    if (p > 11) ++p;
    if (p > 4) ++p;
    return p;
}

TEST(UserScalePage, KeyboardKeysSitWhereTheMarkersLand) {
    const BmpPixels b = load(142);
    // Pins the two ends of the keyboard in pixels, so a change to keyPosition shows up here before
    // the key samples are read.
    EXPECT_EQ(245 - 7 * keyPosition(23), 63);
    EXPECT_EQ(245 - 7 * keyPosition(-12), 343);
    for (int v = -12; v <= 23; ++v) {
        SCOPED_TRACE(v);
        const int p = keyPosition(v), y = 245 - 7 * p;
        // The remainder of a negative odd number is -1 in C++, so the test is against 0; comparing
        // with 1 would call the black keys below C white.
        const bool black = p % 2 != 0;
        // The keyboard display paints its dots at x 75 (black keys) and 96 (white keys).
        if (black) {
            for (int dy = -3; dy <= 3; ++dy) EXPECT_LT(luma(px(b, 78, y + dy)), 70);
        } else {
            for (int dy = -5; dy <= 5; ++dy) EXPECT_GT(luma(px(b, 99, y + dy)), 190) << dy;
            EXPECT_GT(luma(px(b, 78, y)), 150); // no black key over a white key's centre
        }
    }
}

TEST(UserScalePage, GridHasALineOnEverySemitoneInEveryColumn) {
    const BmpPixels b = load(142);
    for (int k = 0; k < 12; ++k)
        for (int v = -12; v <= 23; ++v) {
            // Columns are 34 apart and 26 wide, so adding 13 samples the middle. Neighbouring
            // lines are at least 7 pixels apart, which puts the rows two above and two below
            // between lines; both must be more than 8 brighter.
            const int y = 245 - 7 * keyPosition(v), x = 124 + 34 * k + 13;
            EXPECT_LT(luma(px(b, x, y)) + 8, luma(px(b, x, y - 2))) << "column " << k << " note " << v;
            EXPECT_LT(luma(px(b, x, y)) + 8, luma(px(b, x, y + 2))) << "column " << k << " note " << v;
        }
}

TEST(UserScalePage, TwelveWhiteParkingBoxesBelowTheGrid) {
    const BmpPixels b = load(142);
    for (int k = 0; k < 12; ++k) {
        const int left = 124 + 34 * k;
        int white = 0, total = 0, whiteAbove = 0;
        // The region is 26 by 70, or 1820 pixels, of which more than half must be pure white; the
        // remainder leaves room for frames and gaps.
        for (int y = 360; y < 430; ++y)
            for (int x = left; x < left + 26; ++x) {
                ++total;
                white += isWhite(px(b, x, y));
            }
        // The grid above must hold no pure white, so a box that began too high would be caught.
        for (int y = 56; y < 360; ++y)
            for (int x = left; x < left + 26; ++x) whiteAbove += isWhite(px(b, x, y));
        EXPECT_GT(white * 2, total) << "column " << k;
        EXPECT_EQ(whiteAbove, 0) << "column " << k;
        // Each voice's parking place (y = 383 + 12 m) lies inside the box.
        for (int m = 0; m < 4; ++m) EXPECT_GT(luma(px(b, left + 4 + 4 * m + 2, 383 + 12 * m)), 220);
    }
}

} // namespace
} // namespace artwork
} // namespace tolvane
