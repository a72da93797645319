// Pure editor tables: hotkeys, copy categories, scale grouping, keyboard geometry.
#include "EditorTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane {
namespace {

// A match gives the preset, 0 to 3, and anything else -1. Row 0 takes the characters 1 to 4 only
// without a virtual key, row 1 the virtual keys 25 to 28, row 2 the lower-case letters; the other
// rows match nothing.
TEST(HotkeyTable, EveryRowMatchesItsOwnKeysOnly) {
    struct Case {
        int row;
        std::int32_t character;
        std::uint8_t virt;
        int preset;
    } cases[] =
        {
            {0, '1', 0, 0},   {0, '2', 0, 1},   {0, '3', 0, 2},  {0, '4', 0, 3},
            {0, 0, 25, -1},   // keypad 1 reported as a virtual key
            {0, '1', 25, -1}, // a character with a virtual key is not a character key
            {0, '5', 0, -1},  {1, 0, 25, 0},    {1, 0, 26, 1},   {1, 0, 27, 2},
            {1, 0, 28, 3},    {1, '1', 0, -1},  {1, 0, 24, -1},  {1, 0, 29, -1},
            {1, '1', 25, 0}, // the virtual key decides, whatever the character
            {2, 'z', 0, 0},   {2, 'x', 0, 1},   {2, 'c', 0, 2},  {2, 'v', 0, 3},
            {2, 'Z', 0, -1},  {2, '1', 0, -1},  {3, '1', 0, -1}, {3, 0, 25, -1},
            {3, 'z', 0, -1},  {3, -1, 0, -1},   {3, 0, 255, -1}, {3, 0, 0, -1},
            {4, '1', 0, -1},  {-1, '1', 0, -1},
        };
    for (const Case& c : cases)
        EXPECT_EQ(matchHotkey(c.row, c.character, c.virt), c.preset)
            << "row " << c.row << " character " << c.character << " virt " << int(c.virt);
}

TEST(CopyItems, CategoryOfEveryItem) {
    const int expected[] = {-1, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 4, -1, -1};
    // The table starts at item -1, hence the shift by one: item 4 reads expected[5], category 1.
    for (int item = -1; item <= 12; ++item) EXPECT_EQ(copyItemCategory(item), expected[item + 1]) << item;
}

// Two names share a group when the text before the bar is identical, even if it is empty. A name
// without a bar belongs to no group, not even with itself.
TEST(ScaleGrouping, SameGroupPrefix) {
    EXPECT_TRUE(sameGroupPrefix("Low 3rd|Modal 1", "Low 3rd|Melodic Minor"));
    EXPECT_FALSE(sameGroupPrefix("Low 3rd|Modal 1", "Low 5th|Modal 1"));
    EXPECT_FALSE(sameGroupPrefix("Low Octave", "Low Octave"));
    EXPECT_FALSE(sameGroupPrefix("Low 7th|Minor", "Unison"));
    EXPECT_FALSE(sameGroupPrefix("", ""));
    EXPECT_TRUE(sameGroupPrefix("|a", "|b"));
    EXPECT_FALSE(sameGroupPrefix("Low|a", "Lo|wa"));
}

// White keys lie two positions apart and black keys on the odd positions between, so an octave
// spans 14. Notes are held to -12 to 23: -100 gives -14 as -12 does, and 255 gives 26 as 23 does.
TEST(KeyboardGeometry, PositionsAndColours) {
    struct Case {
        int note, position;
        bool white;
    } cases[] = {
        {-100, -14, true}, {-13, -14, true}, {-12, -14, true}, {-11, -13, false}, {-10, -12, true},
        {-8, -10, true},   {-7, -8, true},   {-6, -7, false},  {-1, -2, true},    {0, 0, true},
        {1, 1, false},     {4, 4, true},     {5, 6, true},     {6, 7, false},     {11, 12, true},
        {12, 14, true},    {13, 15, false},  {16, 18, true},   {17, 20, true},    {23, 26, true},
        {24, 26, true},    {255, 26, true},
    };
    for (const Case& c : cases) {
        const KeyPosition k = keyboardPosition(c.note);
        EXPECT_EQ(k.position, c.position) << c.note;
        EXPECT_EQ(k.white, c.white) << c.note;
    }
}

// One position is 7 pixels, counted upwards from 245: note 23 at position 26 gives 245 - 182 = 63.
// Set markers share these heights, while each unset marker rests on a row of its own.
TEST(KeyboardGeometry, MarkerHeights) {
    EXPECT_EQ(markerY(0, 0), 245);
    EXPECT_EQ(markerY(2, 23), 63);
    EXPECT_EQ(markerY(1, 40), 63);
    EXPECT_EQ(markerY(3, -20), 343);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(markerY(m, kUnsetMarker), 383 + 12 * m);
}

// The inverse of markerY, with slack at the ends: above the top key it stays 23, and below the
// lowest it stays -12 down to 359, then becomes unset.
TEST(KeyboardGeometry, ValueAtHeight) {
    EXPECT_EQ(valueAtY(0, 210), 4); // halfway between E (217) and F (203): the lower note
    EXPECT_EQ(valueAtY(0, 245), 0);
    EXPECT_EQ(valueAtY(0, 238), 1);
    EXPECT_EQ(valueAtY(0, 359), -12);
    EXPECT_EQ(valueAtY(0, 360), kUnsetMarker);
    EXPECT_EQ(valueAtY(3, 500), kUnsetMarker);
    EXPECT_EQ(valueAtY(0, 0), 23);
    for (int v = -12; v <= 23; ++v) EXPECT_EQ(valueAtY(0, markerY(0, v)), v) << v;
}

} // namespace
} // namespace tolvane
