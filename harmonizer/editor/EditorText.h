// Texts of the value fields and the preset name displays.
#pragma once

#include <cstddef>

namespace tolvane {

struct ParamInfo;

// Text-edit converter of a field showing row `userData` (a const ParamInfo*): the typed number,
// clamped to the row's range, in the row's display form.
void convertValueText(const char* stored, char* text, std::size_t size, void* userData);
// Text-edit converter of the level fields (row 21's form): the typed text read as dB, exactly
// "-inf" meaning silence.
void convertLevelText(const char* stored, char* text, std::size_t size, void* userData);
// String converter of a preset name display: the name of program `value` of the harmonizer in
// `userData` (a HarmonizerControl*), empty outside 0..3.
void presetNameText(float value, char* text, std::size_t size, void* userData);

// The readout of a tracked note (a MIDI note number with its fraction): the nearest note's name and
// octave and the cents from it, "A4 +0", "C#3 -12"; empty for none (0 or below, or not a number).
void trackedNoteText(float note, char* text, std::size_t size);
// The whole readout: the tracked note, then the key that key learning heard (tonic 0..11, plus 12 for
// minor; -1 for none) in short, "A3 +23 Em"; empty while no note is tracked. kReadoutLearning for the key
// shows "?" while key learning listens. The widest fits the readout's 68 pixels.
constexpr int kReadoutLearning = 24;
void composeReadout(float note, int heardKey, char* text, std::size_t size);

// The linear gain a level field's text stands for: 0 for exactly "-inf", else 10^(x/20).
double levelGainOfText(const char* text);

} // namespace tolvane
