// The state the editor's golden images show: named presets and a few voices at work, as the harmonizer's
// own parameter calls in order, so that every host of the core can set it up alike.
#pragma once

#include <vector>

namespace tolvane::test {

struct GoldenSetting {
    int index; // a parameter row
    float value;
};

// Presets 1..4.
extern const char* const kGoldenPresetNames[4];
// Applied to preset 1, the current one, in this order.
std::vector<GoldenSetting> goldenSettings();
// The input level step the main page shows.
constexpr int kGoldenInputLevel = 2;

} // namespace tolvane::test
