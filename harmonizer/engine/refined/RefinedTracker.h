// Time-domain pitch tracker of the difference-function family for the refined engine: a normalised
// difference function on a decimated copy of the input, refined on the full-rate signal, with guards
// against octave errors and a voicing decision. Reports every hop; no look-ahead beyond its window.
#pragma once

#include <cstddef>
#include <vector>

namespace tolvane {
namespace refined {

class RefinedTracker {
public:
    static constexpr double kMinHz = 60.0;
    static constexpr double kMaxHz = 1500.0;

    // Allocates every buffer for the rate; an unusable rate keeps the previous one (44.1 kHz at first).
    void init(float sampleRate);
    void reset();

    // Samples until the next report; push() that many (or fewer) samples, then evaluate() when it is 0.
    int samplesToHop() const { return hopLeft_; }
    void push(const float* x, int count);
    void evaluate();

    bool voiced() const { return voiced_; }
    double period() const { return period_; } // samples at the full rate; last voiced value when unvoiced
    // The period as it was `seconds` ago on a glide (at most as long ago as the measurement itself).
    double periodBehind(double seconds) const;
    float note() const { return note_; }       // 69 = A 440 Hz
    float clarity() const { return clarity_; } // 1 - normalised difference at the chosen lag
    int hop() const { return hop_; }
    float sampleRate() const { return rate_; }
    // The low-passed full-rate signal, newest sample at index 0 counting back; valid back to maxLag().
    float filtered(int back) const { return lp_[(lpPos_ - 1 - back) & lpMask_]; }
    int maxLag() const { return maxLagFull_; }
    std::size_t stateBytes() const; // everything it holds, buffers as allocated

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    double fullDifference(int lag, int window) const;
    int localMinimum(int lo, int hi) const;
    float dipDepth(int lag) const; // the normalised difference at the bottom of the dip at lag

    float rate_ = 44100.0f;
    int decimation_ = 4;
    int hop_ = 128;
    int hopLeft_ = 128;
    int phase_ = 0;                 // full-rate samples since the last decimated one
    int minLag_ = 7, maxLag_ = 185; // decimated lags searched
    int maxLagFull_ = 740;
    float leak_ = 0.99f;
    Biquad lowA_, lowB_;

    // Leaky products of the decimated signal: energy and lagged products, lags 0..maxLag_ + 1.
    std::vector<float> products_;
    std::vector<float> energyHistory_; // ring of the leaky energy, for the lagged window's energy
    int energyPos_ = 0;
    std::vector<float> history_; // decimated samples, written backwards: newest at historyPos_
    int historyPos_ = 0;
    int historyShift_ = 0;
    std::vector<float> cmnd_;

    std::vector<float> lp_; // full-rate low-passed ring
    int lpPos_ = 0;
    int lpMask_ = 0;
    long long lpCount_ = 0;

    bool voiced_ = false;
    double period_ = 0.0;
    double measured_ = 0.0; // the period as measured, the mean over the compared spans
    double behind_ = 0.0;   // samples the measurement lies behind the newest input
    double glide_ = 0.0;    // its change per sample over the last hops, 0 unless they moved smoothly
    float note_ = 0.0f;
    float clarity_ = 0.0f;
    int pendingJump_ = 0;
    // The last full-rate measurements (before their lag is made up), newest at rawPos_, and how many
    // hops in a row moved smoothly (no new note, no octave jump).
    static constexpr int kTrend = 6; // hops over which a glide's speed is taken
    double raw_[kTrend + 1] = {};
    int rawPos_ = 0;
    int trendRun_ = 0;
    int voicedRun_ = 0;
    int unvoicedRun_ = 0;
};

} // namespace refined
} // namespace tolvane
