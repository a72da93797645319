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
