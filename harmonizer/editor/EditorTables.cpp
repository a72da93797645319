/*
 * Answers the editor's lookups without keeping any state: which preset a key selects, what kind of
 * item a copy entry is, and where a note lies on the drawn keyboard. Drawing goes from note to
 * position to y, and valueAtY reverses this by searching markerY's results, so the two stay in
 * step.
 */
#include "EditorTables.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

const HotkeyEntry kHotkeyTable[kNumHotkeyRows][4] = {
    {{'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}},
    {{0, 25}, {0, 26}, {0, 27}, {0, 28}}, // VST virtual keys of keypad 1..4
    {{'z', 0}, {'x', 0}, {'c', 0}, {'v', 0}},
    {{-1, 255}, {-1, 255}, {-1, 255}, {-1, 255}},
};

int matchHotkey(int row, std::int32_t character, std::uint8_t virt) {
    if (row < 0 || row >= kNumHotkeyRows) return -1;
    for (int i = 0; i < 4; ++i) {
        const HotkeyEntry& e = kHotkeyTable[row][i];
        // The "NONE" row's placeholders would match a host that sends index -1 or value 255.
        if (e.character < 0 || e.virt == 255) continue;
        if (e.virt != 0 && e.virt == virt) return i;
        if (e.character != 0 && e.character == character && virt == 0) return i;
    }
    return -1;
}

int copyItemCategory(int item) {
    if (item >= 0 && item <= 3) return 0;
    if (item == 4) return 1;
    if (item == 5) return 2;
    if (item >= 6 && item <= 9) return 3;
    if (item == 10) return 4;
    return -1;
}

bool sameGroupPrefix(const char* a, const char* b) {
    if (!a || !b) return false;
    const char* ba = std::strchr(a, '|');
    const char* bb = std::strchr(b, '|');
    if (!ba || !bb) return false;
    const std::size_t la = static_cast<std::size_t>(ba - a);
    const std::size_t lb = static_cast<std::size_t>(bb - b);
    return la == lb && std::strncmp(a, b, la) == 0;
}

KeyPosition keyboardPosition(int v) {
    int p;
    if (v < -12)
        p = -14;
    else if (v < -7)
        p = v - 2;
    else if (v < 0)
        p = v - 1;
    else if (v == 0)
        p = 0;
    else {
        // The steps skip the places between E and F and between B and C, which have no black key.
        // Note 17 becomes 20, a white key. The highest test comes first; in rising order 11 would
        // be raised twice.
        p = v < 23 ? v : 23;
        if (p > 16) ++p;
        if (p > 11) ++p;
        if (p > 4) ++p;
    }
    return {p, (p & 1) == 0};
}

int markerY(int marker, int value) {
    if (value == kUnsetMarker) return 383 + 12 * marker;
    return 245 - 7 * keyboardPosition(value).position;
}

int valueAtY(int marker, int y) {
    if (y >= 360) return kUnsetMarker;
    int best = -12;
    int bestDistance = std::abs(markerY(marker, -12) - y);
    for (int v = -11; v <= 23; ++v) {
        // On a tie the lower note stays: y = 210 lies midway between notes 4 and 5 and gives 4.
        const int d = std::abs(markerY(marker, v) - y);
        if (d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace tolvane
