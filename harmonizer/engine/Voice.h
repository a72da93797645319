// One voice slot: slot 0 holds the direct path and the dual voice, slots 1..4 a harmony voice and its double.
#pragma once

#include "PitchShifter.h"

namespace tolvane {

struct Voice {
    float detune = 0.0f;         // semitones, added to the primary's shift, subtracted from the secondary's
    float quantizeFactor = 1.0f; // 1 - quantise/100
    float randomDepth = 0.0f;    // random/100, scales the random delay
    float formantRatio = 1.0f;   // grain read rate of both shifters
    float midiNote = -1.0f;      // -1 scale mode, 0 MIDI mode without a note, > 0 MIDI note
    PitchShifter primary;
    PitchShifter secondary;

    void reset() {
        if (midiNote > 0.0f) midiNote = 0.0f;
        primary.reset();
        secondary.reset();
    }
};

} // namespace tolvane
