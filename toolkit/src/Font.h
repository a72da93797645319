#pragma once

#include "toolkit/CDrawContext.h"

#include <cstdint>

namespace tolvane {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6; // one column of spacing

// Seven rows of the glyph, top first; bit 4 is the leftmost column.
const std::uint8_t* glyphRows(unsigned char c);
// Integer magnification of the face for a font id.
int fontScale(CFont font);

} // namespace tolvane
