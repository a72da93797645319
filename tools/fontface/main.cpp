// tolvane-fontface MONO_TTF CONDENSED_TTF OUT SCALED_OUT: renders the toolkit's text faces through
// FreeType into OUT and SCALED_OUT, C++ tables the toolkit compiles in (nothing is loaded at run time).
// OUT holds three sizes of each face:
// the regular one from a monospaced font, so that every character keeps the 6-pixel advance that
// layouts were made for, and a condensed proportional one for captions too long for their field.
// SCALED_OUT holds the sizes an editor drawn at 150 % needs beside those (its small text at 1.5 times
// the pixels; 200 % uses the faces of magnification 2). Coverage is kept in 16 levels, one hex digit a
// pixel ('.' for none), a row of a glyph to a string.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct FaceRecipe {
    const char* name;
    int font;    // 0 monospaced, 1 condensed
    int pixels;  // em size
    int scale;   // the toolkit's magnification this face stands for, in percent in the scaled table
    int advance; // forced advance (monospaced), 0 for the font's own
};

// The pixel sizes give caps 7, 15 and 22 pixels high and a monospaced advance of 6, 12 and 18.
constexpr FaceRecipe kFaces[] = {
    {"kRegular1", 0, 10, 1, 6},   {"kRegular2", 0, 20, 2, 12},  {"kRegular3", 0, 30, 3, 18},
    {"kCondensed1", 1, 10, 1, 0}, {"kCondensed2", 1, 20, 2, 0}, {"kCondensed3", 1, 30, 3, 0},
};

// Caps 12 pixels high and a monospaced advance of 9: the magnification-1 faces at 150 %.
constexpr FaceRecipe kScaledFaces[] = {
    {"kRegular150", 0, 15, 150, 9},
    {"kCondensed150", 1, 15, 150, 0},
};

constexpr unsigned kEllipsis = 0x2026;

// `face` draws the glyph; a monospaced face may borrow one (`centred` in its cell) from another font.
bool renderGlyph(FT_Face face, unsigned code, const FaceRecipe& recipe, bool centred, std::string& out) {
    const FT_UInt index = code == 0 ? 0 : FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT))
        return false;
    const FT_GlyphSlot g = face->glyph;
    const int advance = recipe.advance ? recipe.advance : int((g->advance.x + 32) >> 6);
    // Coverage in 16 levels, cropped to the pixels that keep any: widths measure ink, not the box.
    const int boxWidth = int(g->bitmap.width), boxHeight = int(g->bitmap.rows);
    auto level = [&](int x, int y) { return (g->bitmap.buffer[y * g->bitmap.pitch + x] * 15 + 127) / 255; };
    int x0 = boxWidth, x1 = -1, y0 = boxHeight, y1 = -1;
    for (int y = 0; y < boxHeight; ++y)
        for (int x = 0; x < boxWidth; ++x)
            if (level(x, y) > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    const int width = x1 < 0 ? 0 : x1 - x0 + 1, height = y1 < 0 ? 0 : y1 - y0 + 1;
    // The centring leaves room for the one-pixel gap per magnification that follows every glyph.
    const int gap = recipe.scale >= 100 ? (recipe.scale + 50) / 100 : recipe.scale;
    const int left = centred ? (advance - gap - width + 1) / 2 : g->bitmap_left + (x1 < 0 ? 0 : x0);
    const int top = g->bitmap_top - (y1 < 0 ? 0 : y0);
    char head[96];
    std::snprintf(head, sizeof head, "    {%u, %d, %d, %d, %d, %d,", code, advance, left, top, width, height);
    out += head;
    if (width == 0 || height == 0) {
        out += " \"\"},\n";
        return true;
    }
    out += "\n";
    for (int y = y0; y <= y1; ++y) {
        out += "        \"";
        for (int x = x0; x <= x1; ++x) {
            const int v = level(x, y);
            out += v == 0 ? '.' : "0123456789abcdef"[v];
        }
        out += y < y1 ? "\"\n" : "\"},\n";
    }
    return true;
}

// Appends the table of each recipe to `out`; false with a message on failure.
template <std::size_t N>
bool renderFaces(FT_Face (&fonts)[2], const FaceRecipe (&recipes)[N], std::string& out) {
    for (const FaceRecipe& recipe : recipes) {
        FT_Face face = fonts[recipe.font];
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(recipe.pixels))) return false;
        out += "constexpr FaceGlyph " + std::string(recipe.name) + "Glyphs[] = {\n";
        std::vector<unsigned> codes{0};
        for (unsigned c = 32; c < 127; ++c) codes.push_back(c);
        codes.push_back(kEllipsis);
        for (unsigned c : codes) {
            // The monospaced zero carries a dot that reads as a theta at 7 pixels: the condensed
            // font's plain zero stands in, centred in the cell.
            const bool borrowed = recipe.font == 0 && c == '0';
            if (borrowed && FT_Set_Pixel_Sizes(fonts[1], 0, FT_UInt(recipe.pixels))) return false;
            if (!renderGlyph(borrowed ? fonts[1] : face, c, recipe, borrowed, out)) {
                std::fprintf(stderr, "cannot render %u of %s\n", c, recipe.name);
                return false;
            }
        }
        out += "};\n";
        out += "constexpr Face " + std::string(recipe.name) + "{" + recipe.name + "Glyphs, " +
               std::to_string(codes.size()) + ", " + std::to_string(recipe.scale) + "};\n";
    }
    return true;
}

bool writeText(const char* path, const std::string& text) {
    FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MONO_TTF CONDENSED_TTF OUT SCALED_OUT\n", argv[0]);
        return 1;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) return 1;
    FT_Face fonts[2];
    for (int k = 0; k < 2; ++k)
        if (FT_New_Face(library, argv[1 + k], 0, &fonts[k])) {
            std::fprintf(stderr, "cannot open %s\n", argv[1 + k]);
            return 1;
        }
    const std::string head =
        "// Generated by tolvane-fontface from DejaVu Sans Mono and DejaVu Sans Condensed through FreeType:\n"
        "// do not edit; build target tolvane-fontface-regenerate. Fields: code, advance, left, top (rows\n"
        "// above the baseline), width, height, then coverage rows (hex digit 0-f a pixel, '.' none).\n"
        "// Code 0 is the box shown for characters the face lacks; code 0x2026 the ellipsis.\n";
    std::string out = head + "// clang-format off\n";
    std::string scaled = head + "// The faces' magnification is in percent.\n// clang-format off\n";
    if (!renderFaces(fonts, kFaces, out) || !renderFaces(fonts, kScaledFaces, scaled)) return 1;
    out += "// clang-format on\n";
    scaled += "// clang-format on\n";
    for (FT_Face f : fonts) FT_Done_Face(f);
    FT_Done_FreeType(library);
    return writeText(argv[3], out) && writeText(argv[4], scaled) ? 0 : 1;
}
