// Chord mode: the notes held on one MIDI channel form a chord, and the harmony voices in MIDI mode take its
// notes with voice leading. Pure logic on a sample clock of the caller's (a 64-bit count that runs across
// blocks), free of allocation, so it runs on the audio thread.
#pragma once

#include <cstdint>

namespace tolvane {

class ChordVoicing {
public:
    static constexpr int kVoices = 4;
    static constexpr int kSilent = -1; // a voice with no note of the chord
    static constexpr double kGatherSeconds = 0.020;
    static constexpr double kFadeSeconds = 0.050;

    enum class Spare { doubled, silent }; // voices left over when the chord has fewer notes
    enum class Release { hold, fade };    // when every note is released

    ChordVoicing() { reset(); }

    void setSampleRate(double rate);
    void setSpare(Spare s) { spare_ = s; }
    void setRelease(Release r) { release_ = r; }
    // Which of the four harmony voices take chord notes (those whose scale is MIDI), voice 1 in bit 0.
    void setVoices(unsigned mask);
    // The singer's pitch (MIDI note number, fractional; 0 when none): with more notes than voices, the
    // inner notes nearest it are kept.
    void setSungNote(double note) { sung_ = note; }
    // Forgets every note and the voices' notes.
    void reset();

    // Events at sample time `now`, in time order. A change of the notes sounding takes effect 20 ms after
    // the first event of it; a note-on that brings the notes pressed meanwhile to as many as there are
    // voices applies it at once, and then returns true if the voices' notes changed.
    bool noteOn(std::int64_t now, int note);
    bool noteOff(std::int64_t now, int note);
    bool sustain(std::int64_t now, bool down);
    // A MIDI message: note-ons, note-offs (a note-on of velocity 0 is one) and the sustain pedal (CC 64,
    // down from 64) on `channel` (1..16); anything else is passed over. Returns what the event above does.
    bool midi(std::int64_t now, const unsigned char* bytes, int size, int channel);

    // The time at which the gathered change takes effect, or -1 when none is pending.
    std::int64_t pendingAt() const { return pendingAt_; }
    // Runs the clock to `now`: applies a pending change whose time has come. True when notes changed.
    bool advanceTo(std::int64_t now);
    // Voices the notes sounding again at `now` (after the voices changed); true when notes changed.
    bool revoice(std::int64_t now) { return pendingAt_ < 0 && soundingCount() > 0 && apply(now); }
    // True from the release of the last note until its fade has ended.
    bool fading(std::int64_t now) const { return fadeFrom_ >= 0 && now < fadeFrom_ + fade_; }

    // The note of harmony voice v (0..3), or kSilent.
    int note(int v) const { return v >= 0 && v < kVoices ? notes_[v] : kSilent; }
    // Level of the chord voices at `now`: 1, or falling to 0 over 50 ms once every note is released in
    // Fade; 0 after it.
    float level(std::int64_t now) const;
    // Notes in the chord now (held or on the pedal).
    int soundingCount() const;

private:
    bool sounding(int n) const { return held_[n] || pedalled_[n]; }
    void changed(std::int64_t now);
    bool apply(std::int64_t now);
    void assign(const int* chord, int count);

    double rate_ = 44100.0;
    std::int64_t gather_ = 882;
    std::int64_t fade_ = 2205;
    Spare spare_ = Spare::doubled;
    Release release_ = Release::hold;
    unsigned mask_ = 0;
    double sung_ = 0.0;

    bool held_[128];
    bool pedalled_[128]; // released while the pedal was down
    bool pedal_ = false;
    std::int64_t pendingAt_ = -1;
    int gathered_ = 0;           // note-ons since the gathering began
    std::int64_t fadeFrom_ = -1; // when the fade began, or -1
    int notes_[kVoices];
    int previous_[kVoices]; // the last note each voice sang, or kSilent: what voice leading moves from
};

} // namespace tolvane
