// The measuring harness of the two engines: signals with a known pitch, the engine run on them one voice
// at a time, and the measures, with fixed definitions so that both engines are judged alike.
//  - A voiced frame is a 10 ms frame whose known pitch is defined on every one of its samples; its
//    known pitch is the one at its centre, the tracker's estimate the one it reports at the frame's end.
//  - Share within 50 / 20 cents: of the voiced frames (a frame the tracker calls unvoiced is a miss).
//  - Octave error: a voiced frame whose estimate lies within 150 cents of a whole number of octaves
//    (not zero) from the known pitch, as a share of the voiced frames.
//  - Lock time: from a note's onset (the start of its glide, or of the note after silence) to the
//    first sample from which the estimate stays within 50 cents of the known pitch for 20 ms; the
//    median over the notes.
//  - Placement error: the harmony voice alone, its pitch per voiced frame estimated by an independent
//    offline estimator over 2048 samples, against the known pitch moved by the interval; the median of
//    the absolute error in cents.
//  - HNR: Praat's "To Harmonicity (cc)" at 0.01 s, 75 Hz, silence threshold 0.1, 1 period per window,
//    the mean over the file (run by praat itself, on the input and on each shifted voice alone).
//  - New click: a sample-to-sample jump in a voice's output larger than 4x the 99.9th percentile of
//    the input's own jumps; jumps less than 1 ms apart count once.
//  - Breath level: the RMS of a voice's output over an unvoiced stretch of the input against its RMS
//    over the sung note before it, in dB.
#pragma once

#include <string>
#include <vector>

namespace tolvane {

class CorinEngine;

namespace harness {

constexpr double kRate = 44100.0;
constexpr int kFrame = 441; // 10 ms

struct Note {
    int onset = 0;  // first sample of the note, where its glide (if any) begins
    int steady = 0; // first sample at the note's own pitch
    int end = 0;
};

struct Signal {
    std::string name;
    std::vector<float> samples;
    std::vector<double> f0; // Hz per sample, 0 where undefined
    std::vector<Note> notes;
    int breathStart = -1, breathEnd = -1; // an unvoiced stretch, if the signal has one
};

// A sung phrase along notes (MIDI numbers, durations in seconds), glides between neighbours of at
// least glideSeconds and glidePerSemitone for each semitone, vibrato of vibratoCents at 5.5 Hz; a
// vowel-shaped voice or a sawtooth.
struct Phrase {
    std::vector<double> notes;
    std::vector<double> seconds;
    double glideSeconds = 0.04;
    double glidePerSemitone = 0.015; // a singer's fastest slides, about 70 semitones a second
    double vibratoCents = 40.0;
    bool sawtooth = false;
    double level = 0.4;
    double noise = 0.002;
    // A breath (band-limited noise at breathDb below the note) after this note, -1 for none.
    int breathAfter = -1;
    double breathSeconds = 0.35;
    double breathDb = -12.0;
};
Signal renderPhrase(const std::string& name, const Phrase& phrase);

// The harness's signals: the synthetic voices, high and low phrases, sawtooths and a breath; with
// withSpeech, a voice of espeak-ng resynthesised by praat along a sung contour (skipped with a note on
// stderr where either program is missing).
std::vector<Signal> harnessSignals(bool withSpeech);

enum class Mode { classic, refined };
// Every voice and double on, with random delay, formant and quantise set, a scale on harmony 1: the
// load the benchmarks and the engine's tests run.
void setEveryPath(CorinEngine& engine);
const char* modeName(Mode mode);

struct Run {
    std::vector<float> output;   // the voice alone (left channel)
    std::vector<double> trackHz; // the tracker's estimate at the end of each frame, 0 unvoiced
};
// The engine at 44.1 kHz on the signal, harmony 1 alone at a fixed interval (quantise 0, no random
// delay, formant neutral), run in calls of 21 samples; unvoicedPass picks "Pass" in the refined mode.
Run runEngine(const Signal& signal, Mode mode, int semitones, bool unvoicedPass = false, int block = 21);

struct Tracking {
    int voicedFrames = 0;
    double within50 = 0.0, within20 = 0.0, octaveErrors = 0.0;
    double lockMs = 0.0;        // median
    double highNoteCents = 0.0; // worst median error of the notes at or above C6 (0 when none)
};
Tracking measureTracking(const Signal& signal, const Run& run);
// The voiced frames as measureTracking counts them: each one's index, known pitch and the run's estimate
// (0 where the tracker called it unvoiced).
struct Frame {
    int index = 0;
    double known = 0.0, estimate = 0.0;
};
std::vector<Frame> voicedFrames(const Signal& signal, const Run& run);
double placementCents(const Signal& signal, const Run& run, int semitones);
int newClicks(const std::vector<float>& input, const std::vector<float>& output);
double breathDb(const Signal& signal, const std::vector<float>& output);

// Praat's mean harmonicity of each file, NaN for any it could not measure; empty without praat.
std::vector<double> praatHarmonicity(const std::vector<std::string>& wavFiles);
bool writeWav(const std::string& path, const std::vector<float>& samples, double rate = kRate);
std::string temporaryDirectory();

} // namespace harness
} // namespace tolvane
