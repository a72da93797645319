/*
 * Turns a pitch estimate into one path's shift in semitones, then into the output period and fade
 * step its shifter uses for later grains. A negative midiNote selects the scale table, otherwise
 * the note itself decides. Detune reaches only the grain parameters, not the returned shift.
 */
#include "HarmonyShift.h"

#include "HarmonyData.h"
#include "PitchShifter.h"

#include <cmath>

namespace tolvane {

GrainPeriods shiftPeriod(float s, float period) {
    // At s = 12 a period of 100 becomes about 50, with a fade step near 0.02.
    const double k = std::pow(1.0594630943592953, -static_cast<double>(s));
    const float outputPeriod = static_cast<float>(k * period);
    // The envelope spans two of the shorter of input and output period.
    const float fadeStep = s >= 0.0f ? static_cast<float>(1.0 / (k * period)) : 1.0f / period;
    return {fadeStep, outputPeriod};
}

void shiftPeriod(PitchShifter& shifter, float s, float period) {
    const GrainPeriods g = shiftPeriod(s, period);
    shifter.fadeStep = g.fadeStep;
    shifter.outputPeriod = g.outputPeriod;
}

float computeShift(PitchShifter& shifter, const ScaleTable* table, int deg, float detune, float r,
                   float period, float quantize, float x, float midiNote) {
    float s = 0.0f;
    if (midiNote >= 0.0f) {
        // Zero leaves s at 0, so only detune shifts the path.
        if (midiNote != 0.0f) {
            s = midiNote - x;
            s = s < -12.0f ? -12.0f : (s > 12.0f ? 12.0f : s);
        }
    } else {
        static const ScaleTable unison{};
        const ScaleTable& t = table ? *table : unison;
        auto at = [&t, deg](int offset) { return static_cast<int>(t[(deg + offset) % 12]); };
        int u = at(0);
        int w = 0;
        // w / 2 is the harmony's slope per melody semitone towards the neighbour on the side of r.
        if (u != kNotInScale && r > 0.0f) {
            const int v = at(1);
            w = v != kNotInScale ? 2 * (v - u) + 2 : at(2) - u + 2;
        } else if (u != kNotInScale) {
            const int v = at(11);
            w = v != kNotInScale ? 2 * (u - v) + 2 : u - at(10) + 2;
        } else if (r > 0.0f) {
            // Outside the scale, r is re-based on the neighbour on its side: 0.25 becomes -0.75
            // from the degree above.
            u = at(1);
            r = r - 1.0f;
            w = at(1) - at(11) + 2;
        } else {
            u = at(11);
            r = r + 1.0f;
            w = at(1) - at(11) + 2;
        }
        // With quantize 0, -r cancels the melody's deviation; with 1, the shift interpolates
        // between degrees: u = 4, v = 3, r = 0.5 give w = 0 and s = 3.5.
        s = static_cast<float>(u) - r + 0.5f * static_cast<float>(w) * quantize * r;
    }
    shiftPeriod(shifter, s + detune, period);
    return s;
}

} // namespace tolvane
