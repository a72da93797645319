// An hour-long session, faster than real time: a synthetic sung voice with a small DC offset on the input,
// every parameter automated slowly at random in between, and the same reference setting in the first and
// the last minute. At the end the harmony must be tracked and placed as well as at the start, the output
// finite throughout, and nothing allocated after the first block.
// TOLVANE_SOAK_SECONDS shortens the session for a quick local run.
#include "AllocationCounter.h"
#include "CorinEngine.h"
#include "EffectRig.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tolvane::hardening {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr float kDcOffset = 0.02f;
constexpr int kWindowSeconds = 60;

// Eight phrases of the synthetic singer, looped: known pitch at every sample.
struct Phrases {
    std::vector<float> samples;
    std::vector<double> f0;
    std::vector<unsigned char> steady; // 60 ms into the steady part of a note, where the pitch is settled

    Phrases() {
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            signals::SyntheticVoiceOptions o;
            o.seed = seed;
            const signals::SyntheticVoice v(o);
            const std::size_t base = samples.size();
            samples.insert(samples.end(), v.samples().begin(), v.samples().end());
            f0.insert(f0.end(), v.f0().begin(), v.f0().end());
            steady.resize(samples.size(), 0);
            for (const signals::NoteSegment& n : v.notes()) {
                for (int i = n.steady + kRate * 6 / 100; i < n.end; ++i) {
                    steady[base + static_cast<std::size_t>(i)] = 1;
                }
            }
        }
    }
};

struct WindowScore {
    int trackedHits = 0, trackedTotal = 0;
    int placedHits = 0, placedTotal = 0;
    double tracked() const { return trackedTotal ? static_cast<double>(trackedHits) / trackedTotal : 0.0; }
    double placed() const { return placedTotal ? static_cast<double>(placedHits) / placedTotal : 0.0; }
};

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    double uniform() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }

private:
    std::uint32_t state;
};

// The reference setting of both windows, applied as a host would: select program 1, then set parameters.
void applyReference(EffectRig& rig) {
    rig.effect().dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
    rig.octaveVoiceOnly();
    rig.setPlain(kParamLink, 0);
}

TEST(Soak, AnHourOfAutomatedSessionKeepsTrackingPlacementAndMemory) {
    long long seconds = 3600;
    if (const char* s = std::getenv("TOLVANE_SOAK_SECONDS")) {
        seconds = std::max(3LL * kWindowSeconds, std::atoll(s));
    }
    const Phrases phrases;
    const std::size_t loop = phrases.samples.size();
    const long long total = seconds * kRate;
    const long long windowLength = static_cast<long long>(kWindowSeconds) * kRate;
    const long long lastWindow = (total - windowLength) / kBlock * kBlock; // starts on a block

    EffectRig rig;
    applyReference(rig);
    Lcg random(20261222);
    float values[kNumCorinParams];
    for (int i = 0; i < kNumCorinParams; ++i) {
        values[i] = rig.effect().getParameter(i);
    }

    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    // Output of the measured windows, for the pitch of the harmony voice.
    std::vector<float> windowOut(static_cast<std::size_t>(windowLength));
    WindowScore scores[2];
    long long nonFiniteBlocks = 0;
    std::size_t allocations = 0;

    // Amplitudes of the three humanising oscillators at the end of each window: they must not drift.
    double oscillators[2][3] = {};
    const auto measureOscillators = [&](int window) {
        const RandomDelay& d = rig.effect().getEngine().bank()->randomDelay;
        const float xs[3] = {d.x1, d.x2, d.x3}, ys[3] = {d.y1, d.y2, d.y3};
        for (int k = 0; k < 3; ++k) {
            oscillators[window][k] = std::hypot(static_cast<double>(xs[k]), static_cast<double>(ys[k]));
        }
    };
    const auto measurePlacement = [&](WindowScore& score, long long windowStart) {
        // 2048-sample windows inside steady notes, from 2 s in: the harmony is one octave above the singer.
        const int w = 2048;
        for (long long p = 2LL * kRate; p + w <= windowLength; p += w) {
            const std::size_t at = static_cast<std::size_t>((windowStart + p) % static_cast<long long>(loop));
            if (at + w > loop || !phrases.steady[at] || !phrases.steady[at + w - 1]) {
                continue;
            }
            double mean = 0;
            for (int k = 0; k < w; ++k) {
                mean += phrases.f0[at + static_cast<std::size_t>(k)];
            }
            mean /= w;
            const double hz = signals::estimatePitchHz(windowOut.data() + p, w, kRate, 150.0, 2000.0);
            ++score.placedTotal;
            score.placedHits += hz > 0 && std::fabs(signals::centsBetween(hz, 2.0 * mean)) < 35.0;
        }
    };

    for (long long pos = 0; pos < total; pos += kBlock) {
        const int inWindow = pos < windowLength ? 0 : (pos >= lastWindow ? 1 : -1);
        if (pos == lastWindow) {
            applyReference(rig);
        }
        std::size_t automationAllocations = 0;
        if (inWindow < 0) {
            test::AllocationScope scope;
            // Slow random walks: four parameters move a little every block, so each moves every 24 blocks;
            // the preset itself is recalled now and then.
            for (int k = 0; k < 4; ++k) {
                const int index = 1 + static_cast<int>((pos / kBlock * 4 + k) % (kNumCorinParams - 1));
                float v = values[index] + static_cast<float>(random.uniform() - 0.5) * 0.02f;
                v = v < 0.0f ? -v : (v > 1.0f ? 2.0f - v : v);
                values[index] = v;
                rig.effect().setParameter(index, v);
            }
            if (pos % (20LL * kRate) < kBlock) {
                rig.effect().setParameter(kParamPreset, static_cast<float>(random.uniform()));
            }
            automationAllocations = scope.count();
        }
        // The singer, looped, with the DC offset.
        for (int i = 0; i < kBlock; ++i) {
            in[static_cast<std::size_t>(i)] =
                phrases.samples[static_cast<std::size_t>((pos + i) % static_cast<long long>(loop))] +
                kDcOffset;
        }
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        {
            // Counted around the effect's calls only: the measuring below allocates by itself.
            test::AllocationScope scope;
            rig.effect().processReplacing(ins, outs, kBlock);
            if (pos > 0) {
                allocations += scope.count() + automationAllocations;
            }
        }
        double energy = 0;
        for (int i = 0; i < kBlock; ++i) {
            energy +=
                static_cast<double>(outL[static_cast<std::size_t>(i)]) + outR[static_cast<std::size_t>(i)];
        }
        nonFiniteBlocks += !std::isfinite(energy);

        if (inWindow >= 0) {
            const long long windowStart = inWindow == 0 ? 0 : lastWindow;
            const long long offset = pos - windowStart;
            for (int i = 0; i < kBlock && offset + i < windowLength; ++i) {
                windowOut[static_cast<std::size_t>(offset + i)] =
                    outL[static_cast<std::size_t>(i)] + outR[static_cast<std::size_t>(i)];
            }
            const std::size_t at = static_cast<std::size_t>(pos % static_cast<long long>(loop));
            if (offset >= 2LL * kRate && phrases.steady[at]) {
                const PitchTrack* t = rig.effect().getEngine().tracker();
                ++scores[inWindow].trackedTotal;
                scores[inWindow].trackedHits +=
                    !t->unvoiced && std::fabs(t->note - signals::hzToMidi(phrases.f0[at])) < 0.5;
            }
            if (offset < windowLength && offset + kBlock >= windowLength) {
                measurePlacement(scores[inWindow], windowStart);
                measureOscillators(inWindow);
            }
        }
    }

    std::printf("soak: %lld s of session; tracked %.3f -> %.3f (%d, %d blocks), placed %.3f -> %.3f (%d, %d "
                "windows); "
                "tracker integral %g; oscillators %.0f %.0f %.0f -> %.0f %.0f %.0f; non-finite blocks %lld; "
                "allocations after the first block %zu\n",
                seconds, scores[0].tracked(), scores[1].tracked(), scores[0].trackedTotal,
                scores[1].trackedTotal, scores[0].placed(), scores[1].placed(), scores[0].placedTotal,
                scores[1].placedTotal, static_cast<double>(rig.effect().getEngine().tracker()->integral),
                oscillators[0][0], oscillators[0][1], oscillators[0][2], oscillators[1][0], oscillators[1][1],
                oscillators[1][2], nonFiniteBlocks, allocations);
    EXPECT_EQ(nonFiniteBlocks, 0);
    // The tracker's half-wave sum restarts at a crossing once past 4096, so where it ends depends on the
    // session; a running total would have grown by the DC offset on every sample (about 3 million after an
    // hour) and swallowed the areas in its rounding.
    EXPECT_LT(std::fabs(rig.effect().getEngine().tracker()->integral), 8192.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(oscillators[1][k], oscillators[0][k], 0.1 * oscillators[0][k]) << "oscillator " << k + 1;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(scores[0].trackedTotal, 500);
    EXPECT_GT(scores[0].placedTotal, 100);
    EXPECT_GT(scores[0].tracked(), 0.85);
    EXPECT_GT(scores[0].placed(), 0.8);
    // As well as in the first minute: the same input, the same setting, an hour later.
    EXPECT_GE(scores[1].tracked(), scores[0].tracked() - 0.02);
    EXPECT_GE(scores[1].placed(), scores[0].placed() - 0.03);
}

} // namespace
} // namespace tolvane::hardening
