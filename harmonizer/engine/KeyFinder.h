// The key of a take from the pitches a singer held: a duration-weighted pitch-class histogram correlated
// with Temperley's major and minor key profiles, over the whole take and over the last eight
// seconds. Standard library only and free of allocation, so the plug-in may feed it on its audio thread;
// the renderer and the live app feed it from the plug-in's MIDI output.
#pragma once

#include <cstddef>

namespace tolvane {
namespace keys {

struct Key {
    int tonic = 0; // pitch class, 0 = C .. 11 = B
    bool minor = false;
    bool operator==(const Key& k) const { return tonic == k.tonic && minor == k.minor; }
    bool operator!=(const Key& k) const { return !(*this == k); }
};

struct KeyChoice {
    Key key;
    double correlation = 0.0; // of the histogram with the key's profile, -1..1
    double confidence = 0.0;  // 0..1; the choices of one ranking share at most 1 between them
};

enum class Span { take, window };

class KeyFinder {
public:
    static constexpr double kWindowSeconds = 8.0;
    static constexpr int kKeys = 24;

    KeyFinder() { reset(); }

    void reset();
    // A pitch (MIDI note number, fractional; 69 = A 440 Hz) held for this long. Pitches outside 0..127 and
    // durations that are not positive add nothing.
    void add(double note, double seconds);
    // Time passes with no pitch held: the window moves on.
    void addSilence(double seconds);

    // The likeliest keys first, at most count of them (up to 24); returns how many were written.
    int rank(Span span, KeyChoice* out, int count) const;
    // Seconds of pitch in the span's histogram.
    double heldSeconds(Span span) const;
    // The span's duration-weighted pitch classes, 0 = C.
    void histogram(Span span, double out[12]) const;

private:
    static constexpr double kSlotSeconds = 0.1;
    static constexpr int kSlots = 80; // kWindowSeconds / kSlotSeconds
    void advance(int pitchClass, double seconds);

    double take_[12];
    double slots_[kSlots][12];
    int slot_ = 0;             // the slot being filled
    double slotElapsed_ = 0.0; // seconds of it filled
};

// The lead as the plug-in's MIDI output gives it (note-ons, note-offs and pitch bends on one channel),
// turned back into held pitches for a key finder: what a host that loads the plug-in hears of the singer.
class LeadListener {
public:
    explicit LeadListener(KeyFinder& finder) : finder_(finder) {}

    void setChannel(int channel) { channel_ = channel & 0x0F; } // 0..15
    void setBendRange(double semitones) { bendRange_ = semitones; }
    // A MIDI message at this many seconds from the start (in time order); other channels and other
    // messages are passed over.
    void message(double seconds, const unsigned char* bytes, int size);
    // Counts the time up to here, as the end of the take.
    void finish(double seconds) { account(seconds); }

    bool sounding() const { return note_ >= 0; }
    // The lead's pitch now (note and bend), when sounding.
    double pitch() const { return note_ + bend_; }

private:
    void account(double seconds);

    KeyFinder& finder_;
    int channel_ = 0;
    double bendRange_ = 2.0;
    int note_ = -1;
    double bend_ = 0.0;
    double time_ = 0.0;
};

// "A3 +12 cents", "C#5 -3 cents" (middle C is C4); writes at most size bytes with the NUL, returns the
// full length.
std::size_t noteAndCents(double pitch, char* out, std::size_t size);

// Pearson correlation of a histogram with a key's profile; 0 for an empty or flat histogram.
double keyCorrelation(const double histogram[12], Key key);

// "E minor", "Bb major": sharps as "#", flats as "b", each key spelt as its signature has it.
const char* keyName(Key key);
// The harmonizer's settings that give the key: "E minor: key G with the Modal scales, or key E with the
// Harmonic/Melodic Minor scales". Writes at most size bytes with the NUL; returns the full length.
std::size_t keyAdvice(Key key, char* out, std::size_t size);
// The "key" setting (as the plug-in names it, sharps only) of the Modal scales for this key: the tonic of
// the major key of its notes.
const char* modalKeySetting(Key key);

} // namespace keys
} // namespace tolvane
