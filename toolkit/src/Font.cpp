// The toolkit's text faces, rendered once from DejaVu fonts into FontFaces.inc (tools/fontface):
// anti-aliased, with descenders, compiled in so that nothing is loaded at run time.
#include "Font.h"

namespace tolvane {

namespace {
#include "FontFaces.inc"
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

const Face& regularFace(CFont font) {
    switch (fontScale(font)) {
    case 3:
        return kRegular3;
    case 2:
        return kRegular2;
    default:
        return kRegular1;
    }
}

const Face& condensedFace(CFont font) {
    switch (fontScale(font)) {
    case 3:
        return kCondensed3;
    case 2:
        return kCondensed2;
    default:
        return kCondensed1;
    }
}

const FaceGlyph& glyphOf(const Face& face, unsigned code) {
    if (code >= 32 && code < 127) return face.glyphs[code - 31];
    if (code == kEllipsis) return face.glyphs[face.count - 1];
    return face.glyphs[0];
}

} // namespace tolvane
