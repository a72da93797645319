// One row of a plug-in's constant parameter table and the conversions between the host's normalised value
// (0..1) and the plain value in the parameter's own unit. Rows hold no state; any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

struct ParamKind {
    static constexpr std::int32_t continuous = 0; // linear, not rounded, shown with "%f"
    static constexpr std::int32_t integer = 1;    // linear, rounded, shown with "%d"
    static constexpr std::int32_t list = 2;       // like integer, shown as the value's name
    static constexpr std::int32_t level = 3;      // linear gain over a dB range, fading to silence below 0.1
};

// How a row's value is shared between a plug-in's presets.
struct ParamScope {
    static constexpr std::int32_t local = 0;    // each preset its own
    static constexpr std::int32_t global = 1;   // one value for all presets
    static constexpr std::int32_t linkable = 2; // shared between presets while they are linked
};

struct ParamInfo {
    float def; // plain default (dB for level rows)
    float min; // plain minimum (dB for level rows)
    float max; // plain maximum (dB for level rows)
    const char* name;
    const char* unit;
    std::int32_t kind;
    const char* const* valueNames; // list rows: names of the values min..max; else null
    std::int32_t scope = ParamScope::local;
    // The block of rows this one belongs to (a voice, say) and its place in the block; -1 for none. What the
    // numbers mean is the plug-in's.
    std::int32_t group = -1;
    std::int32_t member = -1;
    // The row's stable key: its LV2 port symbol and its key in the saved state. Never changes once
    // released, even if the name does.
    const char* symbol = "";
    // Up to seven characters, for hosts that show a short label; and the label of the row's block as a
    // host groups its controls (rows of a block are contiguous).
    const char* shortLabel = "";
    const char* groupLabel = "";

    double plainValue(double v) const;
    double normalizedValue(double p) const;
    double defaultValue() const;
    // Display text of normalised v, NUL-terminated within capacity bytes.
    void formatValue(double v, char* text, std::size_t capacity) const;
};

// The symbol rule: lower case, runs of other characters than letters and digits as one "_", "p_" before a
// leading digit ("h1 scale" -> "h1_scale", "user2/7" -> "user2_7"). Tools use it to find a row by symbol
// through a host interface that carries only names.
std::string symbolOfName(const char* name);

// True for a valid symbol: a letter or "_" first, then letters, digits and "_".
bool isValidSymbol(const char* symbol);

// Clamps to 0..1; NaN becomes 0, so that no conversion downstream sees a value outside the row's range.
// Inline: every host write passes through it.
inline float clampNormalized(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}
inline double clampNormalized(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

} // namespace tolvane
