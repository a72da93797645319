// The toolkit's text faces, rendered once from DejaVu fonts into FontFaces.inc (tools/fontface):
// anti-aliased, with descenders, compiled in so that nothing is loaded at run time.
#include "Font.h"

namespace tolvane {

namespace {
#include "FontFaces.inc"
#include "FontFacesScaled.inc"
} // namespace

int fontScale(CFont font) {
    switch (font) {
    case kNormalFontVeryBig:
        return 3;
    case kNormalFontBig:
        return 2;
    default:
        return 1;
    }
}

const Face& regularFace(CFont font, int scale) {
    const int percent = fontScale(font) * scale;
    if (percent >= 300) return kRegular3;
    if (percent >= 200) return kRegular2;
    if (percent >= 150) return kRegular150;
    return kRegular1;
}

const Face& condensedFace(CFont font, int scale) {
    const int percent = fontScale(font) * scale;
    if (percent >= 300) return kCondensed3;
    if (percent >= 200) return kCondensed2;
    if (percent >= 150) return kCondensed150;
    return kCondensed1;
}

const FaceGlyph& glyphOf(const Face& face, unsigned code) {
    if (code >= 32 && code < 127) return face.glyphs[code - 31];
    if (code == kEllipsis) return face.glyphs[face.count - 1];
    return face.glyphs[0];
}

} // namespace tolvane
