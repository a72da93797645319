/*
 * Composes finished bitmaps into larger images for viewing. The two page functions start from a
 * copy of a background picture and stamp frames, captions and value fields onto it at fixed
 * coordinates, so the map of pictures is left unchanged. Later stamps cover earlier ones, which
 * makes the drawing order matter. The contact sheet instead walks the catalogue and lays the
 * remaining bitmaps out in rows, enlarged and labelled with their numbers.
 */
#include "Preview.h"

#include <algorithm>
#include <string>

#include "Font.h"

namespace tolvane {
namespace artwork {
namespace {

// Throws std::out_of_range when the id is absent. The reference points into the map, so it is
// valid only as long as that entry is.
const Image& bitmap(const std::map<int, Picture>& pictures, int id) {
    return pictures.at(id).image;
}

// Frames are stacked vertically with frame 0 on top, and the height of one follows from the count:
// a strip 1258 rows high with 37 frames has 34 rows each, so frame 27 starts at row 918. The frame
// must be below the count, since Image::at does not check its coordinates.
void drawFrame(Image& target, const Image& strip, int frames, int frame, int x, int y,
               bool transparent = false) {
    const int h = strip.height() / frames;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < strip.width(); ++xx) {
            const Rgb c = strip.at(xx, frame * h + yy);
            // Exact white is the transparent colour here; a pixel of 255, 255, 254 is still
            // copied.
            if (transparent && c.r >= 255 && c.g >= 255 && c.b >= 255) continue;
            target.set(x + xx, y + yy, c);
        }
}

void faceText(Image& target, const Image& face, int x, int y, const std::string& text) {
    target.paste(face, x, y);
    drawText(target, x + face.width() / 2, y + 2, text, rgb(255, 255, 0), Align::centre);
}

// The black box begins 34 rows below the given y, directly under a 34-row knob frame drawn at the
// same position, so callers pass the same x and y to both.
void field(Image& target, int x, int y, const std::string& text) {
    target.fillRect(x + 7, y + 34, x + 34, y + 46, rgb(0, 0, 0));
    drawText(target, x + 21, y + 36, text, rgb(255, 255, 0), Align::centre);
}

// The rows are 87 and 86 pixels apart in turn and the knob spacing varies too, so positions are
// listed rather than computed from a pitch.
constexpr int kRowOffset[5] = {0, 87, 173, 260, 346};
constexpr int kKnobX[5] = {244, 308, 374, 441, 508};

} // namespace

Image previewMainPage(const std::map<int, Picture>& p) {
    Image img = bitmap(p, 128);
    const char* scaleCaption[4] = {"HIGH 3RD: MODAL 1", "LOW 5TH: MODAL 1", "USER 3", "MIDI"};
    for (int i = 0; i < 5; ++i) {
        const int Y = kRowOffset[i];
        const bool soloed = i == 2;
        drawFrame(img, bitmap(p, 150 + i), 2, soloed ? 1 : 0, 10, Y + 189);
        // Row 0 has no scale caption, hence the index i - 1 for rows 1 to 4.
        if (i > 0) faceText(img, bitmap(p, 138), 13, Y + 158, scaleCaption[i - 1]);
        drawFrame(img, bitmap(p, 129), 2, i < 3 ? 1 : 0, 164, Y + 150);
        drawFrame(img, bitmap(p, 129), 2, i == 1 ? 1 : 0, 209, Y + 150);
        // For i from 0 to 4 these stay within 0 to 36, the valid frames of a 37-frame strip. The
        // last knob, for example, goes from 18 to 30.
        const int frames[5] = {(i * 5) % 37, 18, 36 - i * 4, 27, 18 + i * 3};
        const int strip[5] = {130, 131, 130, 130, 131};
        for (int k = 0; k < 5; ++k) {
            drawFrame(img, bitmap(p, strip[k]), 37, frames[k], kKnobX[k], Y + 140);
            // Shows the frame as a percentage of the last one, rounded down: 18 gives 50, 27 gives
            // 75 and 10 gives 27.
            field(img, kKnobX[k], Y + 140, std::to_string(frames[k] * 100 / 36));
        }
    }
    drawFrame(img, bitmap(p, 130), 37, 27, 22, 140);
    field(img, 22, 140, "0.0");
    drawFrame(img, bitmap(p, 131), 37, 18, 89, 140);
    field(img, 89, 140, "C");
    drawFrame(img, bitmap(p, 132), 37, 18, 374, 53);
    field(img, 374, 53, "0.0");
    drawFrame(img, bitmap(p, 132), 37, 18, 508, 53);
    field(img, 508, 53, "440");
    faceText(img, bitmap(p, 134), 14, 18, "1 - 2 - 3 - 4");
    faceText(img, bitmap(p, 136), 460, 88, "1");
    faceText(img, bitmap(p, 137), 460, 54, "C");
    drawFrame(img, bitmap(p, 129), 2, 0, 344, 62);
    const int displayX[4] = {14, 173, 14, 173}, displayY[4] = {54, 54, 93, 93};
    const int buttonX[4] = {140, 299, 140, 299}, buttonY[4] = {44, 44, 83, 83};
    for (int k = 0; k < 4; ++k) {
        faceText(img, bitmap(p, 135), displayX[k], displayY[k], "INIT");
        drawFrame(img, bitmap(p, 129), 2, k == 0 ? 1 : 0, buttonX[k], buttonY[k]);
    }
    const int ledY[3] = {88, 73, 58};
    for (int k = 0; k < 3; ++k) drawFrame(img, bitmap(p, 139 + k), 2, k < 2 ? 1 : 0, 421, ledY[k]);
    drawFrame(img, bitmap(p, 133), 2, 0, 239, 9);
    return img;
}

Image previewUserScalePage(const std::map<int, Picture>& p) {
    Image img = bitmap(p, 142);
    // A major scale a third up for h1, a fifth for h2, h3 parked, h4 an octave up.
    const int major[12] = {4, 3, 5, 4, 3, 5, 4, 3, 5, 4, 3, 5};
    for (int k = 0; k < 12; ++k) {
        const int left = 124 + 34 * k;
        const int value[4] = {k + major[k], k + 7, 255, k + 12};
        drawFrame(img, bitmap(p, 147), 1, 0, left, noteLineY(k) - 5, true);
        for (int m = 0; m < 4; ++m) {
            // The value 255 means no note, so the marker goes to a fixed place below instead of a
            // note line: for m = 2 that is y = 383 + 24 = 407.
            const int y = value[m] == 255 ? 383 + 12 * m : noteLineY(value[m]);
            // Each marker sits 4 pixels further right than the one before, so markers on the same
            // note line stay distinguishable. Subtracting 5 centres a 10-row marker on its line.
            drawFrame(img, bitmap(p, 143 + m), 1, 0, left + 4 + 4 * m, y - 5, true);
        }
    }
    // The keyboard display while dragging E (white) and, as a second sample, F# (black).
    drawFrame(img, bitmap(p, 149), 1, 0, 96, noteLineY(4) - 3);
    drawFrame(img, bitmap(p, 148), 1, 0, 75, noteLineY(18) - 3);
    const char* scaleCaption[4] = {"USER 1", "USER 2", "USER 3", "USER 4"};
    for (int i = 1; i <= 4; ++i) faceText(img, bitmap(p, 138), 221, 421 + 25 * i, scaleCaption[i - 1]);
    faceText(img, bitmap(p, 137), 42, 483, "C");
    drawFrame(img, bitmap(p, 133), 2, 0, 502, 438);
    faceText(img, bitmap(p, 155), 386, 467, "PRESET 1");
    faceText(img, bitmap(p, 155), 386, 494, "USER 1");
    faceText(img, bitmap(p, 155), 386, 521, "USER 2");
    drawFrame(img, bitmap(p, 133), 2, 1, 239, 9);
    return img;
}

Image contactSheet(const std::map<int, Picture>& p) {
    // Every small bitmap at 3x on neutral grey: knob strips every fourth frame side by side,
    // wide bitmaps with their frames one under the other.
    const int zoom = 3;
    Image sheet(1400, 900, rgb(128, 128, 128));
    int x = 8, y = 8, rowHeight = 0;
    for (const BitmapLayout& layout : catalogue()) {
        if (layout.id == 128 || layout.id == 142) continue;
        const Image& b = bitmap(p, layout.id);
        const int frameHeight = b.height() / layout.frames;
        const bool knob = layout.frames == 37, wide = b.width() > 100;
        const int step = knob ? 4 : 1;
        // Rounds up so that the last partial step counts: 37 frames in steps of 4 give 40 / 4 = 10
        // cells, frames 0, 4 and so on up to 36.
        const int across = wide ? 1 : (layout.frames + step - 1) / step;
        const int down = wide ? layout.frames : 1;
        const int w = across * (b.width() * zoom + 4);
        // The extra 9 rows hold the 7-row number label and a gap of 2.
        const int h = down * (frameHeight * zoom + 4) + 9;
        // Starts a new row below the tallest entry of the current one. A 44-pixel knob strip needs
        // 10 * (132 + 4) = 1360 pixels, which just fits from x = 8.
        if (x + w > sheet.width()) {
            x = 8;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        drawText(sheet, x, y, std::to_string(layout.id), rgb(0, 0, 0));
        int n = 0;
        // f selects the source frame and n the cell on the sheet; with a step of 4, frame 8 lands
        // in cell 2.
        for (int f = 0; f < layout.frames; f += step, ++n) {
            const int fx = x + (wide ? 0 : n * (b.width() * zoom + 4));
            const int fy = y + 9 + (wide ? n * (frameHeight * zoom + 4) : 0);
            for (int yy = 0; yy < frameHeight * zoom; ++yy)
                for (int xx = 0; xx < b.width() * zoom; ++xx)
                    sheet.set(fx + xx, fy + yy, b.at(xx / zoom, f * frameHeight + yy / zoom));
        }
        x += w + 12;
        rowHeight = std::max(rowHeight, h);
    }
    return sheet;
}

} // namespace artwork
} // namespace tolvane
