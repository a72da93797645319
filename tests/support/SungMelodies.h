// Melodies of the synthetic voice that the key tests share.
#pragma once

#include "SyntheticVoice.h"

namespace tolvane::test {

// E minor with passing notes, 26 notes (about 14 s): key learning is sure of it after 9.5 s.
inline signals::SyntheticVoiceOptions eMinorMelody(double sampleRate = 44100.0) {
    signals::SyntheticVoiceOptions o;
    o.sampleRate = sampleRate;
    o.seed = 11;
    o.tonic = 4;
    o.minor = true;
    o.tonal = true;
    o.passingNotes = 0.3;
    o.noteCount = 26;
    return o;
}

} // namespace tolvane::test
