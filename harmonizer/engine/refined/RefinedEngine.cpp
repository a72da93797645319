#include "RefinedEngine.h"

#include "HarmonyShift.h"
#include "PitchShifter.h"
#include "TrackerReports.h"
#include "VoiceBank.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace refined {

namespace {

constexpr double kPi = 3.14159265358979323846;

// On a glide, marks are spaced by the period as it was this long ago (seconds): the mark placed now lies
// a little in the past. (The tracker's own report is a little later; 4 ms measured best on every voice.)
constexpr double kMarksBehind = 0.004;

// Downward, a source whose harmonics reach far up (a sawtooth: a mean square harmonic number of 9 and more,
// against 1-5 on voices) keeps its cycles' edges sharp only in windows shorter than two periods: grains of
// two periods overlap too little to sum flat there, and the sub-sample misplacement of each grain's edge
// shows as noise. Their half length shrinks by up to this share.
constexpr double kBrightShrink = 0.6;
constexpr double kDull = 6.0, kBright = 9.0;

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

const PitchShifter& bankPath(const VoiceBank& bank, int k) {
    return k < 8 ? (k & 1 ? bank.voices[static_cast<std::size_t>(1 + k / 2)].secondary
                          : bank.voices[static_cast<std::size_t>(1 + k / 2)].primary)
                 : bank.voices[0].secondary;
}

float bankFormant(const VoiceBank& bank, int k) {
    return k < 8 ? bank.voices[static_cast<std::size_t>(1 + k / 2)].formantRatio
                 : bank.voices[0].formantRatio;
}

float pathDelay(const std::array<Voice, 5>& voices, int k) {
    return k < 8 ? (k & 1 ? voices[static_cast<std::size_t>(1 + k / 2)].secondary.delay
                          : voices[static_cast<std::size_t>(1 + k / 2)].primary.delay)
                 : voices[0].secondary.delay;
}

} // namespace

void RefinedEngine::init(float sampleRate) {
    if (std::isfinite(sampleRate) && sampleRate > 0.0f) rate_ = sampleRate;
    tracker_.init(rate_);
    randomDelay_.init(rate_);
    // Room for the longest random delay (about 1800 samples), two periods at 60 Hz and the grain's lag.
    const int size = nextPowerOfTwo(static_cast<int>(2000.0 + 5.0 * rate_ / RefinedTracker::kMinHz));
    // Room for rates up to 192 kHz once, so that a later rate change allocates nothing.
    const double top = std::max(static_cast<double>(rate_), 192000.0);
    ring_.reserve(static_cast<std::size_t>(
        nextPowerOfTwo(static_cast<int>(2000.0 + 5.0 * top / RefinedTracker::kMinHz)) + 1));
    ring_.assign(static_cast<std::size_t>(size + 1), 0.0f);
    ringMask_ = size - 1;
    marks_.assign(kMarks, Mark());
    pausePeriod_ = std::max(16.0, std::floor(0.005 * rate_));
    fadeStep_ = static_cast<float>(1.0 / std::max(1.0, 0.005 * rate_));
    leak_ = static_cast<float>(1.0 / std::max(1.0, 0.01 * rate_));
    reset();
}

void RefinedEngine::reset() {
    tracker_.reset();
    randomDelay_.reset();
    for (auto& v : delays_) v.reset();
    for (auto& p : paths_) {
        for (auto& g : p.grains) g = Grain();
        p.scheduled = false;
        p.created = 0;
        p.period = 0.0;
        p.rate = 1.0;
    }
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    now_ = 0;
    markCount_ = 0;
    analysisPeriod_ = pausePeriod_;
    lastMark_ = -pausePeriod_;
    voiced_ = false;
    level_ = slope_ = previousInput_ = 0.0f;
    brightness_ = 0.0;
    fadeTarget_ = unvoiced_ == Unvoiced::pass ? 1.0f : 0.0f;
    fade_ = fadeTarget_;
}

std::size_t RefinedEngine::stateBytes() const {
    return sizeof(*this) + (tracker_.stateBytes() - sizeof(tracker_)) + sizeof(float) * ring_.capacity() +
           sizeof(Mark) * marks_.capacity();
}

void RefinedEngine::placeMarks() {
    // One measured period after the last: the same point of every cycle, as the note's first mark was
    // put on its largest peak. (Pulling marks towards each cycle's own peak was tried: the peaks of a
    // voice wander within a cycle, and the jitter cost more harmonicity than the centring gained.)
    const double period = analysisPeriod_;
    for (;;) {
        const double next = lastMark_ + period;
        if (next + 2.0 > static_cast<double>(now_)) break;
        Mark& m = marks_[static_cast<std::size_t>(markCount_ & (kMarks - 1))];
        m.time = next;
        m.period = period;
        ++markCount_;
        lastMark_ = next;
    }
}

void RefinedEngine::voiceOnset() {
    // The first mark of a note on the largest sample of its last known period.
    const double period = analysisPeriod_;
    const long long hi = now_ - 2;
    const long long lo = hi - static_cast<long long>(period) + 1;
    long long best = hi;
    float top = ring_[static_cast<std::size_t>(hi & ringMask_)];
    for (long long t = lo; t < hi; ++t) {
        const float v = ring_[static_cast<std::size_t>(t & ringMask_)];
        if (v > top) {
            top = v;
            best = t;
        }
    }
    // Marks of the pause past it give way (grains already playing keep their own positions).
    while (markCount_ > 0 && marks_[static_cast<std::size_t>((markCount_ - 1) & (kMarks - 1))].time >=
                                 static_cast<double>(best))
        --markCount_;
    Mark& m = marks_[static_cast<std::size_t>(markCount_ & (kMarks - 1))];
    m.time = static_cast<double>(best);
    m.period = period;
    ++markCount_;
    lastMark_ = static_cast<double>(best);
}

int RefinedEngine::findMark(double latest) const {
    // Newest first; marks come at least every 30 samples, so the walk stays short.
    const int oldest = std::max(0, markCount_ - kMarks);
    for (int k = markCount_ - 1; k >= oldest; --k) {
        const Mark& m = marks_[static_cast<std::size_t>(k & (kMarks - 1))];
        if (m.time <= latest) return k;
    }
    return -1;
}

float RefinedEngine::voiceShift(int voice) const {
    if (voice < 1 || voice > 4 || !voiced_) return 0.0f;
    const double out = paths_[static_cast<std::size_t>(2 * (voice - 1))].period;
    if (!(out > 0.0) || !(analysisPeriod_ > 0.0)) return 0.0f;
    return static_cast<float>(-12.0 * std::log2(out / analysisPeriod_));
}

void RefinedEngine::updatePitch(const VoiceBank& bank) {
    const bool voiced = tracker_.voiced();
    if (voiced) {
        analysisPeriod_ = tracker_.periodBehind(kMarksBehind);
        if (!voiced_) voiceOnset();
        const double b = static_cast<double>(slope_) / static_cast<double>(level_) * analysisPeriod_ *
                         analysisPeriod_ / (4.0 * kPi * kPi);
        brightness_ = std::isfinite(b) ? b : 0.0;
    } else {
        analysisPeriod_ = pausePeriod_;
    }
    voiced_ = voiced;
    fadeTarget_ = voiced || unvoiced_ == Unvoiced::pass ? 1.0f : 0.0f;

    if (!voiced) {
        for (int k = 0; k < kPaths; ++k) {
            paths_[static_cast<std::size_t>(k)].period = pausePeriod_;
            paths_[static_cast<std::size_t>(k)].rate = 1.0;
        }
        return;
    }
    // The bank's harmony rules, as its own pitch report applies them.
    const float period = static_cast<float>(analysisPeriod_);
    const float x = tracker_.note() - bank.tuneOffset;
    const int n = static_cast<int>(std::floor(x + 0.5f));
    const float r = x - static_cast<float>(n);
    const int deg = ((n - bank.baseKey) % 12 + 12) % 12;
    PitchShifter scratch;
    for (int v = 1; v < VoiceBank::kNumVoices; ++v) {
        const Voice& voice = bank.voices[static_cast<std::size_t>(v)];
        const float s = computeShift(scratch, &bank.scaleTables[static_cast<std::size_t>(v - 1)], deg,
                                     voice.detune, r, period, voice.quantizeFactor, x, voice.midiNote);
        paths_[static_cast<std::size_t>(2 * (v - 1))].period = scratch.outputPeriod;
        shiftPeriod(scratch, s - voice.detune, period);
        paths_[static_cast<std::size_t>(2 * (v - 1) + 1)].period = scratch.outputPeriod;
    }
    const Voice& dual = bank.voices[0];
    computeShift(scratch, nullptr, deg, dual.detune, r, period, dual.quantizeFactor, 0.0f, -1.0f);
    paths_[8].period = scratch.outputPeriod;
    for (int k = 0; k < kPaths; ++k) paths_[static_cast<std::size_t>(k)].rate = bankFormant(bank, k);
}

void RefinedEngine::runPath(int k, Path& path, float* out, int count) {
    const long long start = now_ - count;
    const double rate = path.rate > 0.5 && path.rate < 2.0 ? path.rate : 1.0;
    const double outputPeriod = path.period > 1.0 ? path.period : pausePeriod_;
    const double sourcePeriod = analysisPeriod_;
    // Half a window in source periods: one (windows of two source periods) from 0.625 times the source
    // period down. Towards an octave up each grain's neighbour comes from the same cycle, and the windows
    // shrink to one period (two target periods), where four overlapping grains would blur the cycles they
    // share. (Windows longer than two periods towards an octave down must not be: at twice the period,
    // grains from every other cycle line up on the source's own lattice and sum back to the unshifted
    // input.) Downward, a bright source's windows shrink.
    const double ratio = outputPeriod / sourcePeriod;
    double half = 1.0 - 0.5 * std::clamp((0.625 - ratio) / 0.125, 0.0, 1.0);
    if (ratio > 1.0)
        half *= 1.0 - kBrightShrink * std::clamp((brightness_ - kDull) / (kBright - kDull), 0.0, 1.0) *
                          std::clamp((ratio - 1.0) / 0.15, 0.0, 1.0);
    if (!path.scheduled) {
        path.nextCentre = static_cast<double>(start) + sourcePeriod / rate;
        path.scheduled = true;
    }
    // Grains whose window opens in this segment, each on the newest mark its delay lets it have.
    int change = 0;
    for (;;) {
        const double opens = path.nextCentre - half * sourcePeriod / rate;
        // The grain's first sample; one that falls in the next segment waits for it.
        const long long first = std::max(start, static_cast<long long>(std::ceil(opens)));
        if (first >= now_) break;
        const double centre = path.nextCentre;
        path.nextCentre += outputPeriod;
        while (change + 1 < delayChangeCount_ &&
               delayChanges_[static_cast<std::size_t>(change + 1)].at <= first - start)
            ++change;
        const double delay = delayChanges_[static_cast<std::size_t>(change)].delay[k];
        const int index = findMark(static_cast<double>(first) - delay - 2.0);
        if (index < 0) continue;
        const Mark& mark = marks_[static_cast<std::size_t>(index & (kMarks - 1))];
        const double du = rate / (half * mark.period);
        long long at = first;
        double u = (static_cast<double>(at) - centre) * du;
        // A mark of a longer period than the one the grain was timed by: its window opens later.
        if (u < -1.0) {
            const long long skip = static_cast<long long>(std::ceil((-1.0 - u) / du));
            at += skip;
            u += static_cast<double>(skip) * du;
        }
        if (u >= 1.0) continue;
        Grain g;
        g.u = static_cast<float>(u);
        g.du = static_cast<float>(du);
        g.left = static_cast<int>(std::ceil((1.0 - u) / du));
        // Whole rings added keep the position positive without moving it on the ring.
        const double source =
            mark.time + (static_cast<double>(at) - centre) * rate + 1024.0 * (ringMask_ + 1);
        g.position = static_cast<std::uint64_t>(source * 4294967296.0);
        g.step = static_cast<std::uint64_t>(rate * 4294967296.0 + 0.5);
        g.gain = static_cast<float>(std::sqrt(rate * outputPeriod / mark.period) / half);
        g.start = static_cast<int>(at - start); // may lie past this segment: it waits
        // Slots in turn, so that grains add up oldest first whatever the segments were (a grain eight
        // starts old has long ended).
        const unsigned slot = path.created++ % kGrains;
        path.grains[static_cast<std::size_t>(slot)] = g;
    }

    std::fill(out, out + count, 0.0f);
    const float* ring = ring_.data();
    const std::uint64_t mask = static_cast<std::uint64_t>(ringMask_);
    for (int j = 0; j < kGrains; ++j) {
        Grain& g = path.grains[(path.created + static_cast<unsigned>(j)) % kGrains];
        if (g.left <= 0) continue;
        const int from = g.start;
        const int to = from + g.left < count ? from + g.left : count;
        std::uint64_t position = g.position;
        const std::uint64_t step = g.step;
        float u = g.u;
        const float du = g.du, gain = g.gain;
        for (int i = from; i < to; ++i) {
            // 1 - smoothstep(|u|): a raised window whose halves sum to one at half overlap.
            const float t = std::fabs(u);
            const float w = 1.0f - t * t * (3.0f - 2.0f * t);
            const auto whole = static_cast<std::size_t>((position >> 32) & mask);
            const float f = static_cast<float>(static_cast<std::uint32_t>(position)) * 2.3283064e-10f;
            const float a = ring[whole];
            out[i] += gain * w * (a + f * (ring[whole + 1] - a));
            u += du;
            position += step;
        }
        if (to > from) g.left -= to - from;
        g.u = u;
        g.position = position;
        g.start = from > count ? from - count : 0;
    }
}

void RefinedEngine::process(const VoiceBank& bank, float trackerGain, int count, const float* input,
                            int inputStride, float* left, float* right, int outputStride) {
    if (!input || !left || !right || count <= 0 || ring_.empty()) return;
    const int size = ringMask_ + 1;
    for (int v = 0; v < 5; ++v)
        delays_[static_cast<std::size_t>(v)].randomDepth =
            bank.voices[static_cast<std::size_t>(v)].randomDepth;
    int done = 0;
    while (done < count) {
        const int n = std::min({count - done, static_cast<int>(kSegment), tracker_.samplesToHop()});
        // Input into the ring, the tracker's copy, and the random delay of every sample.
        DelayChange& initial = delayChanges_[0];
        initial.at = 0;
        for (int k = 0; k < kPaths; ++k) initial.delay[k] = pathDelay(delays_, k);
        delayChangeCount_ = 1;
        for (int i = 0; i < n; ++i) {
            float x = input[static_cast<std::ptrdiff_t>(done + i) * inputStride];
            // Denormals and NaN count as silence (NaN would stay in the tracker's filters for good);
            // input beyond 1e35 is held there, so that nine paths of overlapping grains cannot overflow
            // the mix, and the tracker sees at most 1e6, whose squares its sums hold.
            const float magnitude = std::fabs(x);
            if (magnitude < 1.1754944e-38f || std::isnan(x))
                x = 0.0f;
            else if (magnitude > 1.0e35f)
                x = std::copysign(1.0e35f, x);
            input_[static_cast<std::size_t>(i)] = x;
            float tracked = x * trackerGain;
            if (!(std::fabs(tracked) <= 1.0e6f))
                tracked = std::isnan(tracked) ? 0.0f : std::copysign(1.0e6f, tracked);
            tracked_[static_cast<std::size_t>(i)] = tracked;
            const int w = static_cast<int>((now_ + i) & ringMask_);
            ring_[static_cast<std::size_t>(w)] = x;
            if (w == 0) ring_[static_cast<std::size_t>(size)] = x;
            const bool rotates = randomDelay_.phase >= 1.0f;
            randomDelay_.update(delays_.data());
            if (rotates) {
                DelayChange& c = delayChanges_[static_cast<std::size_t>(delayChangeCount_++)];
                c.at = i;
                for (int k = 0; k < kPaths; ++k) c.delay[k] = pathDelay(delays_, k);
            }
        }
        {
            // On the tracker's copy, whose squares stay finite; the floor keeps both sums off denormals.
            float level = level_, slope = slope_, previous = previousInput_;
            const float leak = leak_;
            for (int i = 0; i < n; ++i) {
                const float t = tracked_[static_cast<std::size_t>(i)];
                const float d = t - previous;
                previous = t;
                level += leak * (t * t + 1.0e-20f - level);
                slope += leak * (d * d + 1.0e-20f - slope);
            }
            level_ = level;
            slope_ = slope;
            previousInput_ = previous;
        }
        tracker_.push(tracked_.data(), n);
        now_ += n;
        placeMarks();

        // The presence ramp of the harmony voices for this segment.
        float presence[kSegment];
        float f = fade_;
        for (int i = 0; i < n; ++i) {
            if (f < fadeTarget_)
                f = std::min(fadeTarget_, f + fadeStep_);
            else if (f > fadeTarget_)
                f = std::max(fadeTarget_, f - fadeStep_);
            presence[i] = f;
        }
        const bool silent = fade_ == 0.0f && f == 0.0f;
        fade_ = f;

        float mixLeft[kSegment] = {};
        float mixRight[kSegment] = {};
        float dualLeft[kSegment];
        float dualRight[kSegment];
        bool dualOn = false;
        for (int k = 0; k < kPaths; ++k) {
            Path& path = paths_[static_cast<std::size_t>(k)];
            const PitchShifter& controls = bankPath(bank, k);
            if (!controls.active || silent) {
                for (auto& g : path.grains) g.left = 0;
                path.scheduled = false;
                continue;
            }
            float* out = pathOut_.data();
            runPath(k, path, out, n);
            const float gl = controls.gainLeft, gr = controls.gainRight;
            if (k < 8) {
                for (int i = 0; i < n; ++i) {
                    const float y = out[i] * presence[i];
                    mixLeft[i] += y * gl;
                    mixRight[i] += y * gr;
                }
            } else {
                dualOn = true;
                for (int i = 0; i < n; ++i) {
                    const float y = out[i] * presence[i];
                    dualLeft[i] = y * gl;
                    dualRight[i] = y * gr;
                }
            }
        }
        const PitchShifter& direct = bank.voices[0].primary;
        for (int i = 0; i < n; ++i) {
            float l = mixLeft[i] + input_[static_cast<std::size_t>(i)] * direct.gainLeft;
            float r = mixRight[i] + input_[static_cast<std::size_t>(i)] * direct.gainRight;
            if (dualOn) {
                l += dualLeft[i];
                r += dualRight[i];
            }
            const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(done + i) * outputStride;
            left[j] = l;
            right[j] = r;
        }

        if (tracker_.samplesToHop() == 0) {
            tracker_.evaluate();
            updatePitch(bank);
            if (reports_) {
                float shift[4];
                for (int v = 1; v <= 4; ++v) shift[v - 1] = voiceShift(v);
                reports_->add(done + n - 1, tracker_.note(), !tracker_.voiced(), shift);
            }
        }
        done += n;
    }
}

} // namespace refined
} // namespace tolvane
