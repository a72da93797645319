#include "RefinedTracker.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tolvane {
namespace refined {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kThreshold = 0.15f;  // first dip below this is the period (smallest lag wins)
constexpr float kEnterVoiced = 0.3f; // normalised difference at the chosen lag to start a note
constexpr float kStayVoiced = 0.4f;  // and to keep one
constexpr int kLeaveHops = 2;        // hops above kStayVoiced before the voice counts as gone
constexpr int kSettleHops = 8;       // hops after a note starts while the measurement keeps its half period
constexpr int kJumpHops = 6;         // hops an octave jump must persist before it is believed
constexpr double kTrendBehind = 0.0033; // seconds a glide's report is left behind
constexpr float kSilence = 1.0e-7f;     // mean square of the filtered input below which nothing is voiced

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Parabola through three equally spaced values: offset of its extremum from the middle, within +-1.
double parabolicOffset(double a, double b, double c) {
    const double denominator = a - 2.0 * b + c;
    if (!(denominator > 0.0)) return 0.0;
    const double offset = 0.5 * (a - c) / denominator;
    return offset < -1.0 ? -1.0 : (offset > 1.0 ? 1.0 : offset);
}

} // namespace

void RefinedTracker::init(float sampleRate) {
    if (std::isfinite(sampleRate) && sampleRate > 0.0f) rate_ = sampleRate;
    const double rate = rate_;
    decimation_ = std::max(1, static_cast<int>(std::lround(rate / 11025.0)));
    const double decimated = rate / decimation_;
    const int hopDecimated = std::max(1, static_cast<int>(std::lround(decimated * 0.00145)));
    hop_ = hopDecimated * decimation_;
    minLag_ = std::max(2, static_cast<int>(std::floor(decimated / kMaxHz)));
    maxLag_ = static_cast<int>(std::ceil(decimated / kMinHz)) + 1;
    maxLagFull_ = static_cast<int>(std::ceil(rate / kMinHz)) + 2;
    leak_ = static_cast<float>(std::exp(-1.0 / (0.007 * decimated)));

    // Fourth-order Butterworth low-pass below the decimated Nyquist (and below 3 kHz, where the
    // fundamental and the first harmonics of a sung voice live).
    const double cutoff = std::min(3000.0, 0.35 * decimated);
    const double qs[2] = {0.54119610, 1.30656296};
    Biquad* sections[2] = {&lowA_, &lowB_};
    for (int k = 0; k < 2; ++k) {
        const double w = 2.0 * kPi * cutoff / rate;
        const double alpha = std::sin(w) / (2.0 * qs[k]);
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad& s = *sections[k];
        s.b0 = (1.0 - cw) * 0.5 / a0;
        s.b1 = (1.0 - cw) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * cw / a0;
        s.a2 = (1.0 - alpha) / a0;
    }

    // Room for rates up to 192 kHz once, so that a later rate change allocates nothing.
    const double top = std::max(rate, 192000.0);
    const int topLag =
        static_cast<int>(std::ceil(16600.0 / kMinHz)) + 2; // decimated rates stay below 16.6 kHz
    const int topLagFull = static_cast<int>(std::ceil(top / kMinHz)) + 2;
    products_.reserve(static_cast<std::size_t>(topLag + 2));
    energyHistory_.reserve(static_cast<std::size_t>(nextPowerOfTwo(topLag + 4)));
    history_.reserve(static_cast<std::size_t>(1024 + topLag + 2));
    cmnd_.reserve(static_cast<std::size_t>(topLag + 2));
    lp_.reserve(static_cast<std::size_t>(2 * nextPowerOfTwo(2 * topLagFull + 16)));
    products_.assign(static_cast<std::size_t>(maxLag_ + 2), 0.0f);
    energyHistory_.assign(static_cast<std::size_t>(nextPowerOfTwo(maxLag_ + 4)), 0.0f);
    historyShift_ = 1024;
    history_.assign(static_cast<std::size_t>(historyShift_ + maxLag_ + 2), 0.0f);
    cmnd_.assign(static_cast<std::size_t>(maxLag_ + 2), 1.0f);
    const int size = nextPowerOfTwo(2 * maxLagFull_ + 16);
    lp_.assign(static_cast<std::size_t>(2 * size), 0.0f);
    lpMask_ = size - 1;
    reset();
}

void RefinedTracker::reset() {
    lowA_.z1 = lowA_.z2 = lowB_.z1 = lowB_.z2 = 0.0;
    std::fill(products_.begin(), products_.end(), 0.0f);
    std::fill(energyHistory_.begin(), energyHistory_.end(), 0.0f);
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(lp_.begin(), lp_.end(), 0.0f);
    energyPos_ = 0;
    historyPos_ = historyShift_;
    lpPos_ = 0;
    lpCount_ = 0;
    phase_ = 0;
    hopLeft_ = hop_;
    voiced_ = false;
    period_ = 0.0;
    measured_ = behind_ = glide_ = 0.0;
    note_ = 0.0f;
    clarity_ = 0.0f;
    pendingJump_ = 0;
    voicedRun_ = 0;
    unvoicedRun_ = 0;
    std::fill(std::begin(raw_), std::end(raw_), 0.0);
    rawPos_ = 0;
    trendRun_ = 0;
}

std::size_t RefinedTracker::stateBytes() const {
    return sizeof(*this) + sizeof(float) * (products_.capacity() + energyHistory_.capacity() +
                                            history_.capacity() + cmnd_.capacity() + lp_.capacity());
}

void RefinedTracker::push(const float* x, int count) {
    const int size = lpMask_ + 1;
    const int lags = maxLag_ + 1;
    const int energyMask = static_cast<int>(energyHistory_.size()) - 1;
    float* products = products_.data();
    for (int i = 0; i < count; ++i) {
        const double y = lowB_.run(lowA_.run(static_cast<double>(x[i])));
        const float v = static_cast<float>(y);
        const int w = lpPos_;
        lp_[static_cast<std::size_t>(w)] = v;
        lp_[static_cast<std::size_t>(w + size)] = v;
        lpPos_ = (w + 1) & lpMask_;
        ++lpCount_;
        if (++phase_ < decimation_) continue;
        phase_ = 0;
        // One decimated sample: the leaky energy and every lagged product, newest first.
        if (historyPos_ == 0) {
            std::copy(history_.begin(), history_.begin() + lags + 1, history_.begin() + historyShift_);
            historyPos_ = historyShift_;
        }
        const float* past = history_.data() + historyPos_ - 1; // past[tau] is the sample tau ago
        const float leak = leak_;
        products[0] = leak * products[0] + v * v;
        for (int tau = 1; tau <= lags; ++tau) products[tau] = leak * products[tau] + v * past[tau];
        history_[static_cast<std::size_t>(--historyPos_)] = v;
        energyHistory_[static_cast<std::size_t>(energyPos_)] = products[0];
        energyPos_ = (energyPos_ + 1) & energyMask;
    }
    hopLeft_ -= count;
}

double RefinedTracker::periodBehind(double seconds) const {
    const double ahead = behind_ - seconds * rate_;
    if (!(ahead > 0.0)) return measured_;
    return measured_ + std::clamp(glide_ * ahead, -0.06 * measured_, 0.06 * measured_);
}

double RefinedTracker::fullDifference(int lag, int window) const {
    const int size = lpMask_ + 1;
    const float* newest = lp_.data() + ((lpPos_ - 1) & lpMask_) + size;
    const float* a = newest - (window - 1);
    const float* b = a - lag;
    // The difference after the older span is scaled to the newer one's level: a note that swells or
    // fades does not pull the minimum towards longer or shorter lags.
    float aa0 = 0.0f, aa1 = 0.0f, bb0 = 0.0f, bb1 = 0.0f, ab0 = 0.0f, ab1 = 0.0f;
    int j = 0;
    for (; j + 2 <= window; j += 2) {
        aa0 += a[j] * a[j];
        aa1 += a[j + 1] * a[j + 1];
        bb0 += b[j] * b[j];
        bb1 += b[j + 1] * b[j + 1];
        ab0 += a[j] * b[j];
        ab1 += a[j + 1] * b[j + 1];
    }
    for (; j < window; ++j) {
        aa0 += a[j] * a[j];
        bb0 += b[j] * b[j];
        ab0 += a[j] * b[j];
    }
    const double aa = static_cast<double>(aa0 + aa1), bb = static_cast<double>(bb0 + bb1);
    const double ab = static_cast<double>(ab0 + ab1);
    if (!(aa > 0.0 && bb > 0.0)) return aa + bb;
    return 0.5 * (aa + bb) * (1.0 - ab * std::fabs(ab) / (aa * bb));
}

float RefinedTracker::dipDepth(int lag) const {
    if (lag <= minLag_ || lag >= maxLag_) return cmnd_[static_cast<std::size_t>(lag)];
    const double a = cmnd_[static_cast<std::size_t>(lag - 1)], b = cmnd_[static_cast<std::size_t>(lag)],
                 c = cmnd_[static_cast<std::size_t>(lag + 1)];
    const double d = a - 2.0 * b + c;
    const double value = d > 0.0 ? b - (a - c) * (a - c) / (8.0 * d) : b;
    return static_cast<float>(value < 0.0 ? 0.0 : value);
}

int RefinedTracker::localMinimum(int lo, int hi) const {
    lo = std::max(lo, minLag_);
    hi = std::min(hi, maxLag_);
    int best = lo;
    for (int t = lo + 1; t <= hi; ++t)
        if (cmnd_[static_cast<std::size_t>(t)] < cmnd_[static_cast<std::size_t>(best)]) best = t;
    return best;
}

void RefinedTracker::evaluate() {
    hopLeft_ = hop_;
    const int energyMask = static_cast<int>(energyHistory_.size()) - 1;
    const float energy = products_[0];
    const bool loud = energy * (1.0f - leak_) > kSilence && lpCount_ > 2 * maxLagFull_;

    // Cumulative mean normalised difference of the lags 1..maxLag + 1.
    float running = 0.0f;
    cmnd_[0] = 1.0f;
    for (int tau = 1; tau <= maxLag_ + 1; ++tau) {
        const float lagged = energyHistory_[static_cast<std::size_t>((energyPos_ - 1 - tau) & energyMask)];
        float d = energy + lagged - 2.0f * products_[static_cast<std::size_t>(tau)];
        if (d < 0.0f) d = 0.0f;
        running += d;
        cmnd_[static_cast<std::size_t>(tau)] = running > 0.0f ? d * static_cast<float>(tau) / running : 1.0f;
    }

    // The first dip below the threshold, down to its minimum; else the deepest.
    int pick = -1;
    for (int t = minLag_; t <= maxLag_; ++t) {
        if (cmnd_[static_cast<std::size_t>(t)] < kThreshold) {
            while (t + 1 <= maxLag_ &&
                   cmnd_[static_cast<std::size_t>(t + 1)] < cmnd_[static_cast<std::size_t>(t)])
                ++t;
            pick = t;
            break;
        }
    }
    if (pick < 0) pick = localMinimum(minLag_, maxLag_);
    // A lag whose double is far more alike is the second harmonic's, not the fundamental's.
    // Taken between the lags, as a high note's narrow dip falls between two decimated samples.
    if (2 * pick < maxLag_) {
        const int twice = localMinimum(2 * pick - 2, 2 * pick + 2);
        const float c = dipDepth(pick);
        if (c > 0.2f && dipDepth(twice) < 0.5f * c) pick = twice;
    }

    // Octave jumps against the note held are believed only when they last.
    if (voiced_ && period_ > 0.0) {
        const double held = period_ / decimation_;
        const double ratio = pick / held;
        const bool octave = (ratio > 1.8 && ratio < 2.2) || (ratio > 0.45 && ratio < 0.556);
        if (octave) {
            const int near = localMinimum(static_cast<int>(std::floor(held * 0.94)),
                                          static_cast<int>(std::ceil(held * 1.06)));
            if (cmnd_[static_cast<std::size_t>(near)] < kStayVoiced && ++pendingJump_ < kJumpHops)
                pick = near;
            else
                pendingJump_ = 0;
        } else {
            pendingJump_ = 0;
        }
    }

    const float c = cmnd_[static_cast<std::size_t>(pick)];
    const bool periodic = c < (voiced_ ? kStayVoiced : kEnterVoiced);
    if (!loud || !periodic) {
        voicedRun_ = 0;
        if (voiced_ && (!loud || ++unvoicedRun_ >= kLeaveHops)) {
            voiced_ = false;
            pendingJump_ = 0;
        }
        clarity_ = 1.0f - c;
        return;
    }
    unvoicedRun_ = 0;
    ++voicedRun_;

    // Coarse lag to the full rate, then the minimum of the full-rate difference and its parabola.
    const double coarse = pick + parabolicOffset(cmnd_[static_cast<std::size_t>(pick - 1)],
                                                 cmnd_[static_cast<std::size_t>(pick)],
                                                 cmnd_[static_cast<std::size_t>(pick + 1)]);
    const int minFull = std::max(2, static_cast<int>(std::floor(rate_ / kMaxHz)) - 1);
    const int centre =
        std::clamp(static_cast<int>(std::lround(coarse * decimation_)), minFull + 1, maxLagFull_ - 1);
    // Half a period of comparisons: the shortest span (1.5 periods) that still holds a whole cycle. Once a
    // note has settled, low notes compare a quarter period (at least 128 samples): a glide there is
    // followed with less delay.
    const int window = voicedRun_ <= kSettleHops ? std::max(32, centre / 2)
                                                 : std::max({32, std::min(centre / 2, 128), centre / 4});
    int best = centre;
    double bestValue = fullDifference(centre, window);
    double left = fullDifference(centre - 1, window);
    double right = fullDifference(centre + 1, window);
    // Walk downhill, at most a decimation step and a half or 5 % either way (a fast glide at a low note
    // leaves the decimated estimate behind by more than a step).
    const int reach = std::max(decimation_ + decimation_ / 2 + 1, centre / 20);
    for (int steps = 0; steps < reach; ++steps) {
        if (left < bestValue && best - 1 > minFull) {
            right = bestValue;
            bestValue = left;
            --best;
            left = fullDifference(best - 1, window);
        } else if (right < bestValue && best + 1 < maxLagFull_) {
            left = bestValue;
            bestValue = right;
            ++best;
            right = fullDifference(best + 1, window);
        } else {
            break;
        }
    }
    const double measured = best + parabolicOffset(left, bestValue, right);
    // The measurement is the mean period between the compared spans, (lag + window) / 2 samples ago: on a
    // low note's glide that is long ago. The glide's speed over the last hops makes up all of it but
    // kTrendBehind seconds (reports that are a little late read best against the frames they end).
    const double previous = raw_[rawPos_];
    rawPos_ = (rawPos_ + 1) % (kTrend + 1);
    raw_[rawPos_] = measured;
    trendRun_ = voicedRun_ > 1 && std::fabs(measured - previous) < 0.1 * measured ? trendRun_ + 1 : 0;
    measured_ = measured;
    behind_ = 0.5 * (best + window);
    glide_ = trendRun_ >= kTrend ? (measured - raw_[(rawPos_ + 1) % (kTrend + 1)]) / (kTrend * hop_) : 0.0;
    period_ = periodBehind(kTrendBehind);
    voiced_ = true;
    clarity_ = 1.0f - c;
    note_ = static_cast<float>(69.0 + 12.0 * std::log2(static_cast<double>(rate_) / (period_ * 440.0)));
}

} // namespace refined
} // namespace tolvane
