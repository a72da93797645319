/*
 * Draws and measures short labels with a built-in bitmap font. drawText measures the text to find
 * its left edge, then looks up each character and hands its glyph to drawGlyph, moving right by
 * the glyph's width and a gap. At one device pixel to a font pixel the glyph's cells are plotted
 * as they are; at other sizes they become line strokes, shaded by distance so that edges stay
 * smooth. The glyph table is constant, so the image is all that drawing changes. A character
 * missing from the table ends the program, and fontHas can ask beforehand.
 */
#include "Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolvane {
namespace artwork {
namespace {

// All rows of a glyph must be equally long: the first gives the width, and ink() indexes the
// others by it.
struct Glyph {
    char code;
    const char* rows[kFontHeight];
};

// '#' = ink. Widths follow the row length, so narrow glyphs stay narrow.
const Glyph kGlyphs[] = {
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"}},
    {'3', {".##.", "#..#", "...#", ".##.", "...#", "#..#", ".##."}},
    {'4', {"..#.", ".##.", "#.#.", "#.#.", "####", "..#.", "..#."}},
    {'5', {"####", "#...", "###.", "...#", "...#", "#..#", ".##."}},
    {'6', {".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."}},
    {'7', {"####", "...#", "...#", "..#.", "..#.", ".#..", ".#.."}},
    {'8', {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."}},
    {'9', {".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {':', {".", ".", "#", ".", ".", ".", "#"}},
    {'-', {"...", "...", "...", "###", "...", "...", "..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"..#", "..#", ".#.", ".#.", ".#.", "#..", "#.."}},
    {'(', {".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {')', {"#.", ".#", ".#", ".#", ".#", ".#", "#."}},
    {'|', {"#", "#", "#", "#", "#", "#", "#"}},
    {'d', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"}},
    {'z', {"....", "....", "####", "...#", ".##.", "#...", "####"}},
};

// The match is exact, so case matters: of the small letters only d and z are in the table.
const Glyph* find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.code == c) return &g;
    return nullptr;
}

// The reference points into the constant table, so it stays valid for the whole run.
const Glyph& glyphOf(char c) {
    const Glyph* g = find(c);
    if (!g) {
        // A label the font cannot show is a mistake in the artwork source, not a runtime case.
        std::fprintf(stderr, "tolvane-artwork: no glyph for '%c'\n", c);
        std::exit(2);
    }
    return *g;
}

int glyphWidth(const Glyph& g) {
    return int(std::strlen(g.rows[0]));
}

// Positions outside the glyph count as empty, so skeleton() can ask about neighbours past the
// edges without checks of its own.
bool ink(const Glyph& g, int col, int row) {
    if (row < 0 || row >= kFontHeight || col < 0 || col >= glyphWidth(g)) return false;
    return g.rows[row][col] == '#';
}

// End points in cell units, where a font pixel is 1 wide and its centre lies at a half. Both ends
// may coincide, which makes a round dot.
struct Segment {
    float x0, y0, x1, y1;
};

// Stroke skeleton of a glyph in cell units: every ink pixel, joined to its right and lower
// neighbours, and diagonally where no orthogonal path already joins the two pixels.
std::vector<Segment> skeleton(const Glyph& g) {
    // Each pixel looks only right and downward, so a join is added once and not again from its
    // other end.
    std::vector<Segment> out;
    for (int r = 0; r < kFontHeight; ++r)
        for (int c = 0; c < glyphWidth(g); ++c) {
            if (!ink(g, c, r)) continue;
            const float x = float(c) + 0.5f, y = float(r) + 0.5f;
            // A segment of no length keeps a pixel without neighbours visible; the full stop
            // consists of nothing else.
            out.push_back({x, y, x, y});
            if (ink(g, c + 1, r)) out.push_back({x, y, x + 1, y});
            if (ink(g, c, r + 1)) out.push_back({x, y, x, y + 1});
            // In V the left arm steps from column 0 in row 2 to column 1 in row 3 with both cells
            // beside the step empty, so a diagonal joins them. With either one inked, the extra
            // stroke would fill in the corner.
            if (ink(g, c + 1, r + 1) && !ink(g, c + 1, r) && !ink(g, c, r + 1))
                out.push_back({x, y, x + 1, y + 1});
            if (ink(g, c - 1, r + 1) && !ink(g, c - 1, r) && !ink(g, c, r + 1))
                out.push_back({x, y, x - 1, y + 1});
        }
    return out;
}

// (x, y) in the image's layout units. One device pixel per font pixel draws the pixels themselves;
// any other size strokes the skeleton at that size.
void drawGlyph(Image& image, int x, int y, const Glyph& g, Rgb colour, int scale, float alpha) {
    // Device pixels to a font pixel: text scale 2 on an image at 1.5 gives 3.
    const float s = float(scale) * image.scale();
    if (s == 1.0f) {
        for (int r = 0; r < kFontHeight; ++r)
            for (int c = 0; c < glyphWidth(g); ++c)
                if (ink(g, c, r)) image.blend(x + c, y + r, colour, alpha);
        return;
    }
    const std::vector<Segment> strokes = skeleton(g);
    // A space has no ink and so nothing to stroke.
    if (strokes.empty()) return;
    const float ox = float(x) * image.scale(), oy = float(y) * image.scale();
    // Strokes are 1.2 font pixels wide, so at s = 2 this is 1.2 device pixels to either side.
    const float halfWidth = 0.5f * s * 1.2f;
    // The box reaches a font pixel beyond the glyph on each side, as strokes and their soft edges
    // spill slightly over the cells.
    const int top = int(std::floor(oy - s)), bottom = int(std::ceil(oy + float(kFontHeight + 1) * s));
    const int left = int(std::floor(ox - s)), right = int(std::ceil(ox + float(glyphWidth(g) + 1) * s));
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            // Maps the centre of the device pixel back into cell units, where the segments lie.
            const float u = (float(px) - ox + 0.5f) / s, v = (float(py) - oy + 0.5f) / s;
            // The nearest of all segments is found before blending, so each pixel is blended once.
            // Blending segment by segment would make overlaps heavier wherever alpha is below 1.
            float nearest = 1e9f;
            for (const Segment& seg : strokes)
                nearest = std::min(nearest, segmentDistance(u, v, seg.x0, seg.y0, seg.x1, seg.y1));
            // Distance from the stroke's edge in device pixels, negative inside. Coverage falls
            // from full at half a pixel inside, through one half on the edge, to none at half a
            // pixel outside.
            const float d = nearest * s - halfWidth;
            image.blendDevice(px, py, colour, alpha * clamp01(0.5f - d));
        }
}

} // namespace

// Unlike the drawing and measuring calls, this one returns for a character the font lacks.
bool fontHas(char c) {
    return find(c) != nullptr;
}

// In layout units, with a one-column gap between characters but none after the last: C4 is 5 + 1 +
// 4 = 10, or 20 at scale 2. Empty text gives 0.
int textWidth(const std::string& text, int scale) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i) width += 1;
        width += glyphWidth(glyphOf(text[i]));
    }
    return width * scale;
}

// x is the left edge, middle or right edge of the text depending on align, and y is the top of its
// first row.
void drawText(Image& image, int x, int y, const std::string& text, Rgb colour, Align align, int scale,
              float alpha) {
    const int width = textWidth(text, scale);
    // Integer halving drops the remainder, so text 13 wide moves left by 6.
    if (align == Align::centre) x -= width / 2;
    if (align == Align::right) x -= width;
    for (char c : text) {
        const Glyph& g = glyphOf(c);
        drawGlyph(image, x, y, g, colour, scale, alpha);
        // The gap is scaled along with the glyph, matching textWidth; otherwise centred and
        // right-aligned text would miss its mark.
        x += (glyphWidth(g) + 1) * scale;
    }
}

} // namespace artwork
} // namespace tolvane
