#pragma once
// The panel's label face: a hand-made proportional 7-pixel-high font. Where one font pixel is one
// device pixel it is drawn pixel for pixel (crisp at small sizes); larger sizes (text scale times
// the image's scale) join neighbouring pixels with round strokes, so text comes out smooth rather
// than blocky. Positions are in the image's layout units.

#include <string>

#include "Raster.h"

namespace tolvane {
namespace artwork {

enum class Align { left, centre, right };

constexpr int kFontHeight = 7;

bool fontHas(char c);
int textWidth(const std::string& text, int scale = 1);
// (x, y) is the top of the glyph cells; for Align::centre x is the centre line and for
// Align::right the right edge (exclusive).
void drawText(Image& image, int x, int y, const std::string& text, Rgb colour, Align align = Align::left,
              int scale = 1, float alpha = 1.0f);

} // namespace artwork
} // namespace tolvane
