// The engine's controls as typed ids, and the names that logs and test recordings print for them.
#pragma once

#include <cstddef>

namespace tolvane {

enum class EngineControl : int {
    pitchtrackGain,
    midi,
    basekey,
    tune,
    priGainLeft,
    priGainRight,
    secGainLeft,
    secGainRight,
    random,
    formant,
    quantize,
    engine,   // a: 0 the classic engine, 1 the refined one (crossfaded over a few milliseconds)
    unvoiced, // a: what the refined engine's voices do without a pitch, 0 fade out, 1 pass unshifted
    none,     // no control; ignored
};

constexpr int kNumEngineControls = static_cast<int>(EngineControl::none);

inline constexpr const char* kEngineControlNames[kNumEngineControls] = {
    "pitchtrack_gain", "midi",   "basekey", "tune",     "pri_gain_l", "pri_gain_r", "sec_gain_l",
    "sec_gain_r",      "random", "formant", "quantize", "engine",     "unvoiced",
};

// "pitchtrack_gain", "midi", ...; "" for none and ids outside the enum.
inline const char* engineControlName(EngineControl control) {
    const int k = static_cast<int>(control);
    return k >= 0 && k < kNumEngineControls ? kEngineControlNames[k] : "";
}

} // namespace tolvane
