/*
 * Converts each harmony voice's output and input periods into a semitone shift and appends it,
 * with the tracker's note and voicing, to a fixed-size list.
 */
#include "TrackerReports.h"

#include "PitchTrack.h"
#include "VoiceBank.h"

#include <cmath>
#include <cstddef>

namespace tolvane {

float bankVoiceShift(const VoiceBank& bank, int voice) {
    if (voice < 1 || voice >= VoiceBank::kNumVoices || !bank.pitchValid) return 0.0f;
    const float out = bank.voices[static_cast<std::size_t>(voice)].primary.outputPeriod;
    const float in = bank.inputPeriod;
    // Negated comparisons also turn away a NaN period.
    if (!(out > 0.0f) || !(in > 0.0f)) return 0.0f;
    // A shorter period sounds higher, hence the minus: 50 against 100 gives log2 of -1, so +12.
    return static_cast<float>(-12.0 * std::log2(static_cast<double>(out) / static_cast<double>(in)));
}

void TrackerReports::add(int offset, const PitchTrack& tracker, const VoiceBank& bank) {
    float shift[4];
    for (int v = 1; v <= 4; ++v) shift[v - 1] = bankVoiceShift(bank, v);
    add(offset, tracker.note, tracker.unvoiced, shift);
}

void TrackerReports::add(int offset, float note, bool unvoiced, const float shift[4]) {
    if (count_ >= kCapacity) return;
    TrackerReport& r = reports_[count_++];
    // Chunk-relative becomes call-relative: base 64 and offset 3 store 67.
    r.offset = base_ + offset;
    r.note = note;
    r.unvoiced = unvoiced;
    for (int v = 0; v < 4; ++v) r.shift[v] = shift[v];
}

} // namespace tolvane
