/*
 * Paints the editor's artwork in code: two page backgrounds, every control bitmap placed on them,
 * and a table of the layout sizes. paintAll drives the work. It makes one brushed panel, draws
 * both pages on copies of it, then builds the switch, button, lamp and note-marker frames on
 * pieces cropped from the finished pages, so a page must be complete before anything is cut from
 * it. The coordinates of those crops repeat the ones used while drawing the pages and have to
 * change together with them. Helpers draw in layout pixels, while the Device calls address the
 * real pixels of a scaled image.
 */
#include "Artwork.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "EditorSize.h"
#include "Font.h"

namespace tolvane {
namespace artwork {
namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;
constexpr float kPi = 3.14159265358979f;

// Palette.
constexpr Rgb kInk = rgb(30, 31, 35);        // engraved label text
constexpr Rgb kCutout = rgb(36, 37, 41);     // knob wells; the knob strips use it as their ground
constexpr Rgb kFaceBlack = rgb(14, 14, 16);  // menu and display faces
constexpr Rgb kDimText = rgb(196, 196, 190); // legends inside dark wells
constexpr Rgb kTitle = rgb(255, 206, 36);
constexpr Rgb kDotLit = rgb(255, 214, 34);
constexpr Rgb kDotDim = rgb(82, 74, 34);
// Indexed by harmony number minus one. The scale names, solo legends and user-scale markers all
// read this array, so a change here recolours a voice everywhere at once.
constexpr Rgb kVoiceColour[4] = {rgb(9, 85, 163), rgb(255, 225, 53), rgb(54, 161, 43), rgb(255, 125, 0)};
constexpr Rgb kReferenceColour = rgb(0, 0, 0);

// WCAG relative luminance and contrast ratio, for text colours on their ground.
float channelLight(float v) {
    const float c = v / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float luminance(Rgb c) {
    return 0.2126f * channelLight(c.r) + 0.7152f * channelLight(c.g) + 0.0722f * channelLight(c.b);
}
// Sorting the two luminances first makes the result independent of argument order and never below
// 1. The 0.05 terms also keep the division defined when the darker colour is pure black.
float contrast(Rgb a, Rgb b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The voice's own colour, lightened in small steps until it reads on `ground` (4.5 : 1 and a little
// over, so that rounding to 8 bits keeps it there).
Rgb readableTint(Rgb colour, Rgb ground) {
    // Step 0 tries the colour unchanged, so colours that already read are returned as they are. On
    // the dark scale well the blue voice starts near 2.4 : 1 and is lightened, while the yellow,
    // green and orange ones pass at once. If even white misses the target, as on a light ground,
    // white is still returned.
    for (int step = 0; step <= 20; ++step) {
        const Rgb c = mix(colour, rgb(255, 255, 255), 0.05f * float(step));
        if (contrast(c, ground) >= 4.7f) return c;
    }
    return rgb(255, 255, 255);
}

// Where the controls sit (window pixels, left/top inclusive, right/bottom exclusive).
constexpr int kRowOffset[5] = {0, 87, 173, 260, 346};
// Left edges of the five knobs in a voice row, in the same order as the labels below. Index 1 also
// gets the M and F legends and index 3 the dB unit, so reordering one array means revisiting the
// loop in mainBackground.
constexpr int kKnobX[5] = {244, 308, 374, 441, 508};
constexpr const char* kKnobLabel[5] = {"RANDOM", "FORMANT", "QUANTISE", "LEVEL", "PAN"};

// Keyboard of the user-scale page: middle C on y = 245, 7 pixels per half white key.
constexpr int kMiddleCY = 245;
constexpr int kHalfKey = 7;
// The vertical limits follow from the key positions: position 27 lands on 245 - 189 = 56, the top
// row, and position -15 on 245 + 105 = 350, the last row before the exclusive bottom.
constexpr int kKeysLeft = 65, kKeysRight = 107, kKeysTop = 56, kKeysBottom = 351;
constexpr int kBlackKeyRight = 89;
// Left edges of the 7-pixel note markers. The black one spans 75 to 81 and stays on the black key,
// which ends at 89; the white one spans 96 to 102 and clears both the black keys and their shadow.
constexpr int kWhiteMarkerX = 96, kBlackMarkerX = 75;
constexpr int kColumnLeft = 124, kColumnPitch = 34, kColumnWidth = 26, kColumnTop = 56, kColumnBottom = 430;
constexpr int kParkingTop = 366;

// p counts steps of half a white key from middle C, upwards positive. White keys have even values
// and black keys odd ones, with the odd value skipped where no black key exists.
struct KeyPosition {
    int p;
    bool white;
};

// Half-white-key position of a note relative to C; the controls place markers the same way.
KeyPosition keyboardPosition(int v) {
    int p;
    // Notes below -12 are held at the lowest C and notes above 23 at the highest B, so any input
    // yields a position on the drawn keyboard.
    if (v < -12)
        p = -14;
    else if (v < -7)
        p = v - 2;
    else if (v < 0)
        p = v - 1;
    else if (v == 0)
        p = 0;
    else {
        // The thresholds must be tested from high to low, because each step raises p. Each one
        // passed adds the gap of a missing black key: note 12 goes 12, 13, 14, and note 17 goes
        // 17, 18, 19, 20. Tested from low to high, note 11 would become 12, then pass the second
        // test and end on 13 instead of 12.
        p = std::min(v, 23);
        if (p > 16) ++p;
        if (p > 11) ++p;
        if (p > 4) ++p;
    }
    // The remainder of a negative odd number is -1 in C++, so the test compares with 0 and not
    // with 1; this keeps it right below middle C too.
    return {p, p % 2 == 0};
}

int yOfPosition(int p) {
    // Screen y grows downwards, hence the minus: C# (p = 1) is at 238, middle C at 245 and the B
    // below it (p = -2) at 259.
    return kMiddleCY - kHalfKey * p;
}

// ---------------------------------------------------------------------------------------
// Panel pieces.

// The grain is made at the image's own resolution, so a larger scale shows finer brushing, not
// larger grains.
Image brushedPanel(std::uint64_t seed, float scale) {
    Image img(kWidth, kHeight, Rgb{}, scale);
    const int width = img.width(), height = img.height();
    Noise noise(seed);
    // The extra room at the end lets the filter window run past the right edge. It has to be at
    // least as long as the filter used below, 24 layout pixels against the 64 reserved.
    std::vector<float> row(std::size_t(width + img.device(64)));
    float rowOffset = 0.0f;
    for (int y = 0; y < height; ++y) {
        // Brushing: white noise smeared along x with a long box filter, plus a slowly
        // wandering per-row offset, reads as fine horizontal grain.
        for (float& v : row) v = noise.signedUniform();
        // A leaky average: 70 percent of the previous row's offset carries over, so neighbouring
        // rows drift together instead of flickering independently.
        rowOffset = 0.7f * rowOffset + 0.3f * noise.signedUniform();
        float window = 0.0f;
        const int length = img.device(24);
        for (int x = 0; x < length; ++x) window += row[std::size_t(x)];
        const float base = 201.0f - 10.0f * float(y) / float(height);
        for (int x = 0; x < width; ++x) {
            // Running sum: one sample enters and one leaves, so the cost per pixel does not depend
            // on the filter length. The sum was primed with the first `length` samples and moves
            // before it is used, so pixel 0 sees samples 1 to `length`.
            window += row[std::size_t(x + length)] - row[std::size_t(x)];
            // A sum of independent noise grows with the square root of its length, so dividing by
            // the length alone would fade the streaks at larger scales. Multiplying by the square
            // root keeps their strength about the same at any scale.
            const float streak = window / float(length) * 3.0f * std::sqrt(float(length)) * 0.5f;
            const float grain = noise.signedUniform() * 1.3f;
            const float v = base + streak + 2.2f * rowOffset + grain;
            img.setDevice(x, y, Rgb{v, v + 1.5f, v + 4.0f});
        }
    }
    return img;
}

enum class Relief { raised, sunken };

// Rounded box with a one-pixel outline, a lit bevel (light from the upper left) and, when
// raised, a soft drop shadow. The interior keeps the texture underneath.
void bevelBox(Image& img, float x0, float y0, float x1, float y1, float radius, Relief relief,
              float depth = 2.0f, float interiorTint = 0.0f) {
    const float lx = -0.6f, ly = -0.8f, k = img.scale();
    img.forEachPixel(
        int(x0) - 4, int(y0) - 4, int(x1) + 5, int(y1) + 5, [&](int x, int y, float px, float py) {
            // Distances are in layout pixels and negative inside the box. Multiplying by the scale
            // turns them into device pixels, so the edge is smoothed over one device pixel
            // whatever the scale.
            const float d = roundedRectDistance(px, py, x0, y0, x1, y1, radius);
            const float inside = clamp01(0.5f - d * k);
            if (relief == Relief::raised) {
                // The shadow is the same box moved by (1, 2) with a slightly larger radius.
                // Weighting by 1 - inside keeps it off the box itself, and it has to be drawn
                // before the early return, since most of it lies where the box has no coverage.
                const float ds = roundedRectDistance(px - 1.0f, py - 2.0f, x0, y0, x1, y1, radius + 1.0f);
                img.blendDevice(x, y, rgb(0, 0, 0), 0.16f * clamp01(0.5f - ds * k) * (1.0f - inside));
            }
            if (inside <= 0.0f) return;
            if (interiorTint > 0.0f) img.blendDevice(x, y, rgb(255, 255, 255), interiorTint * inside);
            if (interiorTint < 0.0f) img.blendDevice(x, y, rgb(0, 0, 0), -interiorTint * inside);
            // Central differences of the distance field over one layout pixel give the outward
            // normal, corners included, so straight edges and curves need no separate cases. In
            // the middle of a side the value is a unit vector: a top edge gives (0, -1) and a
            // facing of 0.8.
            const float gx = roundedRectDistance(px + 0.5f, py, x0, y0, x1, y1, radius) -
                             roundedRectDistance(px - 0.5f, py, x0, y0, x1, y1, radius);
            const float gy = roundedRectDistance(px, py + 0.5f, x0, y0, x1, y1, radius) -
                             roundedRectDistance(px, py - 0.5f, x0, y0, x1, y1, radius);
            float facing = gx * lx + gy * ly; // > 0 where the outward normal faces the light
            // Flipping the sign swaps the lit and shaded sides, which is all that separates a
            // pressed-in box from a raised one in the bevel.
            if (relief == Relief::sunken) facing = -facing;
            // Product of two edges that selects the ring from one pixel inside the border to 1 +
            // depth pixels inside. With a depth of 2 the bevel covers distances -1 to -3 and
            // leaves the outermost pixel to the outline.
            const float band = clamp01(0.5f - (d + 1.0f) * k) * clamp01(0.5f + (d + 1.0f + depth) * k);
            if (facing > 0.0f)
                img.blendDevice(x, y, rgb(255, 255, 255), band * 0.75f * facing);
            else
                img.blendDevice(x, y, rgb(0, 0, 0), band * 0.32f * -facing);
            // Coverage of the box minus coverage of the box shrunk by one pixel leaves only the
            // one-pixel border ring.
            const float outline = inside - clamp01(0.5f - (d + 1.0f) * k);
            img.blendDevice(x, y, rgb(72, 74, 80), 0.85f * outline);
        });
}

// Flat dark well with a sunken lip; the lip stays within two pixels of the edge, so
// bitmaps placed two pixels inside meet the flat colour exactly.
void well(Image& img, int x0, int y0, int x1, int y1, Rgb colour, float radius = 3.0f) {
    img.roundedRect(float(x0), float(y0), float(x1), float(y1), radius, colour);
    const float k = img.scale();
    img.forEachPixel(x0 - 2, y0 - 2, x1 + 2, y1 + 2, [&](int x, int y, float px, float py) {
        const float d = roundedRectDistance(px, py, float(x0), float(y0), float(x1), float(y1), radius);
        // Outer lip: dark above-left, bright below-right, as if cut into the panel; one layout
        // pixel wide at every scale.
        const float lip = clamp01((0.5f - std::fabs(d - 0.5f)) * k);
        if (lip <= 0.0f) return;
        const float t =
            clamp01((px - float(x0)) / float(x1 - x0) * 0.4f + (py - float(y0)) / float(y1 - y0) * 0.6f);
        img.blendDevice(x, y, mix(rgb(70, 70, 74), rgb(250, 250, 250), t), lip * 0.9f);
    });
    // Inner shadow along the top edge only, one pixel deep.
    for (int x = x0 + 2; x < x1 - 2; ++x) img.blend(x, y0, rgb(0, 0, 0), 0.5f);
}

void label(Image& img, int x, int y, const std::string& text, Align align = Align::centre) {
    // The light copy has to go first, so that the ink covers it wherever the two overlap and only
    // the lower edge stays visible.
    drawText(img, x, y + 1, text, rgb(255, 255, 255), align, 1, 0.5f); // engraving catches the light below
    drawText(img, x, y, text, kInk, align, 1, 1.0f);
}

// One-pixel recess around a control face, so faces sit in the panel instead of on it.
void faceRecess(Image& img, int x0, int y0, int x1, int y1) {
    // Callers pass the exact rectangle of the control. The bevel lies one pixel outside it, so it
    // is not hidden by the control and is not picked up when that same rectangle is cropped as a
    // ground.
    img.bevel(x0 - 1, y0 - 1, x1 + 1, y1 + 1, rgb(90, 92, 98), rgb(250, 250, 250), 0.8f);
}

void windowFrame(Image& img) {
    img.bevel(0, 0, kWidth, kHeight, rgb(250, 250, 250), rgb(60, 62, 66), 0.9f);
    img.bevel(1, 1, kWidth - 1, kHeight - 1, rgb(240, 240, 240), rgb(110, 112, 118), 0.5f);
}

void titlePlate(Image& img) {
    bevelBox(img, 272, 5, 557, 33, 3, Relief::sunken, 1.5f);
    img.roundedRect(274, 7, 555, 31, 2, rgb(26, 27, 30));
    for (int y = 7; y < 31; ++y)
        img.horizontalLine(274, 555, y, rgb(255, 255, 255), 0.05f * float(31 - y) / 24.0f);
    drawText(img, 286, 12, "TOLVANE", kTitle, Align::left, 2);
    drawText(img, 548, 16, "MULTIVOICE VOCAL TRANSPOSER", rgb(206, 206, 200), Align::right);
}

void knobWell(Image& img, int x, int y) {
    // Leaves two pixels around the left, top and right of a 44 by 34 knob frame placed at x, y, so
    // the frame's flat ground runs into the well without a seam.
    well(img, x - 2, y - 2, x + 46, y + 48, kCutout, 4.0f);
}

void valueField(Image& img, int x, int y) {
    // Starts 34 pixels down, just below the knob frame, and ends at x + 34, which leaves room for
    // the unit text at x + 35.
    img.fillRect(x + 7, y + 34, x + 34, y + 46, rgb(0, 0, 0));
}

void knobWithField(Image& img, int x, int y, const char* unit = nullptr) {
    knobWell(img, x, y);
    valueField(img, x, y);
    if (unit) drawText(img, x + 35, y + 36, unit, kDimText);
}

// ---------------------------------------------------------------------------------------
// Main page, resource 128.

Image mainBackground(const Image& panel) {
    // Works on a copy, because the same panel also serves as the start of the user-scale page.
    Image img = panel;
    windowFrame(img);
    titlePlate(img);

    // Top strip.
    label(img, 71, 8, "PRESET HOTKEYS");
    faceRecess(img, 14, 18, 128, 30);
    label(img, 235, 16, "EDIT", Align::right);
    faceRecess(img, 239, 9, 260, 29);

    // Presets.
    bevelBox(img, 6, 36, 329, 121, 4, Relief::raised, 2.0f, 0.10f);
    const int displayX[4] = {14, 173, 14, 173}, displayY[4] = {54, 54, 93, 93};
    // The first button position is repeated as the crop rectangle for the switch frames in
    // paintAll, so moving it means changing both places.
    const int buttonX[4] = {140, 299, 140, 299}, buttonY[4] = {44, 44, 83, 83};
    for (int k = 0; k < 4; ++k) {
        label(img, displayX[k] + 57, displayY[k] - 9, "PRESET #" + std::to_string(k + 1));
        faceRecess(img, displayX[k], displayY[k], displayX[k] + 114, displayY[k] + 12);
        faceRecess(img, buttonX[k], buttonY[k], buttonX[k] + 21, buttonY[k] + 31);
    }

    // Global settings.
    bevelBox(img, 335, 36, 558, 121, 4, Relief::raised, 2.0f, 0.10f);
    label(img, 355, 52, "LINK");
    faceRecess(img, 344, 62, 365, 93);
    label(img, 396, 42, "INPUT LEVEL");
    knobWithField(img, 374, 53, "dB");
    const char* ledText[3] = {"-12", "-6", "0"};
    // The same three heights appear in paintAll, where the LED grounds are cut and given their
    // colours; both lists must stay in the same order.
    const int ledY[3] = {88, 73, 58};
    for (int k = 0; k < 3; ++k) label(img, 438, ledY[k] + 3, ledText[k], Align::left);
    label(img, 480, 45, "KEY");
    faceRecess(img, 460, 54, 499, 66);
    label(img, 480, 79, "MIDI CH.");
    faceRecess(img, 460, 88, 499, 100);
    label(img, 530, 42, "TUNE");
    knobWithField(img, 508, 53, "Hz");

    // Voice rows.
    for (int i = 0; i < 5; ++i) {
        // Everything in a row is placed relative to this offset. Row 0 is the direct and unison
        // row with its own left-hand controls; rows 1 to 4 are the harmonies and share one layout.
        const int Y = kRowOffset[i];
        bevelBox(img, 6, float(Y + 124), 558, float(Y + 208), 4, Relief::raised, 2.0f, 0.10f);
        if (i == 0) {
            label(img, 44, Y + 130, "LEVEL (dB)");
            knobWithField(img, 22, 140);
            label(img, 111, Y + 130, "PAN");
            knobWithField(img, 89, 140);
            label(img, 175, Y + 132, "DIRECT");
            label(img, 175, Y + 141, "ON/OFF");
            label(img, 220, Y + 132, "UNISON");
            label(img, 220, Y + 141, "ON/OFF");
            // The direct voice and its unison double share the row; a groove keeps them apart.
            img.verticalLine(197, Y + 128, Y + 186, rgb(96, 98, 104), 0.8f);
            img.verticalLine(198, Y + 128, Y + 186, rgb(255, 255, 255), 0.7f);
        } else {
            label(img, 81, Y + 149, "SCALE");
            faceRecess(img, 13, Y + 158, 149, Y + 170);
            label(img, 175, Y + 132, "HARMONY");
            label(img, 175, Y + 141, "ON/OFF");
            label(img, 220, Y + 132, "DUAL");
            label(img, 220, Y + 141, "ON/OFF");
        }
        faceRecess(img, 164, Y + 150, 185, Y + 181);
        faceRecess(img, 209, Y + 150, 230, Y + 181);
        for (int k = 0; k < 5; ++k) {
            const int x = kKnobX[k], y = Y + 140;
            label(img, x + 22, Y + 130, kKnobLabel[k]);
            knobWithField(img, x, y, k == 3 ? "dB" : nullptr);
            if (k == 1) {
                drawText(img, x + 1, y + 36, "M", kDimText);
                drawText(img, x + 44 - 5, y + 36, "F", kDimText);
            }
        }
        // The recess is 256 pixels wide for the double button in row 0 and 76 for a harmony, 16
        // high in both cases. These are the rectangles paintAll crops for the solo frames.
        faceRecess(img, 10, Y + 189, i == 0 ? 266 : 86, Y + 205);
        // The voice buttons along the bottom of each row solo their voices.
        label(img, i == 0 ? 272 : 92, Y + 194, "SOLO", Align::left);
    }
    return img;
}

// ---------------------------------------------------------------------------------------
// User-scale page, resource 142.

void keyboard(Image& img) {
    well(img, kKeysLeft - 3, kKeysTop - 3, kKeysRight + 3, kKeysBottom + 3, rgb(20, 20, 22), 3.0f);
    // White keys: shading depends on x only, so the keyboard display's note markers, cut
    // from this picture, match every key.
    img.forEachPixel(kKeysLeft, kKeysTop, kKeysRight, kKeysBottom, [&](int x, int y, float u, float) {
        // Subtracting half a pixel turns the pixel centre into its index, so at scale 1 the first
        // column gives t = 0 and the last gives t = 1. The clamp catches the fractions outside
        // this range that finer scales produce.
        const float t = clamp01((u - 0.5f - float(kKeysLeft)) / float(kKeysRight - kKeysLeft - 1));
        img.setDevice(x, y, mix(rgb(214, 212, 206), rgb(250, 249, 245), std::sqrt(t)));
    });
    img.verticalLine(kKeysRight - 1, kKeysTop, kKeysBottom, rgb(150, 150, 146));
    // Key boundaries on the odd half-key positions, edges of the keyboard included.
    for (int p = -15; p <= 27; p += 2)
        img.horizontalLine(kKeysLeft, kKeysRight, yOfPosition(p), rgb(120, 120, 118));
    // Black keys straddle the boundaries that have one (not E-F, not B-C).
    for (int v = -12; v <= 23; ++v) {
        const KeyPosition k = keyboardPosition(v);
        if (k.white) continue;
        const int b = yOfPosition(k.p);
        // Covers rows b - 4 to b + 3, which fully contains the 7 rows from b - 3 to b + 3 cut for
        // the black-key marker. A shorter key would let white-key pixels into that bitmap.
        img.forEachPixel(kKeysLeft, b - 4, kBlackKeyRight, b + 4, [&](int x, int y, float u, float) {
            const float t = clamp01((u - 0.5f - float(kKeysLeft)) / float(kBlackKeyRight - kKeysLeft - 1));
            img.setDevice(x, y, mix(rgb(12, 12, 14), rgb(52, 52, 58), t * t));
        });
        img.horizontalLine(kKeysLeft, kBlackKeyRight + 1, b + 4, rgb(0, 0, 0),
                           0.25f); // shadow on the key below
        img.verticalLine(kBlackKeyRight, b - 4, b + 4, rgb(0, 0, 0), 0.3f);
    }
    // Octave names with middle C as C4, clear of the black key above; right-aligned short of the
    // white-key marker at x 96, which is cut from this picture and must carry no text.
    for (int octave = -1; octave <= 1; ++octave) {
        const int y = yOfPosition(14 * octave);
        drawText(img, kWhiteMarkerX - 2, y - 2, "C" + std::to_string(4 + octave), rgb(84, 84, 82),
                 Align::right);
    }
}

void grid(Image& img) {
    well(img, 118, 50, 531, 432, rgb(48, 50, 54), 3.0f);
    for (int k = 0; k < 12; ++k) {
        // Twelve columns at a pitch of 34: the last one runs from 498 to 524, inside the well that
        // ends at 531.
        const int x0 = kColumnLeft + kColumnPitch * k, x1 = x0 + kColumnWidth;
        img.fillRect(x0, kColumnTop, x1, kKeysBottom, rgb(236, 237, 239));
        for (int v = -12; v <= 23; ++v) {
            const KeyPosition key = keyboardPosition(v);
            const int y = yOfPosition(key.p);
            if (!key.white) img.fillRect(x0, y - 3, x1, y + 4, rgb(214, 216, 221));
        }
        // One line per semitone, on the very row where that note's marker is centred.
        for (int v = -12; v <= 23; ++v) {
            const KeyPosition key = keyboardPosition(v);
            const int y = yOfPosition(key.p);
            // An octave spans 14 half-key positions, so the three Cs at -14, 0 and 14 leave no
            // remainder.
            const bool isC = key.p % 14 == 0;
            img.horizontalLine(
                x0, x1, y, isC ? rgb(92, 96, 104) : (key.white ? rgb(160, 163, 170) : rgb(186, 189, 196)));
        }
        // Octave seams between B and C.
        for (int p : {-15, -1, 13, 27}) img.horizontalLine(x0, x1, yOfPosition(p), rgb(120, 124, 132), 0.6f);
        img.verticalLine(x0, kColumnTop, kKeysBottom, rgb(0, 0, 0), 0.12f);

        // Parking box of unset markers, with a faint slot for each voice.
        img.fillRect(x0, kParkingTop, x1, kColumnBottom, rgb(255, 255, 255));
        img.bevel(x0, kParkingTop, x1, kColumnBottom, rgb(120, 122, 128), rgb(170, 172, 178));
        for (int m = 0; m < 4; ++m) {
            // Slots have the 10 by 10 size of a marker and step down diagonally. The first starts
            // at x0 + 4, y 378; the fourth at x0 + 16, y 414, so it ends exactly at the column's
            // right edge.
            const int sx = x0 + 4 + 4 * m, sy = 383 + 12 * m - 5;
            img.bevel(sx, sy, sx + 10, sy + 10, rgb(228, 229, 232), rgb(228, 229, 232));
        }
        drawText(img, x0 + kColumnWidth / 2, 355, std::to_string(k + 1), rgb(190, 192, 196), Align::centre);
    }
}

Image userScaleBackground(const Image& panel) {
    Image img = panel;
    windowFrame(img);
    titlePlate(img);
    label(img, 14, 16, "USER SCALES", Align::left);
    label(img, 235, 16, "RETURN", Align::right);
    faceRecess(img, 239, 9, 260, 29);
    bevelBox(img, 6, 38, 558, 434, 4, Relief::raised, 2.0f, 0.10f);
    keyboard(img);
    grid(img);

    // Key and the harmony voices' scales.
    bevelBox(img, 6, 437, 366, 553, 4, Relief::raised, 2.0f, 0.10f);
    label(img, 62, 474, "KEY");
    faceRecess(img, 42, 483, 81, 495);
    const Rgb scaleWell = rgb(22, 22, 25);
    well(img, 134, 441, 362, 540, scaleWell, 3.0f);
    for (int i = 1; i <= 4; ++i) {
        // Gives 446, 471, 496 and 521 for the four voices, all inside the well that spans 441 to
        // 540.
        const int top = 421 + 25 * i;
        const std::string text = "HARMONY " + std::to_string(i);
        // The dot keeps the voice's colour; its name takes a tint light enough to read on the well.
        drawText(img, 214, top + 3, text, readableTint(kVoiceColour[i - 1], scaleWell), Align::right);
        // The name is right-aligned, so its left end depends on the text width; the dot is
        // measured from there and keeps the same distance to any name.
        const float dotX = float(214 - textWidth(text) - 8);
        img.disc(dotX, float(top) + 6.5f, 3.2f, kVoiceColour[i - 1]);
        faceRecess(img, 221, top, 357, top + 12);
    }

    // Copy section.
    bevelBox(img, 372, 437, 558, 553, 4, Relief::raised, 2.0f, 0.10f);
    label(img, 498, 445, "COPY", Align::right);
    faceRecess(img, 502, 438, 523, 458);
    label(img, 386, 458, "COPY FROM:", Align::left);
    faceRecess(img, 386, 467, 522, 479);
    label(img, 386, 485, "SOURCE PARAMATER:", Align::left);
    faceRecess(img, 386, 494, 522, 506);
    label(img, 386, 512, "DESTINATION PARAMETER:", Align::left);
    faceRecess(img, 386, 521, 522, 533);
    return img;
}

// ---------------------------------------------------------------------------------------
// Control bitmaps.

Image stack(const std::vector<Image>& frames) {
    // Needs at least one frame, and all frames must have the size of the first. The strip height
    // is the frame's device height times the count, so each frame starts on a whole device row
    // even at fractional scales.
    const int w = frames.front().width(), h = frames.front().height();
    Image out(w, h * int(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) out.paste(frames[i], 0, h * int(i));
    return out; // device pixels: the frames' scale is in their size
}

// Latching switch with a lamp: off on top, on (pressed in, lamp lit) below.
Image switchFrame(const Image& ground, bool on) {
    // Starting from the cropped panel keeps real background in the corners that the rounded body
    // leaves uncovered. pushFrame, ledFrame and soloFrame rely on the same thing.
    Image f = ground;
    f.roundedRect(0, 0, 21, 31, 3, rgb(24, 24, 27));
    // When on, the lamp and grip lines move down one pixel while the housing stays put, which
    // together with the darker cap and the shadow line on top reads as pressed in.
    const float sink = on ? 1.0f : 0.0f;
    f.forEachPixel(2, 2, 19, 29, [&](int x, int y, float, float v) {
        const float t = clamp01((v - 0.5f - 2.0f) / 26.0f);
        const Rgb top = on ? rgb(170, 172, 176) : rgb(214, 216, 220);
        const Rgb bottom = on ? rgb(118, 120, 126) : rgb(146, 148, 154);
        f.setDevice(x, y, mix(top, bottom, t));
    });
    f.bevel(2, 2, 19, 29, on ? rgb(120, 122, 128) : rgb(246, 246, 246),
            on ? rgb(200, 202, 206) : rgb(96, 98, 104));
    if (on) f.horizontalLine(2, 19, 2, rgb(0, 0, 0), 0.35f);
    // Lamp window.
    const float ly = 6.0f + sink;
    f.roundedRect(5, ly, 16, ly + 6, 1.5f, rgb(30, 30, 30));
    if (on) {
        f.roundedRect(6, ly + 1, 15, ly + 5, 1.0f, rgb(255, 226, 60));
        f.roundedRect(7, ly + 1.5f, 14, ly + 2.5f, 0.5f, rgb(255, 250, 200), 0.8f);
    } else {
        f.roundedRect(6, ly + 1, 15, ly + 5, 1.0f, rgb(84, 76, 34));
    }
    // Grip lines.
    for (int k = 0; k < 3; ++k) {
        const int gy = 17 + 3 * k + int(sink);
        f.horizontalLine(6, 15, gy, rgb(0, 0, 0), 0.25f);
        f.horizontalLine(6, 15, gy + 1, rgb(255, 255, 255), 0.35f);
    }
    return f;
}

Image pushFrame(const Image& ground, bool pressed) {
    Image f = ground;
    f.roundedRect(0, 0, 21, 20, 3, rgb(24, 24, 27));
    const int s = pressed ? 1 : 0;
    f.forEachPixel(2, 2, 19, 18, [&](int x, int y, float, float v) {
        const float t = clamp01((v - 0.5f - 2.0f) / 15.0f);
        f.setDevice(x, y,
                    pressed ? mix(rgb(150, 152, 158), rgb(120, 122, 128), t)
                            : mix(rgb(222, 224, 228), rgb(150, 152, 158), t));
    });
    f.bevel(2, 2, 19, 18, pressed ? rgb(96, 98, 104) : rgb(246, 246, 246),
            pressed ? rgb(190, 192, 196) : rgb(96, 98, 104));
    f.disc(10.5f, 10.0f + float(s), 2.6f, pressed ? rgb(90, 92, 98) : rgb(120, 122, 128));
    f.disc(10.5f, 10.5f + float(s), 1.6f, pressed ? rgb(130, 132, 138) : rgb(180, 182, 188));
    return f;
}

Image face(int w, bool menu, float scale) {
    Image f(w, 12, kFaceBlack, scale);
    f.horizontalLine(0, w, 0, rgb(0, 0, 0));
    f.verticalLine(0, 0, 12, rgb(0, 0, 0));
    f.horizontalLine(1, w, 11, rgb(70, 72, 78));
    f.verticalLine(w - 1, 1, 12, rgb(70, 72, 78));
    for (int y = 1; y < 6; ++y) f.horizontalLine(1, w - 1, y, rgb(255, 255, 255), 0.035f * float(6 - y));
    if (menu) {
        // Pop-up arrow: three rows of pixels at 1x, the triangle they stand for at other scales.
        const Rgb arrow = rgb(176, 166, 70);
        // At 1x the rows are 5, 3 and 1 pixels wide, giving a crisp arrow with no smoothed edges.
        // The exact comparison is meant for a scale passed as plain 1; any other value takes the
        // triangle.
        if (scale == 1.0f)
            for (int r = 0; r < 3; ++r) f.horizontalLine(w - 9 + r, w - 4 - r, 5 + r, arrow);
        else
            f.triangle(float(w - 9), 5.0f, float(w - 4), 5.0f, float(w) - 6.5f, 8.0f, arrow);
    }
    return f;
}

Image ledFrame(const Image& ground, Rgb lit, bool on) {
    Image f = ground;
    f.disc(7, 7, 6.6f, rgb(255, 255, 255), 0.55f); // lip below-right
    f.disc(6.7f, 6.7f, 6.4f, rgb(40, 40, 44));
    f.disc(7, 7, 5.6f, rgb(14, 14, 16));
    // The unlit lens keeps 28 percent of its lit colour, so the three lamps can be told apart when
    // off.
    const Rgb dark = mix(rgb(16, 16, 16), lit, 0.28f);
    const float k = f.scale();
    f.forEachPixel(0, 0, 14, 14, [&](int x, int y, float u, float v) {
        const float dx = u - 7.0f, dy = v - 7.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float cover = clamp01(0.5f - (r - 4.8f) * k);
        if (cover <= 0) return;
        const float core = clamp01(1.0f - r / 4.8f);
        const Rgb c = on ? mix(scale(lit, 0.72f), mix(lit, rgb(255, 255, 235), 0.45f), core)
                         : mix(scale(dark, 0.7f), dark, core);
        f.blendDevice(x, y, c, cover);
    });
    f.disc(5.6f, 5.4f, 1.4f, rgb(255, 255, 255), on ? 0.75f : 0.22f);
    return f;
}

// Knob: black cap with a white pointer inside a ring of 19 dots; frame f of 37 points at
// -135 + 7.5 f degrees from straight up and lights the dots up to that angle.
enum class KnobStyle { plain, centred, knurled };

Image knobFrame(int frame, KnobStyle style, float scale) {
    Image f(44, 34, kCutout, scale);
    const float cx = 22.0f, cy = 17.0f;
    // Frames 0 to 36 sweep 270 degrees: frame 0 points at -135, frame 18 straight up and frame 36
    // at +135.
    const float angle = (-135.0f + 7.5f * float(frame)) * kPi / 180.0f;
    for (int j = 0; j < 19; ++j) {
        const float a = (-135.0f + 15.0f * float(j)) * kPi / 180.0f;
        const float x = cx + 14.6f * std::sin(a), y = cy - 14.6f * std::cos(a);
        // Dots are 15 degrees apart, twice the frame step, so odd frames point between two dots
        // and the next one is half lit. For frame 5, at -97.5 degrees, dots 0 to 2 are fully lit,
        // dot 3 glows at 0.45 and the rest stay dim.
        const float lit = 2 * j <= frame ? 1.0f : (2 * j == frame + 1 ? 0.45f : 0.0f);
        // Dot 9 sits at -135 + 135 = 0 degrees, straight up, and is enlarged to mark the middle of
        // the range.
        const float radius = (style == KnobStyle::centred && j == 9) ? 1.75f : 1.35f;
        f.disc(x, y, radius, kDotDim);
        if (lit > 0.0f) {
            f.disc(x, y, radius + 1.2f, kDotLit, 0.22f * lit);
            f.disc(x, y, radius, kDotLit, lit);
        }
    }
    const float body = style == KnobStyle::knurled ? 11.0f : 10.4f;
    f.disc(cx + 0.6f, cy + 1.1f, body + 0.6f, rgb(0, 0, 0), 0.55f);
    f.forEachPixel(0, 0, 44, 34, [&](int x, int y, float u, float w) {
        const float dx = u - cx, dy = w - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float cover = clamp01(0.5f - (r - body) * scale);
        if (cover <= 0.0f) return;
        // The test avoids dividing by zero when a pixel centre falls exactly on the knob's centre.
        const float nx = r > 0 ? dx / r : 0, ny = r > 0 ? dy / r : 0;
        const float light = -0.6f * nx - 0.8f * ny;
        float v;
        if (r > body - 2.2f) {
            v = 34.0f + 46.0f * std::max(0.0f, light) - 10.0f * std::max(0.0f, -light);
            // Adds 28 light and dark ridges around the rim; the flat cap inside it is left alone.
            if (style == KnobStyle::knurled) v += 9.0f * std::cos(std::atan2(dy, dx) * 28.0f);
        } else {
            v = 20.0f + 9.0f * (light * r / body);
        }
        f.blendDevice(x, y, Rgb{v, v, v + 3.0f}, cover);
    });
    const float sx = std::sin(angle), sy = -std::cos(angle);
    // Drawn last so that it lies on top of the cap. It starts 3 pixels from the centre and stops
    // 1.6 short of the edge, so it scales with the body size of the style.
    f.line(cx + 3.0f * sx, cy + 3.0f * sy, cx + (body - 1.6f) * sx, cy + (body - 1.6f) * sy, 0.95f,
           rgb(248, 248, 246));
    return f;
}

Image knobStrip(KnobStyle style, float scale) {
    std::vector<Image> frames;
    for (int k = 0; k < 37; ++k) frames.push_back(knobFrame(k, style, scale));
    return stack(frames);
}

// One dot and name on a solo button. dotX is in layout pixels from the button's left edge, and the
// text starts 7 pixels to its right.
struct SoloLegend {
    int dotX;
    std::string text;
    Rgb dot;
};

Image soloFrame(const Image& ground, const std::vector<SoloLegend>& legends, bool lit) {
    Image f = ground;
    const int w = f.layoutWidth();
    f.roundedRect(0, 0, float(w), 16, 2.5f, rgb(60, 60, 64));
    for (int y = 1; y < 15; ++y) {
        const float t = float(y - 1) / 13.0f;
        const Rgb c = lit ? mix(rgb(255, 236, 90), rgb(238, 196, 18), t)
                          : mix(rgb(250, 250, 248), rgb(214, 215, 218), t);
        // Rows 1 and 14 get zero opacity here; they are drawn afterwards as highlight and shade
        // lines that start one pixel further in, which softens the corners.
        f.horizontalLine(1, w - 1, y, c, (y == 1 || y == 14) ? 0.0f : 1.0f);
        f.set(1, y, mix(c, rgb(60, 60, 64), 0.3f));
    }
    f.roundedRect(1, 1, float(w - 1), 15, 2.0f, lit ? rgb(255, 236, 90) : rgb(250, 250, 248), 0.0f);
    f.horizontalLine(2, w - 2, 1, lit ? rgb(255, 246, 170) : rgb(253, 253, 253));
    f.horizontalLine(2, w - 2, 14, lit ? rgb(200, 160, 10) : rgb(190, 191, 196));
    for (const SoloLegend& l : legends) {
        f.disc(float(l.dotX) + 0.5f, 8.0f, 3.6f, rgb(40, 40, 44));
        f.disc(float(l.dotX) + 0.5f, 8.0f, 2.7f, l.dot);
        drawText(f, l.dotX + 7, 4, l.text, rgb(22, 22, 24));
    }
    return f;
}

Image marker(Rgb c, float factor) {
    Image m(10, 10, c, factor);
    // This calls the colour function scale, so the image factor must not be a parameter of that
    // name, which would hide the function.
    const Rgb edge = scale(c, 0.62f);
    m.bevel(0, 0, 10, 10, edge, edge);
    // The near-black reference marker gets a weaker highlight, since white at the usual strength
    // would stand out much more on it.
    m.horizontalLine(1, 9, 1, rgb(255, 255, 255), c.r + c.g + c.b < 30 ? 0.18f : 0.3f);
    return m;
}

} // namespace

int scaledLength(int length, float scale) {
    // Rounds to the nearest whole pixel with halves going up: 34 at a scale of 1.25 is 42.5 and
    // becomes 43.
    return int(std::floor(float(length) * scale + 0.5f));
}

int noteLineY(int note) {
    // Returns layout pixels, not scaled ones. Notes beyond the keyboard share the line of its end
    // note, so 30 gives the same 63 as 23.
    return yOfPosition(keyboardPosition(note).p);
}

const std::vector<BitmapLayout>& catalogue() {
    // Sizes are for scale 1, and the height covers all stacked frames: a knob strip is 37 frames
    // of 34 pixels, 1258 in total. The ids must match those filled in by paintAll. The table is
    // built on the first call and lives until the program ends, so the returned reference stays
    // valid.
    static const std::vector<BitmapLayout> table = {
        {128, kWidth, kHeight, 1, "main-page background"},
        {129, 21, 62, 2, "two-state switch"},
        {130, 44, 1258, 37, "knob strip: random, quantise, level"},
        {131, 44, 1258, 37, "knob strip: formant, pan"},
        {132, 44, 1258, 37, "knob strip: input gain, tune"},
        {133, 21, 40, 2, "push button"},
        {134, 114, 12, 1, "hotkey menu face"},
        {135, 114, 12, 1, "preset name display face"},
        {136, 39, 12, 1, "MIDI channel menu face"},
        {137, 39, 12, 1, "key menu face"},
        {138, 136, 12, 1, "scale menu face"},
        {139, 14, 28, 2, "input-level LED 1 (green)"},
        {140, 14, 28, 2, "input-level LED 2 (amber)"},
        {141, 14, 28, 2, "input-level LED 3 (red)"},
        {142, kWidth, kHeight, 1, "user-scale-page background"},
        {143, 10, 10, 1, "user-scale marker h1"},
        {144, 10, 10, 1, "user-scale marker h2"},
        {145, 10, 10, 1, "user-scale marker h3"},
        {146, 10, 10, 1, "user-scale marker h4"},
        {147, 10, 10, 1, "user-scale reference marker"},
        {148, 7, 7, 1, "keyboard note marker, black key"},
        {149, 7, 7, 1, "keyboard note marker, white key"},
        {150, 256, 32, 2, "solo button, direct and unison"},
        {151, 76, 32, 2, "solo button, harmony 1"},
        {152, 76, 32, 2, "solo button, harmony 2"},
        {153, 76, 32, 2, "solo button, harmony 3"},
        {154, 76, 32, 2, "solo button, harmony 4"},
        {155, 136, 12, 1, "copy menu face"},
    };
    return table;
}

std::map<int, Picture> paintAll(float scale) {
    std::map<int, Picture> out;
    // The fixed seed feeds a single panel that both pages share, so their grain is identical
    // wherever nothing is drawn over it.
    const Image panel = brushedPanel(0x7017A4EULL, scale);
    const Image main = mainBackground(panel);
    const Image user = userScaleBackground(panel);
    out[128] = {main, true};
    out[142] = {user, true};

    // The rectangle of the first preset button, 21 by 31 pixels, taken from the finished main
    // page. Its size must equal the one switchFrame draws.
    const Image switchGround = main.crop(140, 44, 161, 75);
    out[129] = {stack({switchFrame(switchGround, false), switchFrame(switchGround, true)})};
    out[130] = {knobStrip(KnobStyle::plain, scale)};
    out[131] = {knobStrip(KnobStyle::centred, scale)};
    out[132] = {knobStrip(KnobStyle::knurled, scale)};
    const Image pushGround = main.crop(239, 9, 260, 29);
    out[133] = {stack({pushFrame(pushGround, false), pushFrame(pushGround, true)})};
    out[134] = {face(114, true, scale)};
    out[135] = {face(114, false, scale)};
    out[136] = {face(39, true, scale)};
    out[137] = {face(39, true, scale)};
    out[138] = {face(136, true, scale)};
    out[155] = {face(136, true, scale)};
    const Rgb ledColour[3] = {rgb(60, 230, 60), rgb(255, 170, 20), rgb(255, 40, 30)};
    const int ledY[3] = {88, 73, 58};
    for (int k = 0; k < 3; ++k) {
        // A 14 by 14 square per lamp, whose right edge at 435 stays clear of the level text that
        // starts at 438.
        const Image ground = main.crop(421, ledY[k], 435, ledY[k] + 14);
        out[139 + k] = {stack({ledFrame(ground, ledColour[k], false), ledFrame(ground, ledColour[k], true)})};
    }
    for (int m = 0; m < 4; ++m) out[143 + m] = {marker(kVoiceColour[m], scale)};
    out[147] = {marker(kReferenceColour, scale)};

    // Note markers are cut from the keyboard itself (C# and C of the middle octave), so the
    // dot sits on the key's own shading wherever the display puts it.
    Image blackKey = user.crop(kBlackMarkerX, noteLineY(1) - 3, kBlackMarkerX + 7, noteLineY(1) + 4);
    blackKey.disc(3.5f, 3.5f, 2.6f, rgb(246, 246, 244));
    out[148] = {blackKey};
    Image whiteKey = user.crop(kWhiteMarkerX, noteLineY(0) - 3, kWhiteMarkerX + 7, noteLineY(0) + 4);
    whiteKey.disc(3.5f, 3.5f, 2.6f, rgb(10, 10, 12));
    out[149] = {whiteKey};

    const Rgb inputDot = kReferenceColour;
    const Image wideGround = main.crop(10, 189, 266, 205);
    // Direct and unison share one wide button, so a single frame carries two legends and both
    // light up together.
    const std::vector<SoloLegend> rowZero = {{60, "DIRECT", inputDot}, {196, "UNISON", inputDot}};
    out[150] = {stack({soloFrame(wideGround, rowZero, false), soloFrame(wideGround, rowZero, true)})};
    for (int i = 1; i <= 4; ++i) {
        const Image ground = main.crop(10, kRowOffset[i] + 189, 86, kRowOffset[i] + 205);
        const std::vector<SoloLegend> legend = {{8, "HARMONY " + std::to_string(i), kVoiceColour[i - 1]}};
        // Harmony i lands on ids 151 to 154, following the shared button at 150.
        out[150 + i] = {stack({soloFrame(ground, legend, false), soloFrame(ground, legend, true)})};
    }
    return out;
}

} // namespace artwork
} // namespace tolvane
