// Where the tracker changed its mind inside one engine call: the sample of each new estimate (or
// change between voiced and unvoiced) and the pitches it gave the lead and the harmony voices there. Filled
// only while a caller attached it (MIDI out), so that events can land on the exact sample.
#pragma once

namespace tolvane {

class PitchTrack;
class VoiceBank;

struct TrackerReport {
    int offset = 0;                // sample within the engine call
    float note = 0.0f;             // the tracker's note then (0 before any estimate)
    bool unvoiced = true;          // the tracker's unvoiced flag then
    float shift[4] = {0, 0, 0, 0}; // semitones harmony voice 1..4 sounds from the lead, as voiceShift says
};

class TrackerReports {
public:
    // At most one report a sample: a caller that runs the engine in calls of at most this many samples
    // never loses one. A report past it is dropped.
    static constexpr int kCapacity = 512;

    void clear() {
        count_ = 0;
        base_ = 0;
    }
    int count() const { return count_; }
    const TrackerReport& operator[](int i) const { return reports_[i]; }
    // The engine's own chunks within one call count from here.
    void setBase(int base) { base_ = base; }
    // Out of line: called from every kernel's rare branch, compiled once for the baseline.
    void add(int offset, const PitchTrack& tracker, const VoiceBank& bank);
    // The same from a tracker of another kind.
    void add(int offset, float note, bool unvoiced, const float shift[4]);

private:
    TrackerReport reports_[kCapacity];
    int count_ = 0;
    int base_ = 0;
};

// Semitones harmony voice `voice` (1..4) sounds from the tracked pitch, from its shifter's periods; 0 while
// the bank has no pitch.
float bankVoiceShift(const VoiceBank& bank, int voice);

} // namespace tolvane
