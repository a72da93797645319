// The settings under which every path sounds: direct, dual and four harmony voices with their doubles,
// formant and quantise, random on or off. Shared by the soak and bad-audio rigs and the plug-in benchmark,
// so that they measure the same load.
#pragma once

#include "CorinParams.h"

namespace tolvane::hardening {

// setPlain(index, plain) writes one row as a plain value (the list index for list rows).
template <class SetPlain> void setEveryPath(SetPlain&& setPlain, bool random = true) {
    setPlain(kParamDirect, 1);
    setPlain(kParamDual, 1);
    setPlain(kParamDualRandom, random ? 60 : 0);
    setPlain(kParamDualFormant, 20);
    const int scales[4] = {20, 27, 10, 36}; // High 3rd, High 5th, Low 5th, High Octave
    for (int v = 1; v <= 4; ++v) {
        setPlain(voiceParam(v, kVoiceOn), 1);
        setPlain(voiceParam(v, kVoiceDual), 1);
        setPlain(voiceParam(v, kVoiceScale), scales[v - 1]);
        setPlain(voiceParam(v, kVoiceRandom), random ? 25.0 * v : 0.0);
        setPlain(voiceParam(v, kVoiceFormant), -40.0 + 25.0 * v);
        setPlain(voiceParam(v, kVoiceQuantise), 30.0 * (v - 1));
        setPlain(voiceParam(v, kVoicePan), -50.0 + 30.0 * v);
    }
}

} // namespace tolvane::hardening
