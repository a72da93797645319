// The melody the MIDI-source test plug-in sends as its lead, shared with the tests that check what a host
// received: notes of E minor, each sounding 0.2 s of every 0.25 s, with a bend of +10 cents on the odd ones.
#pragma once

namespace tolvane::test {

constexpr int kSourceMelody[] = {64, 67, 71, 76, 74, 71, 67, 66, 64, 71,
                                 67, 64, 62, 64, 66, 67, 71, 64, 59, 64};
constexpr int kSourceMelodySize = static_cast<int>(sizeof(kSourceMelody) / sizeof(kSourceMelody[0]));
constexpr double kSourceStepSeconds = 0.25;
constexpr double kSourceNoteSeconds = 0.2;
constexpr int kSourceBend = 8192 + 410; // +10 cents of a +-2 semitone wheel

} // namespace tolvane::test
