// Synthetic sung voice with exactly known pitch, and an independent pitch estimator, for tests,
// benchmarks and the demo.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvane {
namespace signals {

struct NoteSegment {
    int onset = 0;       // first sample of the note, where its glide (if any) begins
    int steady = 0;      // first sample at the note's own pitch, after the glide
    int end = 0;         // one past its last voiced sample
    double midiNote = 0; // target note (69 = A 440 Hz)
};

struct SyntheticVoiceOptions {
    double sampleRate = 44100.0;
    std::uint32_t seed = 1;
    int noteCount = 7;
    double noteSeconds = 0.55;  // mean note length, glide included
    double vibratoCents = 30.0; // peak deviation
    double level = 0.5;         // peak amplitude of the voiced signal
    double breathLevel = 0.003; // noise under the voice

    // A melody in another key than C major. With every field at its default the melody is the C-major
    // walk above, sample for sample.
    int tonic = 0;             // pitch class of the key's tonic, 0 = C .. 11 = B
    bool minor = false;        // natural minor, the seventh raised when it leads up to the tonic
    bool tonal = false;        // starts and ends on the tonic and dwells on the tonic chord's notes
    double passingNotes = 0.0; // chance that a step of a whole tone passes through the semitone between
};

// A melody of C-major notes (or of the key the options give) between about 110 and 450 Hz with glides
// between neighbouring notes, one breath pause, vibrato of about +-30 cents at 5-6 Hz, a glottal-like
// harmonic source shaped by vowel formants. Deterministic for a seed.
class SyntheticVoice {
public:
    explicit SyntheticVoice(const SyntheticVoiceOptions& options = SyntheticVoiceOptions());

    const std::vector<float>& samples() const { return samples_; }
    // Instantaneous fundamental in Hz per sample; 0 where the voice is silent.
    const std::vector<double>& f0() const { return f0_; }
    const std::vector<NoteSegment>& notes() const { return notes_; }
    double sampleRate() const { return rate_; }

private:
    double rate_;
    std::vector<float> samples_;
    std::vector<double> f0_;
    std::vector<NoteSegment> notes_;
};

// YIN estimate of the fundamental of x[0..n) in Hz, searched between minHz and maxHz; 0 when the window
// is not periodic enough (cumulative mean normalised difference above threshold).
double estimatePitchHz(const float* x, int n, double sampleRate, double minHz = 70.0, double maxHz = 1000.0,
                       double threshold = 0.15);

// Root mean square of the samples; 0 for none.
double rms(const std::vector<float>& x);

double hzToMidi(double hz);
double centsBetween(double hzA, double hzB);
double midiToHz(double note);

} // namespace signals
} // namespace tolvane
