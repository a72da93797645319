// Harmony rules: the byte tables of the harmony voices and the shift of one path from a pitch estimate.
#pragma once

#include <cstdint>

namespace tolvane {

class PitchShifter;

// Interval in semitones per scale degree above the key; kNotInScale marks a degree outside the scale.
struct ScaleTable {
    std::int8_t entries[12] = {};
    std::int8_t operator[](int k) const { return entries[k]; }
};

struct GrainPeriods {
    float fadeStep;
    float outputPeriod;
};

// Output period and envelope step for a shift of s semitones at input period P.
GrainPeriods shiftPeriod(float s, float period);
void shiftPeriod(PitchShifter& shifter, float s, float period);

// Shift before detune of one path (table null: all entries 0); writes the shifter's grain
// parameters for the shift plus detune and returns the shift without it.
float computeShift(PitchShifter& shifter, const ScaleTable* table, int deg, float detune, float r,
                   float period, float quantize, float x, float midiNote);

} // namespace tolvane
