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
    int scale;
};

// The monospaced face of a font id, and its condensed companion for texts too long for their room.
const Face& regularFace(CFont font);
const Face& condensedFace(CFont font);
const FaceGlyph& glyphOf(const Face& face, unsigned code);
constexpr unsigned kEllipsis = 0x2026;
// Integer magnification of the face for a font id.
int fontScale(CFont font);

} // namespace tolvane
