// MIDI out of what the harmonizer hears and sings: the tracked lead as notes with pitch bend, each harmony
// voice as notes, into a bounded buffer of events per block. Pure logic, free of allocation.
#pragma once

#include <cstdint>
#include <limits>

namespace tolvane {

struct MidiOutEvent {
    int offset = 0; // sample within the block
    std::uint8_t bytes[3] = {0, 0, 0};
};

// The events of one block, at most kCapacity. When it runs short, pitch bends go first, then note-ons;
// a note-off is never lost: a note-on is written only while there is room left for the note-off of every
// note that sounds, its own included, so each note-on is matched in the stream. What is refused is
// counted; a refused note-on is tried again at the follower's next update, a refused bend is sent with
// the next one that fits.
class MidiOutBuffer {
public:
    static constexpr int kCapacity = 128;

    // Empties the buffer for a block; the notes sounding stay counted.
    void clear() {
        count_ = 0;
        refused_ = 0;
    }
    int count() const { return count_; }
    const MidiOutEvent& operator[](int i) const { return events_[i]; }
    // Events refused since clear().
    int refused() const { return refused_; }
    int sounding() const { return sounding_; }

    bool noteOn(int offset, int channel, int note, int velocity);
    void noteOff(int offset, int channel, int note);
    bool pitchBend(int offset, int channel, int value);
    // Forgets the notes counted as sounding (after an all-notes-off the caller sent itself).
    void forgetSounding() { sounding_ = 0; }

private:
    void put(int offset, std::uint8_t a, std::uint8_t b, std::uint8_t c);
    int free() const { return kCapacity - count_; }

    MidiOutEvent events_[kCapacity];
    int count_ = 0;
    int refused_ = 0;
    int sounding_ = 0;
};

// One channel's notes from a pitch that moves: a note-on when a pitch appears, a note-off when it goes or
// a new note begins; a new note only once the pitch is more than 30 cents past the half-way point to it,
// so that vibrato and slides within a note do not retrigger, and only once the pitch no longer glides
// (faster than any vibrato), so that a glide between two notes does not sound each semitone it crosses. With
// bends, the cents from the note's own pitch follow as pitch bend (range +-2 semitones), at most one a
// millisecond and only when they change by a cent or more; the bend that tunes a note is sent before it.
class NoteFollower {
public:
    static constexpr double kHysteresis = 0.30; // semitones past the half-way point
    static constexpr int kVelocity = 100;
    static constexpr double kBendRange = 2.0;   // semitones either way at the ends of the wheel
    static constexpr double kGlideSpeed = 40.0; // semitones a second: above, the pitch is between notes
    // Milliseconds a fast change counts for while no new value comes: longer than a tracker holds its
    // last estimate (50 ms) when it loses a fast glide.
    static constexpr int kGlideMemory = 60;

    void setSampleRate(double rate);
    void setChannel(int channel) { channel_ = channel & 0x0F; } // 0..15
    int channel() const { return channel_; }
    void setBends(bool on) { bends_ = on; }
    // Whether a fast change waits for the pitch to settle (for a tracked voice); off for a pitch that
    // steps from note to note, such as a harmony voice's.
    void setGlideGuard(bool on) { glideGuard_ = on; }

    // The pitch now (MIDI note number, fractional), or voiced = false when there is none. `time` counts
    // samples across blocks; `offset` is the sample within the buffer's block.
    void update(MidiOutBuffer& out, std::int64_t time, int offset, bool voiced, double pitch);
    // Ends the note sounding, if any.
    void stop(MidiOutBuffer& out, int offset);
    // The first time after the last update at which an update with the same pitch could send something
    // (a glide's memory running out, the next bend allowed); kNever when only a new pitch can.
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    std::int64_t dueAt() const;
    int note() const { return note_; } // -1 when none sounds

    // The 14-bit wheel value of a bend of this many semitones, limited to the range.
    static int bendValue(double semitones);

private:
    int channel_ = 0;
    bool bends_ = true;
    bool glideGuard_ = true;
    int note_ = -1;
    int lastBend_ = 8192;
    std::int64_t lastBendTime_ = -1;
    std::int64_t millisecond_ = 44; // in samples
    double lastPitch_ = 0.0;
    std::int64_t lastChange_ = -1; // when the pitch last changed; -1 with no pitch
    double speed_ = 0.0;
    bool settled_ = false; // everything owed for lastPitch_ is sent
    std::int64_t lastUpdate_ = -1;
};

// MIDI out of the whole harmonizer: the lead (with bends, glides guarded) on the lead channel, harmony voice
// k (1..4) on the k-th channel after it, counting past 16 back to 1, each without bends.
class MidiOutVoices {
public:
    static constexpr int kHarmonyVoices = 4;

    MidiOutVoices();
    void setSampleRate(double rate);
    // 1..16. Notes sounding on the old channels end first, at `offset` of the current block.
    void setLeadChannel(int channel, int offset = 0);
    int leadChannel() const { return followers_[0].channel() + 1; }

    // Empties the event buffer for a new block.
    void beginBlock() { out_.clear(); }
    // The tracker's pitch and each harmony voice's (sounding or not) at sample `time`, `offset` in the block.
    void update(std::int64_t time, int offset, bool leadVoiced, double leadPitch, const bool voiceSounding[4],
                const double voicePitch[4]);
    // Ends every note sounding (MIDI out switched off, the engine reset).
    void stopAll(int offset);
    // The earliest of the followers' dueAt(): an update then with the same pitches may send events, and
    // none between two updates at their due times and new pitches could.
    std::int64_t dueAt() const;
    const MidiOutBuffer& events() const { return out_; }

private:
    MidiOutBuffer out_;
    NoteFollower followers_[1 + kHarmonyVoices];
};

} // namespace tolvane
