#pragma once

#include "toolkit/CDrawContext.h"

namespace tolvane {

// Layout metrics of the regular face at scale 1: every character advances 6 pixels, capitals stand
// on a baseline 7 pixels below the top of the line; descenders go 2 pixels below it.
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// One glyph: coverage in 16 levels, a hex digit a pixel ('.' none), `width` x `height` digits, top
// row first; the bitmap's top-left is `left` right of the pen and `top` rows above the baseline.
struct FaceGlyph {
    unsigned code;
    int advance;
    int left;
    int top;
    int width;
    int height;
    const char* rows;
};

struct Face {
    const FaceGlyph* glyphs; // code 0 (the box for missing characters), 32..126, then the ellipsis
    int count;
    int scale; // magnification 1, 2 or 3; or, above 100, in percent (the faces of a scaled editor)
};

// Device pixels between two glyphs, and the height of the old 7-row cell, in a face.
constexpr int faceSpacing(const Face& face) {
    return face.scale >= 100 ? (face.scale + 50) / 100 : face.scale;
}
constexpr int faceCellHeight(const Face& face) {
    return face.scale >= 100 ? (kGlyphHeight * face.scale + 50) / 100 : kGlyphHeight * face.scale;
}

// The monospaced face of a font id, and its condensed companion for texts too long for their room;
// at `scale` percent, the face of the font's magnification times the scale (the largest face there
// is where none is that large).
const Face& regularFace(CFont font, int scale = 100);
const Face& condensedFace(CFont font, int scale = 100);
const FaceGlyph& glyphOf(const Face& face, unsigned code);
constexpr unsigned kEllipsis = 0x2026;
// Integer magnification of the face for a font id.
int fontScale(CFont font);

} // namespace tolvane
