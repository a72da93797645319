// Key learning: listens to the singer and names the "key" setting once the key is clear enough, for the
// scales the harmony voices use. Free of allocation; the ranking runs when polled, not every sample.
#pragma once

#include "KeyFinder.h"

namespace tolvane {

// Which tonic a scale table is written from: a major key's (the Modal and 7th|Major tables), a minor
// key's (Harmonic and Melodic Minor, 7th|Minor), or neither (octave, unison, MIDI, User).
enum class KeyFamily { any, major, minor };
KeyFamily scaleKeyFamily(int scaleIndex);

// The "key" value, 0 = C .. 11 = B, under which voices with these scales sound in the heard key: the
// relative major's tonic for a minor key when the major-key tables are in use, the minor key's own tonic
// when the minor-key tables are (the more voices' family wins; a tie or none: the major-key tables).
int keySettingFor(keys::Key heard, const int* scaleIndices, int count);

class KeyLearn {
public:
    static constexpr double kThreshold = 0.7;    // confidence of the likeliest key
    static constexpr double kLeastSeconds = 4.0; // of pitch heard before deciding

    // Forgets what it heard; listening starts again.
    void start() {
        finder_.reset();
        decided_ = false;
    }
    // The tracker's pitch (MIDI note number) held for this long, or none.
    void add(bool voiced, double note, double seconds) {
        if (decided_) return;
        if (voiced) {
            finder_.add(note, seconds);
        } else {
            finder_.addSilence(seconds);
        }
    }
    // Ranks what was heard; true once the likeliest key is clear (and from then on, until start()).
    bool poll();
    bool decided() const { return decided_; }
    const keys::KeyChoice& heard() const { return heard_; }
    const keys::KeyFinder& finder() const { return finder_; }

private:
    keys::KeyFinder finder_;
    keys::KeyChoice heard_;
    bool decided_ = false;
};

} // namespace tolvane
