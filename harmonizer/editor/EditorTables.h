// Fixed tables and pure helpers of the editor: hotkeys, copy items, scale-menu grouping and the keyboard
// geometry of the user-scale page. The value fields read numbers with readNumber (ValueText.h).
#pragma once

#include <cstdint>

namespace tolvane {

// One hotkey: a character (virt 0) or a VST virtual key. Row 3 ("NONE") holds values no host sends.
struct HotkeyEntry {
    std::int32_t character;
    std::uint8_t virt;
};

constexpr int kNumHotkeyRows = 4;
extern const HotkeyEntry kHotkeyTable[kNumHotkeyRows][4];

// Preset column 0..3 matched by a key in hotkey row `row`, or -1. The first match wins;
// a character entry matches only keys without a virtual key. Modifiers are not looked at.
// Row 3's placeholder entries (character -1, virt 255) match nothing.
int matchHotkey(int row, std::int32_t character, std::uint8_t virt);

// Category of a copy-source menu item: 0 USER n, 1 USER ALL, 2 SETTING 0, 3 SETTING n,
// 4 SETTING ALL, -1 anything else.
int copyItemCategory(int item);

// Both names hold '|' and the texts before the first '|' are equal.
bool sameGroupPrefix(const char* a, const char* b);

// Keyboard geometry of the user-scale page (window coordinates, middle C at y = 245).
struct KeyPosition {
    int position; // half-white-key units, C = 0
    bool white;
};
KeyPosition keyboardPosition(int note);
constexpr int kUnsetMarker = 255;
int markerY(int marker, int value);
int valueAtY(int marker, int y);

} // namespace tolvane
