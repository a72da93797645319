// The refined engine: the difference-function tracker and pitch-synchronous overlap-add on windows of two
// source periods, for every shifted path of the bank. It takes the bank's parsed controls (gains, scales,
// detune, quantise, MIDI notes, formant, random depth) read-only and keeps every other state of its own,
// all allocated by init().
#pragma once

#include "RefinedTracker.h"

#include "RandomDelay.h"
#include "Voice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

class TrackerReports;
class VoiceBank;

namespace refined {

// What the harmony voices do while the input has no pitch.
enum class Unvoiced { fade, pass };

class RefinedEngine {
public:
    static constexpr int kPaths = 9; // h1, h1 double, ..., h4 double, dual
    // per path; windows of at most 2 P at spacing P' / rate overlap at most ~6
    static constexpr int kGrains = 8;

    void init(float sampleRate);
    void setRate(float sampleRate) { init(sampleRate); }
    void reset();
    void setUnvoiced(Unvoiced mode) { unvoiced_ = mode; }
    Unvoiced unvoiced() const { return unvoiced_; }

    // As CorinEngine::process, with the controls of bank and the tracker's input gain.
    void process(const VoiceBank& bank, float trackerGain, int count, const float* input, int inputStride,
                 float* left, float* right, int outputStride);

    const RefinedTracker& tracker() const { return tracker_; }
    // While attached, each look at the tracker is listed (sample within the call, the pitches it gave).
    void setReports(TrackerReports* reports) { reports_ = reports; }
    // Semitones harmony voice `voice` (1..4) sounds from the tracked pitch; 0 while it has none.
    float voiceShift(int voice) const;
    // Output period the path was last given (samples), 0 before any.
    double pathPeriod(int path) const { return paths_[static_cast<std::size_t>(path)].period; }
    std::size_t stateBytes() const; // everything it holds, buffers as allocated

private:
    static constexpr int kSegment = 128; // most samples run between two looks at the tracker
    static constexpr int kMarks = 1024;

    struct Grain {
        std::uint64_t position = 0; // source position of the next read, 32.32 fixed point (ring-masked)
        std::uint64_t step = 0;     // read rate, 32.32
        float u = 1.0f;             // window coordinate, -1 .. 1
        float du = 0.0f;
        float gain = 0.0f;
        int left = 0;  // samples still to play
        int start = 0; // first sample of the segment it plays in
    };
    struct Path {
        std::array<Grain, kGrains> grains;
        double nextCentre = 0.0; // absolute time of the next grain's centre
        bool scheduled = false;
        unsigned created = 0; // grains started since reset (their slot is created % kGrains)
        double period = 0.0;  // output period
        double rate = 1.0;    // grain read rate (the formant ratio)
    };
    struct Mark {
        double time = 0.0;   // absolute sample time
        double period = 0.0; // source period there
    };

    void placeMarks();
    void voiceOnset();
    void updatePitch(const VoiceBank& bank);
    int findMark(double latest) const;
    void runPath(int k, Path& path, float* out, int count);

    float rate_ = 44100.0f;
    Unvoiced unvoiced_ = Unvoiced::fade;
    RefinedTracker tracker_;
    TrackerReports* reports_ = nullptr;
    RandomDelay randomDelay_;
    std::array<Voice, 5> delays_; // the random delay's targets; only the delay fields are used
    std::array<Path, kPaths> paths_;

    std::vector<float> ring_; // input, with guard entries past the end mirroring the start
    int ringMask_ = 0;
    long long now_ = 0;       // absolute time of the next input sample
    std::vector<Mark> marks_; // ring of analysis marks
    int markCount_ = 0;       // marks written since reset
    double lastMark_ = 0.0;
    double analysisPeriod_ = 0.0;
    double pausePeriod_ = 220.0; // grain spacing while the input has no pitch
    bool voiced_ = false;
    // Mean squares of the input and of its slope (10 ms leaks), and their ratio scaled by the period:
    // the energy-weighted mean square harmonic number of the source.
    float level_ = 0.0f, slope_ = 0.0f, previousInput_ = 0.0f, leak_ = 0.0f;
    double brightness_ = 0.0;
    float fade_ = 0.0f;     // presence of the harmony voices, 0..1
    float fadeStep_ = 0.0f; // per sample
    float fadeTarget_ = 0.0f;

    // Segment scratch: delays at each sample where they changed, one path's output.
    std::array<float, kSegment> pathOut_{};
    std::array<float, kSegment> input_{};
    std::array<float, kSegment> tracked_{};
    struct DelayChange {
        int at = 0;
        float delay[kPaths] = {};
    };
    std::array<DelayChange, kSegment + 1> delayChanges_{};
    int delayChangeCount_ = 0;
};

} // namespace refined
} // namespace tolvane
