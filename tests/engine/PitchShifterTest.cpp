/*
 * Drives a PitchShifter sample by sample and checks both its output and the public state of its
 * two grains, A and B. The Rig stores a sample in a ring, advances the write index and only then
 * calls process; the reset and ring-end tests set the fields of a bare shifter by hand instead.
 * Expected levels are scaled by E, because a grain's weight is E minus the absolute value of its
 * envelope, and a grain is over once the envelope has climbed to +E. Grain starts are read off
 * nextSlot, which flips at a trigger.
 */
#include "PitchShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tolvane {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float E = PitchShifter::kEnvelopeLimit;

// A shifter alone on its own ring, written the way the bank writes it.
struct Rig {
    std::array<float, kRingSize> ring{};
    int w = 0;
    PitchShifter s;
    float inputPeriod;

    // The reset has to come first: it puts outputPeriod and fadeStep back to 128 and 1/128 and
    // would undo the values set here.
    Rig(float p, float outP, float fade) : inputPeriod(p) {
        s.reset();
        s.outputPeriod = outP;
        s.fadeStep = fade;
    }
    // process gets w already advanced, so the newest sample sits at w - 1 and the first call sees
    // w = 1.
    float step(float x, float formant = 1.0f) {
        ring[w] = x;
        w = (w + 1) & kRingMask;
        return s.process(ring.data(), w, inputPeriod, formant);
    }
};

// Harmonics 1, 3 and 7 all fit whole cycles into 200 samples, so a grain that jumps by one period
// lands on the same value again.
float periodic200(long i) {
    const double t = 2.0 * kPi * static_cast<double>(i) / 200.0;
    return static_cast<float>(0.5 * std::sin(t) + 0.2 * std::sin(3.0 * t + 0.4) + 0.1 * std::cos(7.0 * t));
}

TEST(PitchShifter, ResetValues) {
    PitchShifter s;
    s.gainLeft = 0.0f;
    s.active = false;
    s.positionA = 12.0;
    s.delay = 4.0f;
    s.reset();
    EXPECT_FLOAT_EQ(s.fadeStep, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(s.outputPeriod, 128.0f);
    EXPECT_EQ(s.delay, 0.0f);
    EXPECT_EQ(s.positionA, 0.0);
    EXPECT_FALSE(s.nextSlot);
    EXPECT_EQ(s.gainLeft, 0.0f); // gains and active survive a reset
    EXPECT_FALSE(s.active);
}

// Triggers 200 samples apart with a fadeStep of 1/200 keep the two envelopes 1 apart, at x and x -
// 1. Their weights then add up to (E - x) + (E - (1 - x)) = 2E - 1 for any x from 0 to 1.
TEST(PitchShifter, EqualPeriodsWindowsSumToOne) {
    Rig rig(200.0f, 200.0f, 1.0f / 200.0f);
    for (int i = 0; i < 2000; ++i) {
        const float y = rig.step(1.0f);
        if (i >= 800) {
            ASSERT_NEAR(y, 2.0f * E - 1.0f, 2e-4) << i;
        }
    }
}

TEST(PitchShifter, EqualPeriodsReproduceTheInputDelayed) {
    Rig rig(200.0f, 200.0f, 1.0f / 200.0f);
    std::vector<float> out;
    for (long i = 0; i < 4000; ++i) out.push_back(rig.step(periodic200(i)));
    // Best lag over one period, then the whole steady part must match within the window ripple.
    int bestLag = -1;
    double bestErr = 1e9;
    // The input repeats every 200 samples, so the delay is known only modulo 200 and lags 0 to 199
    // cover every case. The error is the largest deviation rather than a mean, so a single bad
    // sample spoils a lag.
    for (int lag = 0; lag < 200; ++lag) {
        double err = 0.0;
        for (long i = 2000; i < 4000; ++i)
            err = std::max(err, static_cast<double>(std::fabs(out[i] - periodic200(i - lag))));
        if (err < bestErr) {
            bestErr = err;
            bestLag = lag;
        }
    }
    EXPECT_LT(bestErr, 1e-3) << "lag " << bestLag;
}

struct GrainLog {
    std::vector<int> triggers; // sample index of every trigger
    std::vector<int> lengths;  // samples with the triggered grain's envelope below +E
};

GrainLog watchGrains(float p, float outP, float fade, int n) {
    Rig rig(p, outP, fade);
    GrainLog log;
    int openA = -1, openB = -1;
    for (int i = 0; i < n; ++i) {
        // The value before the step tells which slot a trigger fills: false for A, true for B.
        const bool slotBefore = rig.s.nextSlot;
        rig.step(0.25f);
        if (rig.s.nextSlot != slotBefore) {
            log.triggers.push_back(i);
            (slotBefore ? openB : openA) = i;
        }
        // A slot triggered again before its envelope reaches E would have its start overwritten
        // and log no length.
        if (openA >= 0 && rig.s.envelopeA >= E) {
            log.lengths.push_back(i - openA);
            openA = -1;
        }
        if (openB >= 0 && rig.s.envelopeB >= E) {
            log.lengths.push_back(i - openB);
            openB = -1;
        }
    }
    return log;
}

// The envelope climbs from -E to +E by fade per sample, so with E close to 1 a window lasts about
// 2 / fade samples: 0.01 gives 200 and 1/128 gives 256, whatever the spacing.
TEST(PitchShifter, GrainSpacingAndWindowLength) {
    struct Case {
        float p, outP, fade;
        int spacing, window;
    };
    // Octave up: a grain every 100 samples, windows of 200; octave down: every 200, windows of 200.
    const Case cases[] = {{200.0f, 100.0f, 0.01f, 100, 200},
                          {100.0f, 200.0f, 0.01f, 200, 200},
                          {128.0f, 128.0f, 1.0f / 128.0f, 128, 256}};
    for (const Case& c : cases) {
        const GrainLog log = watchGrains(c.p, c.outP, c.fade, 3000);
        ASSERT_GT(log.triggers.size(), 5u);
        // The first processed sample triggers grain A (w is then 1, the mark 0), the rest follow P' apart.
        EXPECT_EQ(log.triggers[0], 0);
        // Only the first gap is one short, because the first trigger comes with w already one past
        // its mark. With a spacing of 100 the next mark is met at w = 100, which is sample 99.
        EXPECT_EQ(log.triggers[1], c.spacing - 1);
        for (std::size_t k = 2; k < log.triggers.size(); ++k)
            EXPECT_EQ(log.triggers[k] - log.triggers[k - 1], c.spacing) << c.p << "->" << c.outP;
        ASSERT_GT(log.lengths.size(), 3u);
        for (int len : log.lengths) EXPECT_NEAR(len, c.window, 1) << c.p << "->" << c.outP;
    }
}

// Only grain A sounds, as an envelope of E gives B no weight. Position 4095.5 lies halfway between
// 1 and 3, so the output is 2 times the weight E; the step of 1 then leads to 4096.5, which wraps
// to 0.5.
TEST(PitchShifter, LastRingIndexInterpolatesWithTheFirst) {
    std::array<float, kRingSize> ring{};
    ring[4095] = 1.0f;
    ring[0] = 3.0f;
    PitchShifter s;
    s.reset();
    s.synthesisMark = 100.0; // no trigger at w = 0
    s.analysisMark = 0.0;
    s.envelopeA = 0.0f;
    s.stepA = 0.0f;
    s.positionA = 4095.5;
    s.envelopeB = E;
    s.stepB = 0.0f;
    const float y = s.process(ring.data(), 0, 128.0f, 1.0f);
    EXPECT_FLOAT_EQ(y, 2.0f * E);
    EXPECT_NEAR(s.positionA, 0.5, 1e-12);
}

// With P = 200 a window lasts 400 samples, in which a ratio of 1.25 gains 0.25 * 400 = 100 samples
// on w, as much as the smallest head start.
TEST(PitchShifter, HighFormantRatioNeverReadsAhead) {
    for (float outP : {200.0f, 250.0f, 400.0f}) {
        Rig rig(200.0f, outP, 1.0f / 200.0f);
        int checked = 0;
        for (int i = 0; i < 20000; ++i) {
            rig.step(0.1f, 1.25f);
            for (const auto& g : {std::make_pair(rig.s.positionA, rig.s.envelopeA),
                                  std::make_pair(rig.s.positionB, rig.s.envelopeB)}) {
                if (i < 1000 || E - std::fabs(g.second) <= 0.0f)
                    continue; // start-up transient, or a finished grain
                // The positions have already moved on by the formant ratio, so it is taken off
                // again to get the point just read.
                const double read = wrapRing(g.first - 1.25);
                const double behind = wrapRing(static_cast<double>(rig.w) - read);
                // A grain starts at least P/2 behind w and gains P/4 per period read: it ends just short.
                ASSERT_GT(behind, 0.0) << "P' " << outP << " sample " << i;
                // A read ahead of w would wrap to nearly the full ring length and still be
                // positive, so this limit is the one that catches it.
                ASSERT_LT(behind, 2048.0);
                ++checked;
            }
        }
        // Keeps the test from passing because the skip above left nothing to check.
        EXPECT_GT(checked, 10000);
    }
}

TEST(PitchShifter, InactiveIsFrozenAndSilent) {
    Rig rig(200.0f, 150.0f, 1.0f / 150.0f);
    for (int i = 0; i < 500; ++i) rig.step(0.5f);
    rig.s.gainLeft = 0.0f;
    rig.s.gainRight = 0.0f;
    rig.s.updateActive();
    // The ring keeps filling and w moves on during the 700 silent samples, so any field that
    // followed w would differ from this copy.
    const PitchShifter frozen = rig.s;
    for (int i = 0; i < 700; ++i) ASSERT_EQ(rig.step(0.5f), 0.0f);
    EXPECT_EQ(rig.s.analysisMark, frozen.analysisMark);
    EXPECT_EQ(rig.s.synthesisMark, frozen.synthesisMark);
    EXPECT_EQ(rig.s.positionA, frozen.positionA);
    EXPECT_EQ(rig.s.envelopeB, frozen.envelopeB);
    // One nonzero gain is enough to wake the shifter once updateActive has run.
    rig.s.gainRight = 0.1f;
    rig.s.updateActive();
    rig.step(0.5f);
    EXPECT_NE(rig.s.positionA, frozen.positionA);
}

TEST(PitchShifter, AbsurdPeriodsStayInsideTheRing) {
    // Extreme table entries give shifts of up to +-127 semitones; the ring positions must stay valid.
    for (float outP : {1.0e-4f, 5000.0f, 1.5e6f, 1.0e30f}) {
        Rig rig(1000.0f, outP, 1.0f / 1000.0f);
        rig.s.delay = 1.0e9f;
        for (int i = 0; i < 3000; ++i) {
            const float y = rig.step(0.5f);
            ASSERT_TRUE(std::isfinite(y));
            // Both comparisons are false for a NaN, so this catches a lost position as well as one
            // out of range.
            ASSERT_TRUE(rig.s.synthesisMark >= 0.0 && rig.s.synthesisMark < kRingSize);
            ASSERT_TRUE(rig.s.positionA >= 0.0 && rig.s.positionA < kRingSize);
        }
    }
}

} // namespace
} // namespace tolvane
