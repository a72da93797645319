// Where the user-scale grid and the keyboard strip put their markers.
#include "EditorTables.h"
#include "UserScaleControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvane {
namespace {

// Draws the user-scale column and the keyboard strip into pixel buffers in memory and finds each
// marker by its colour. Bitmaps gives every picture a flat colour of its own, so Canvas::boxOf()
// returns exactly the area in which one of them is visible. Pixels that still have the canvas fill
// colour were not drawn at all. Each drawing gets a new Canvas, so marks from an earlier one
// cannot be found by mistake.
constexpr std::uint32_t kPage = 0x808080;

// The context keeps a pointer into pixels, so pixels must stay declared first and must not be
// resized. A copied Canvas would still draw into the buffer of the original.
struct Canvas {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(564 * 556, 0x010203);
    CDrawContext context{nullptr, pixels.data(), 564, 556};
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * 564 + std::size_t(x)]; }
    // Bounding box of the pixels of one colour.
    CRect boxOf(std::uint32_t colour) const {
        // Starts inside out, so a colour that is not found leaves right at -1, which the tests use
        // to mean "not drawn". Right and bottom lie one past the last pixel.
        CRect box(564, 556, -1, -1);
        for (int y = 0; y < 556; ++y)
            for (int x = 0; x < 564; ++x)
                if (at(x, y) == colour)
                    box = CRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                std::max(box.bottom, y + 1));
        return box;
    }
};

// Holds the creator's reference to each bitmap and gives it up in the destructor. The tests
// declare it before the controls, so it is destroyed after them.
struct Bitmaps {
    CBitmap* page = new CBitmap(564, 556, CColor::fromPixel(kPage));
    CBitmap* markers[4] = {
        new CBitmap(10, 10, CColor::fromPixel(0x0955a3)), new CBitmap(10, 10, CColor::fromPixel(0xffe135)),
        new CBitmap(10, 10, CColor::fromPixel(0x36a12b)), new CBitmap(10, 10, CColor::fromPixel(0xff7d00))};
    CBitmap* reference = new CBitmap(10, 10, CColor::fromPixel(0x000000));
    CBitmap* blackKey = new CBitmap(7, 7, CColor::fromPixel(0xeeeeee));
    CBitmap* whiteKey = new CBitmap(7, 7, CColor::fromPixel(0x111111));
    ~Bitmaps() {
        for (CBitmap* b :
             {page, markers[0], markers[1], markers[2], markers[3], reference, blackKey, whiteKey})
            b->forget();
    }
};

TEST(UserScaleDrawing, MarkersSitOnTheirNotesSideBySide) {
    Bitmaps b;
    KeyboardNoteDisplay keys(CRect(65, 56, 107, 351), nullptr, -1, b.page, b.blackKey, b.whiteKey);
    // The column gets a pointer to the keyboard strip, which therefore has to be declared first.
    UserScaleColumn column(CRect(158, 56, 184, 430), nullptr, 133, b.page, b.markers[0], b.markers[1],
                           b.markers[2], b.markers[3], b.reference, &keys);
    column.referenceValue = 4;
    column.markers[0].value = 23;  // B at the top
    column.markers[1].value = -30; // below the keyboard's C: drawn at C
    column.markers[2].value = kUnsetMarker;
    column.markers[3].value = 0;
    Canvas canvas;
    column.draw(&canvas.context);
    EXPECT_EQ(canvas.at(158, 56), kPage);
    EXPECT_EQ(canvas.at(183, 429), kPage);
    EXPECT_EQ(canvas.at(184, 200), 0x010203u); // nothing outside the column
    EXPECT_EQ(canvas.boxOf(0x000000).top, markerY(0, 4) - 5);
    // Markers are 10 by 10 and centred on their note's y, so y 63 gives 58 to 68. Each starts 4
    // pixels right of the one before, at 162, 166, 170 and 174, so that markers on the same note
    // stay distinguishable.
    EXPECT_EQ(canvas.boxOf(0x0955a3), CRect(162, 58, 172, 68));   // y 63
    EXPECT_EQ(canvas.boxOf(0xffe135), CRect(166, 338, 176, 348)); // y 343
    EXPECT_EQ(canvas.boxOf(0x36a12b), CRect(170, 402, 180, 412)); // parked at 383 + 24
    EXPECT_EQ(canvas.boxOf(0xff7d00), CRect(174, 240, 184, 250)); // middle C at 245
    EXPECT_FALSE(column.isDirty());

    column.markers[1].shown = false;
    Canvas hidden;
    column.draw(&hidden.context);
    EXPECT_EQ(hidden.boxOf(0xffe135).right, -1);
}

TEST(UserScaleDrawing, KeyboardLightsTheDraggedKey) {
    Bitmaps b;
    KeyboardNoteDisplay keys(CRect(65, 56, 107, 351), nullptr, -1, b.page, b.blackKey, b.whiteKey);
    // Key markers are 7 by 7, so a centre of 245 gives 242 to 249. Black and white keys use
    // different bitmaps and x positions.
    struct Case {
        int note;
        std::uint32_t colour;
        CRect box;
    } cases[] = {
        {0, 0x111111, CRect(96, 242, 103, 249)}, // white key: x 96, centred on 245
        {1, 0xeeeeee, CRect(75, 235, 82, 242)},  // black key: x 75
        {23, 0x111111, CRect(96, 60, 103, 67)},
        {-12, 0x111111, CRect(96, 340, 103, 347)},
    };
    for (const Case& c : cases) {
        keys.showNote(c.note);
        Canvas canvas;
        keys.draw(&canvas.context);
        EXPECT_EQ(canvas.boxOf(c.colour), c.box) << c.note;
    }
    // 24 and -13 lie just outside the keyboard's range of -12 to 23. Unlike the column, which
    // moves a low note up to its lowest C, the strip shows no marker for them.
    for (int hidden : {KeyboardNoteDisplay::kHidden, 24, -13, kUnsetMarker}) {
        keys.showNote(hidden);
        Canvas canvas;
        keys.draw(&canvas.context);
        EXPECT_EQ(canvas.boxOf(0x111111).right, -1) << hidden;
        EXPECT_EQ(canvas.boxOf(0xeeeeee).right, -1) << hidden;
        // The background must still be drawn when no key is lit.
        EXPECT_EQ(canvas.at(70, 100), kPage);
    }
}

} // namespace
} // namespace tolvane
