// The engine's controls as typed ids beside the names they are known by. A caller that holds an id pays
// no string comparison; a name taken from engineControlName() is recognised by its address alone.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>

namespace tolvane {

enum class EngineControl : int {
    pitchtrackGain,
    midi,
    tuneval,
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
    none,     // an unknown name
};

constexpr int kNumEngineControls = static_cast<int>(EngineControl::none);
constexpr std::size_t kEngineControlNameSize = 16;

// One array, so that a name's address tells its row.
inline constexpr char kEngineControlNames[kNumEngineControls][kEngineControlNameSize] = {
    "pitchtrack_gain", "midi",       "tuneval", "basekey", "tune",     "pri_gain_l", "pri_gain_r",
    "sec_gain_l",      "sec_gain_r", "random",  "formant", "quantize", "engine",     "unvoiced",
};

// "pitchtrack_gain", "midi", ...; the same address every time.
inline const char* engineControlName(EngineControl control) {
    const int k = static_cast<int>(control);
    return k >= 0 && k < kNumEngineControls ? kEngineControlNames[k] : "";
}

// The id of a name: constant time for an address from engineControlName, else compared as text; none for
// null or an unknown name.
inline EngineControl engineControlOf(const char* name) {
    if (name == nullptr) {
        return EngineControl::none;
    }
    const char* first = kEngineControlNames[0];
    const std::less<const char*> before;
    if (!before(name, first) && before(name, first + sizeof kEngineControlNames)) {
        const auto offset = static_cast<std::size_t>(name - first);
        if (offset % kEngineControlNameSize == 0) {
            return static_cast<EngineControl>(offset / kEngineControlNameSize);
        }
    }
    for (int k = 0; k < kNumEngineControls; ++k) {
        if (std::strcmp(name, kEngineControlNames[k]) == 0) {
            return static_cast<EngineControl>(k);
        }
    }
    return EngineControl::none;
}

} // namespace tolvane
