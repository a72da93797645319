#include "KeyFinder.h"

#include <cmath>
#include <cstdio>

namespace tolvane {
namespace keys {

namespace {

// Temperley's key profiles (from the Kostka-Payne corpus), from the tonic up. On sung melodies they name
// the key more often after ten seconds than Krumhansl and Kessler's probe-tone ratings (94 against 88 of a
// hundred synthetic melodies), though less often after the first three.
const double kMajorProfile[12] = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460,
                                  0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
const double kMinorProfile[12] = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460,
                                  0.105, 0.747, 0.404, 0.067, 0.133, 0.330};

// How sharply the confidence prefers the best correlation: a lead of 0.1 in correlation is a factor
// e^1.6, about 5, in confidence.
constexpr double kSharpness = 16.0;
// A key needs this many pitch classes (each at least kPresentShare of the time) to be told apart from
// its neighbours; fewer scale the confidence down.
constexpr int kEnoughClasses = 5;
constexpr double kPresentShare = 0.03;

const char* const kMajorNames[12] = {"C major",  "Db major", "D major",  "Eb major", "E major",  "F major",
                                     "F# major", "G major",  "Ab major", "A major",  "Bb major", "B major"};
const char* const kMinorNames[12] = {"C minor",  "C# minor", "D minor",  "Eb minor", "E minor",  "F minor",
                                     "F# minor", "G minor",  "G# minor", "A minor",  "Bb minor", "B minor"};
// The plug-in's "key" values.
const char* const kSettingNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int pitchClassOf(int tonic) {
    return ((tonic % 12) + 12) % 12;
}

Key keyOfIndex(int i) {
    Key k;
    k.tonic = i % 12;
    k.minor = i >= 12;
    return k;
}

} // namespace

void KeyFinder::reset() {
    for (double& v : take_) v = 0.0;
    for (auto& slot : slots_) {
        for (double& v : slot) v = 0.0;
    }
    slot_ = 0;
    slotElapsed_ = 0.0;
}

void KeyFinder::advance(int pitchClass, double seconds) {
    // Fill the window slot by slot, clearing each one as it is entered.
    while (seconds > 0.0) {
        const double room = kSlotSeconds - slotElapsed_;
        const double part = seconds < room ? seconds : room;
        if (pitchClass >= 0) slots_[slot_][pitchClass] += part;
        slotElapsed_ += part;
        seconds -= part;
        if (slotElapsed_ >= kSlotSeconds) {
            slot_ = (slot_ + 1) % kSlots;
            slotElapsed_ = 0.0;
            for (double& v : slots_[slot_]) v = 0.0;
        }
        // A long silence empties the window at most once.
        if (pitchClass < 0 && seconds > kWindowSeconds + kSlotSeconds)
            seconds = kWindowSeconds + kSlotSeconds;
    }
}

void KeyFinder::add(double note, double seconds) {
    if (!(note >= 0.0 && note <= 127.0) || !(seconds > 0.0) || !std::isfinite(seconds)) return;
    const int pc = pitchClassOf(static_cast<int>(std::floor(note + 0.5)));
    take_[pc] += seconds;
    advance(pc, seconds);
}

void KeyFinder::addSilence(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    advance(-1, seconds);
}

void KeyFinder::histogram(Span span, double out[12]) const {
    for (int p = 0; p < 12; ++p) {
        if (span == Span::take) {
            out[p] = take_[p];
        } else {
            double sum = 0.0;
            for (const auto& slot : slots_) sum += slot[p];
            out[p] = sum;
        }
    }
}

double KeyFinder::heldSeconds(Span span) const {
    double h[12];
    histogram(span, h);
    double sum = 0.0;
    for (double v : h) sum += v;
    return sum;
}

double keyCorrelation(const double h[12], Key key) {
    const double* profile = key.minor ? kMinorProfile : kMajorProfile;
    const int tonic = pitchClassOf(key.tonic);
    double meanH = 0.0, meanP = 0.0;
    for (int p = 0; p < 12; ++p) {
        meanH += h[p];
        meanP += profile[p];
    }
    meanH /= 12.0;
    meanP /= 12.0;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int p = 0; p < 12; ++p) {
        const double x = h[p] - meanH;
        const double y = profile[(p - tonic + 12) % 12] - meanP;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    return sxx > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

int KeyFinder::rank(Span span, KeyChoice* out, int count) const {
    if (!out || count <= 0) return 0;
    if (count > kKeys) count = kKeys;
    double h[12];
    histogram(span, h);
    double total = 0.0;
    for (double v : h) total += v;
    int classes = 0;
    for (double v : h) {
        if (total > 0.0 && v >= kPresentShare * total) ++classes;
    }
    const double coverage = classes >= kEnoughClasses ? 1.0 : static_cast<double>(classes) / kEnoughClasses;

    KeyChoice all[kKeys];
    double best = -1.0;
    for (int i = 0; i < kKeys; ++i) {
        all[i].key = keyOfIndex(i);
        all[i].correlation = keyCorrelation(h, all[i].key);
        if (all[i].correlation > best) best = all[i].correlation;
    }
    double sum = 0.0;
    for (auto& c : all) {
        c.confidence = std::exp(kSharpness * (c.correlation - best));
        sum += c.confidence;
    }
    for (auto& c : all) c.confidence = c.confidence / sum * coverage;

    // Selection of the best count, ties in key order (C major first, minors after majors).
    bool used[kKeys] = {};
    for (int n = 0; n < count; ++n) {
        int pick = -1;
        for (int i = 0; i < kKeys; ++i) {
            if (!used[i] && (pick < 0 || all[i].correlation > all[pick].correlation)) pick = i;
        }
        used[pick] = true;
        out[n] = all[pick];
    }
    return count;
}

void LeadListener::account(double seconds) {
    const double dt = seconds - time_;
    if (dt > 0.0) {
        if (note_ >= 0) {
            finder_.add(note_ + bend_, dt);
        } else {
            finder_.addSilence(dt);
        }
    }
    if (seconds > time_) time_ = seconds;
}

void LeadListener::message(double seconds, const unsigned char* bytes, int size) {
    if (!bytes || size < 1 || (bytes[0] & 0x0F) != channel_) return;
    account(seconds);
    const int kind = bytes[0] & 0xF0;
    if (size >= 3 && kind == 0x90 && bytes[2] != 0) {
        note_ = bytes[1] & 0x7F;
    } else if (size >= 3 && (kind == 0x80 || kind == 0x90) && (bytes[1] & 0x7F) == note_) {
        note_ = -1;
    } else if (size >= 3 && kind == 0xE0) {
        const int value = (bytes[1] & 0x7F) | (bytes[2] & 0x7F) << 7;
        bend_ = (value - 8192) / 8192.0 * bendRange_;
    }
}

std::size_t noteAndCents(double pitch, char* out, std::size_t size) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    char scratch[1];
    if (!out || size == 0) {
        out = scratch;
        size = 1;
    }
    const int n = static_cast<int>(std::floor(pitch + 0.5));
    const int cents = static_cast<int>(std::lround((pitch - n) * 100.0));
    const int written = std::snprintf(out, size, "%s%d %+d cents", names[pitchClassOf(n)],
                                      static_cast<int>(std::floor(n / 12.0)) - 1, cents);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

const char* keyName(Key key) {
    const int t = pitchClassOf(key.tonic);
    return key.minor ? kMinorNames[t] : kMajorNames[t];
}

const char* modalKeySetting(Key key) {
    const int t = pitchClassOf(key.tonic);
    return kSettingNames[key.minor ? (t + 3) % 12 : t];
}

std::size_t keyAdvice(Key key, char* out, std::size_t size) {
    // The Modal, 7th Major and octave tables are written from the major key's tonic; the Harmonic and
    // Melodic Minor tables from the minor key's own.
    const int t = pitchClassOf(key.tonic);
    int n = 0;
    char scratch[1];
    if (!out || size == 0) {
        out = scratch;
        size = 1;
    }
    if (key.minor) {
        n = std::snprintf(
            out, size, "%s: key %s with the Modal scales, or key %s with the Harmonic/Melodic Minor scales",
            keyName(key), modalKeySetting(key), kSettingNames[t]);
    } else {
        n = std::snprintf(out, size, "%s: key %s with the Modal scales", keyName(key), kSettingNames[t]);
    }
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace keys
} // namespace tolvane
