#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tolvane {
namespace signals {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Small deterministic generator (xorshift32), independent of the standard library's engines.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); } // 0 <= u < 1
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

struct Vowel {
    double f[3];
    double bw[3];
    double gain[3];
};

// a, o, e, i, u: first three formants.
const Vowel kVowels[] = {
    {{730, 1090, 2440}, {90, 110, 160}, {1.0, 0.5, 0.25}},
    {{570, 840, 2410}, {80, 100, 160}, {1.0, 0.45, 0.2}},
    {{530, 1840, 2480}, {70, 120, 160}, {1.0, 0.4, 0.3}},
    {{390, 2000, 2800}, {60, 120, 180}, {1.0, 0.3, 0.25}},
    {{440, 1020, 2240}, {70, 100, 150}, {1.0, 0.3, 0.15}},
};

// Magnitude of a vowel's resonances at frequency f, interpolated between two vowels.
double formantGain(const Vowel& a, const Vowel& b, double mix, double f) {
    double sum = 0.05; // a little energy everywhere, like the open glottis
    for (int k = 0; k < 3; ++k) {
        const double fc = a.f[k] + (b.f[k] - a.f[k]) * mix;
        const double bw = a.bw[k] + (b.bw[k] - a.bw[k]) * mix;
        const double g = a.gain[k] + (b.gain[k] - a.gain[k]) * mix;
        const double d = (f - fc) / (0.5 * bw);
        sum += g / std::sqrt(1.0 + d * d);
    }
    return sum;
}

// C-major notes between A2 (110 Hz) and A4 (440 Hz).
const int kMelodyNotes[] = {45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69};
constexpr int kMelodySize = static_cast<int>(sizeof(kMelodyNotes) / sizeof(kMelodyNotes[0]));

// A melody in the options' key over the notes 45..69: steps of one or two scale degrees, a leap to a note
// of the tonic chord now and then (when tonal: also the first and last note, held longer), the raised
// seventh when a minor melody climbs to its tonic, and chromatic passing notes between whole tones.
void keyMelody(const SyntheticVoiceOptions& o, int noteCount, Random& rng, std::vector<int>& melody,
               std::vector<double>& lengths) {
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* degrees = o.minor ? kMinor : kMajor;
    const int tonic = ((o.tonic % 12) + 12) % 12;
    std::vector<int> scale; // ascending
    for (int n = 45; n <= 69; ++n) {
        for (int d = 0; d < 7; ++d) {
            if ((n - tonic + 120) % 12 == degrees[d]) scale.push_back(n);
        }
    }
    const int size = static_cast<int>(scale.size());
    auto chordTone = [&](int n) {
        const int pc = (n - tonic + 120) % 12;
        return pc == 0 || pc == degrees[2] || pc == 7;
    };
    auto nearestChordTone = [&](int from) {
        int best = from;
        for (int d = 1; d < size; ++d) {
            for (int i : {from - d, from + d}) {
                if (i >= 0 && i < size && chordTone(scale[i])) return i;
            }
        }
        return best;
    };
    auto nearestTonic = [&](int from) {
        for (int d = 0; d < size; ++d) {
            for (int i : {from - d, from + d}) {
                if (i >= 0 && i < size && (scale[i] - tonic + 120) % 12 == 0) return i;
            }
        }
        return from;
    };
    int index = o.tonal ? nearestTonic(size / 2) : static_cast<int>(rng.range(3, size - 3));
    std::vector<int> walk;
    for (int k = 0; k < noteCount; ++k) {
        walk.push_back(index);
        int next = index;
        if (o.tonal && k + 2 == noteCount) {
            next = nearestTonic(index);
        } else if (o.tonal && rng.uniform() < 0.35) {
            next = nearestChordTone(index);
        } else {
            int step = 1 + static_cast<int>(rng.range(0, 2));
            if (rng.uniform() < 0.5) step = -step;
            if (index + step < 0 || index + step >= size) step = -step;
            next = std::clamp(index + step, 0, size - 1);
        }
        if (next == index) next = index > 0 ? index - 1 : index + 1;
        index = next;
    }
    for (std::size_t k = 0; k < walk.size(); ++k) {
        int note = scale[walk[k]];
        const bool last = k + 1 == walk.size();
        // A minor melody's seventh below the tonic leads up to it, raised.
        if (o.minor && !last && (note - tonic + 120) % 12 == 10 && scale[walk[k + 1]] == note + 2) ++note;
        const bool held = o.tonal && (chordTone(note) || k == 0 || last);
        melody.push_back(note);
        lengths.push_back(held ? 1.3 : 0.85);
        if (!last && o.passingNotes > 0.0) {
            const int to = scale[walk[k + 1]];
            if (std::abs(to - note) == 2 && rng.uniform() < o.passingNotes) {
                melody.push_back((note + to) / 2);
                lengths.push_back(0.45);
            }
        }
    }
}
} // namespace

double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}
double rms(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) {
        s += static_cast<double>(v) * v;
    }
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

double hzToMidi(double hz) {
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}
double centsBetween(double hzA, double hzB) {
    return 1200.0 * std::log2(hzA / hzB);
}

SyntheticVoice::SyntheticVoice(const SyntheticVoiceOptions& o) : rate_(o.sampleRate) {
    Random rng(o.seed);
    const double rate = o.sampleRate;
    const int noteCount = std::max(1, o.noteCount);

    // Melody: a walk over the C-major list, steps of one to four degrees, staying in range.
    std::vector<int> melody;
    std::vector<double> lengths; // of each note, relative to the mean
    const bool cMajorWalk = o.tonic == 0 && !o.minor && !o.tonal && !(o.passingNotes > 0.0);
    if (cMajorWalk) {
        int index = static_cast<int>(rng.range(3, kMelodySize - 3));
        for (int k = 0; k < noteCount; ++k) {
            melody.push_back(kMelodyNotes[index]);
            int stepSize = 1 + static_cast<int>(rng.range(0, 4));
            if (rng.uniform() < 0.5) stepSize = -stepSize;
            if (index + stepSize < 0 || index + stepSize >= kMelodySize) stepSize = -stepSize;
            index = std::clamp(index + stepSize, 0, kMelodySize - 1);
            if (kMelodyNotes[index] == melody.back()) index = index > 0 ? index - 1 : index + 1;
        }
        lengths.assign(melody.size(), 1.0);
    } else {
        keyMelody(o, noteCount, rng, melody, lengths);
    }
    const int melodySize = static_cast<int>(melody.size());
    const int breathAfter = melodySize > 3 ? melodySize / 2 : -1; // a pause after this note

    // Timeline: lead-in silence, notes, glides into each following note unless a breath comes first.
    const int lead = static_cast<int>(0.1 * rate);
    int t = lead;
    for (int k = 0; k < static_cast<int>(melody.size()); ++k) {
        NoteSegment seg;
        seg.midiNote = melody[k];
        seg.onset = t;
        const bool glide = k > 0 && k - 1 != breathAfter;
        const int glideLength = glide ? static_cast<int>(rng.range(0.03, 0.045) * rate) : 0;
        seg.steady = t + glideLength;
        seg.end = t + static_cast<int>(o.noteSeconds * lengths[k] * rng.range(0.85, 1.2) * rate);
        notes_.push_back(seg);
        t = seg.end;
        if (k == breathAfter) t += static_cast<int>(0.15 * rate);
    }
    const int total = t + static_cast<int>(0.1 * rate);

    samples_.assign(total, 0.0f);
    f0_.assign(total, 0.0);

    const double vibratoHz = rng.range(5.0, 6.0);
    double vibratoPhase = rng.range(0.0, 2.0 * kPi);
    double phase = 0.0;
    const int attack = static_cast<int>(0.02 * rate);
    const int release = static_cast<int>(0.03 * rate);
    std::vector<double> harmonic;

    for (std::size_t k = 0; k < notes_.size(); ++k) {
        const NoteSegment& seg = notes_[k];
        const bool fromSilence = seg.steady == seg.onset;
        const bool intoSilence = k + 1 == notes_.size() || notes_[k + 1].onset != seg.end;
        const double fromNote = fromSilence ? seg.midiNote : notes_[k - 1].midiNote;
        const Vowel& vowelA = kVowels[(k + 4) % 5];
        const Vowel& vowelB = kVowels[k % 5];
        if (fromSilence) phase = 0.0;
        for (int i = seg.onset; i < seg.end; ++i) {
            // Pitch: cosine glide from the previous note, then the note with vibrato fading in.
            double note = seg.midiNote;
            if (i < seg.steady) {
                const double g = (i - seg.onset + 0.5) / (seg.steady - seg.onset);
                note = fromNote + (seg.midiNote - fromNote) * 0.5 * (1.0 - std::cos(kPi * g));
            }
            const double sinceOnset = (i - seg.onset) / rate;
            const double depth = std::min(1.0, sinceOnset / 0.15) * o.vibratoCents / 100.0;
            vibratoPhase += 2.0 * kPi * vibratoHz / rate;
            note += depth * std::sin(vibratoPhase);
            const double hz = midiToHz(note);
            f0_[i] = hz;

            // Envelope: attack after silence, release before silence.
            double env = 1.0;
            if (fromSilence && i - seg.onset < attack) env = (i - seg.onset) / static_cast<double>(attack);
            if (intoSilence && seg.end - i < release)
                env = std::min(env, (seg.end - i) / static_cast<double>(release));

            // Glottal-like source: harmonics falling at 12 dB per octave, band-limited below 5 kHz
            // and Nyquist, shaped by the formants of a vowel moving towards the next one.
            phase += 2.0 * kPi * hz / rate;
            if (phase > 2.0 * kPi) phase -= 2.0 * kPi;
            const double vowelMix = static_cast<double>(i - seg.onset) / (seg.end - seg.onset);
            const int count = std::max(1, static_cast<int>(std::min(5000.0, 0.45 * rate) / hz));
            // sin(k phase) by the Chebyshev recurrence.
            const double c2 = 2.0 * std::cos(phase);
            double sPrev = 0.0, s = std::sin(phase);
            double sum = 0.0;
            for (int h = 1; h <= count; ++h) {
                const double a = formantGain(vowelA, vowelB, vowelMix, h * hz) / (h * h);
                sum += a * s;
                const double sNext = c2 * s - sPrev;
                sPrev = s;
                s = sNext;
            }
            samples_[i] = static_cast<float>(sum * env);
        }
    }

    // Normalise the voiced part to the requested peak, then add a quiet breath noise throughout.
    float peak = 0.0f;
    for (float v : samples_) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0.0f ? o.level / peak : 0.0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const double noise = (rng.uniform() - 0.5) * 2.0 * o.breathLevel;
        samples_[i] = static_cast<float>(samples_[i] * scale + noise);
    }
}

double estimatePitchHz(const float* x, int n, double sampleRate, double minHz, double maxHz,
                       double threshold) {
    if (!x || n <= 0 || !(sampleRate > 0.0) || !(minHz > 0.0) || !(maxHz > minHz)) return 0.0;
    const int maxLag = static_cast<int>(std::ceil(sampleRate / minHz)) + 2;
    const int minLag = std::max(2, static_cast<int>(std::floor(sampleRate / maxHz)));
    const int window = n - maxLag;
    if (window < maxLag / 2 || window <= 0) return 0.0;

    // Difference function and its cumulative mean normalisation (YIN, steps 2 and 3).
    std::vector<double> d(maxLag + 1, 0.0);
    for (int tau = 1; tau <= maxLag; ++tau) {
        double sum = 0.0;
        for (int j = 0; j < window; ++j) {
            const double diff = static_cast<double>(x[j]) - x[j + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(maxLag + 1, 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau) {
        running += d[tau];
        cmnd[tau] = running > 0.0 ? d[tau] * tau / running : 1.0;
    }

    // First dip below the threshold, followed down to its minimum (step 4); else no pitch.
    int tau = -1;
    for (int t = minLag; t < maxLag; ++t) {
        if (cmnd[t] < threshold) {
            while (t + 1 < maxLag && cmnd[t + 1] < cmnd[t]) ++t;
            tau = t;
            break;
        }
    }
    if (tau < 0) return 0.0;

    // Parabolic interpolation of the raw difference around the minimum (step 5).
    double refined = tau;
    if (tau > 1 && tau < maxLag) {
        const double a = d[tau - 1], b = d[tau], c = d[tau + 1];
        const double denom = a - 2.0 * b + c;
        if (denom > 0.0) refined = tau + 0.5 * (a - c) / denom;
    }
    return sampleRate / refined;
}

} // namespace signals
} // namespace tolvane
