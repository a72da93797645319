/*
 * Feeds a PitchTrack sines, silence and non-finite samples one at a time and checks when it
 * reports a pitch and when it gives up. process returns true both for an accepted estimate and for
 * the change to unvoiced, so the tests read unvoiced together with the return value. Many of them
 * settle the tracker with feedSine, then change the input and watch note, period and the clock in
 * time. That clock wraps at 18 bits, and a hold of 50 ms after the last accepted crossing decides
 * when silence becomes unvoiced.
 */
#include "PitchTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The phase comes from the absolute index, so a run split over several calls continues without a
// jump as long as the index does.
float sineAt(double hz, double rate, long i, double peak = 0.5) {
    return static_cast<float>(peak * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
}

struct TrackStats {
    int accepted = 0;
    // Clock value before the accepting sample was processed, or -1 if nothing was accepted.
    int lastAcceptTime = -1;
};

// Feeds n samples of a sine; counts accepted estimates (true results with unvoiced false).
TrackStats feedSine(PitchTrack& t, double hz, double rate, long n, long startIndex = 0, double peak = 0.5) {
    TrackStats s;
    for (long i = 0; i < n; ++i) {
        // process advances the clock, so the time of the sample has to be read before the call.
        const int before = t.time;
        if (t.process(sineAt(hz, rate, startIndex + i, peak)) && !t.unvoiced) {
            ++s.accepted;
            s.lastAcceptTime = before;
        }
    }
    return s;
}

TEST(PitchTrackSetup, RateDependentValues) {
    PitchTrack t;
    t.init(44100.0f);
    // The hold is 50 ms in samples. The thresholds go the other way and shrink with the rate,
    // since the same wave changes less from one sample to the next at a higher rate.
    EXPECT_EQ(t.holdLength, 2205);
    EXPECT_FLOAT_EQ(t.crossingThreshold, 40.374755859375f / 44100.0f);
    EXPECT_FLOAT_EQ(t.evalThreshold, 107.666015625f / 44100.0f);
    EXPECT_NEAR(t.maxPeriod, 1093.75, 0.01);
    EXPECT_FLOAT_EQ(t.smoothCoef, 1.0f);
    EXPECT_FLOAT_EQ(t.peakFalloff, 0.45f);
    EXPECT_FLOAT_EQ(t.majorFalloff, 0.45f);
    // Unity gain at 0 Hz.
    EXPECT_NEAR((1.0f - t.filter1.a1 + t.filter1.a2), t.filter1.g, 1e-7);

    t.setRate(96000.0f);
    EXPECT_EQ(t.holdLength, 4800);
    EXPECT_NEAR(t.maxPeriod, 2380.95, 0.01);
    EXPECT_FLOAT_EQ(t.evalThreshold, 107.666015625f / 96000.0f);
}

// A refused rate must leave all derived values as they were; holdLength and logRate stand for them
// here, with 2400 being 50 ms at 48 kHz.
TEST(PitchTrackSetup, UnusableRateKeepsThePreviousOne) {
    PitchTrack t;
    t.init(48000.0f);
    for (float bad :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        t.setRate(bad);
        EXPECT_EQ(t.holdLength, 2400);
        EXPECT_FLOAT_EQ(t.logRate, std::log(48000.0f));
    }
}

// The checked points, 0 to 1/32, 80 to 1/2 and 100 to 1, lie on 2^(s/20 - 5). Values below 0 are
// clamped, an unknown name changes nothing, and init brings back the default of 100.
TEST(PitchTrackSetup, TrackSmoothControl) {
    PitchTrack t;
    t.init(44100.0f);
    t.setControl("tracksmooth", 0.0f);
    EXPECT_FLOAT_EQ(t.smoothCoef, 1.0f / 32.0f);
    t.setControl("tracksmooth", -20.0f);
    EXPECT_FLOAT_EQ(t.smoothing, 0.0f);
    t.setControl("tracksmooth", 80.0f);
    EXPECT_FLOAT_EQ(t.smoothCoef, 0.5f);
    t.setControl("TrackSmooth", 100.0f); // names are case-sensitive
    EXPECT_FLOAT_EQ(t.smoothing, 80.0f);
    t.init(44100.0f);
    EXPECT_FLOAT_EQ(t.smoothing, 100.0f);
}

TEST(PitchTrackSine, Tracks220HzAt44k) {
    PitchTrack t;
    t.init(44100.0f);
    // The first sample after reset finds both holds expired.
    EXPECT_TRUE(t.process(0.0f));
    EXPECT_TRUE(t.unvoiced);
    // Starts at index 1 because the zero fed above already stood for sample 0 of the sine.
    const TrackStats s = feedSine(t, 220.0, 44100.0, 4410, 1);
    EXPECT_GT(s.accepted, 10);
    EXPECT_FALSE(t.unvoiced);
    // Notes are MIDI numbers with 440 Hz at 69, so 220 Hz is 57; the period is 44100 / 220 =
    // 200.45 samples.
    EXPECT_NEAR(t.note, 57.0, 0.01);
    EXPECT_NEAR(t.period, 200.45, 0.05);
}

TEST(PitchTrackSine, UnvoicedExactlyHoldLengthAfterLastAcceptedCrossing) {
    PitchTrack t;
    t.init(44100.0f);
    const TrackStats s = feedSine(t, 220.0, 44100.0, 4410);
    ASSERT_GT(s.accepted, 0);
    // Silence from here on: no further estimate, so the last one's hold decides.
    int last = s.lastAcceptTime;
    int flippedAt = -1;
    for (int i = 0; i < 5000 && flippedAt < 0; ++i) {
        const int before = t.time;
        const bool changed = t.process(0.0f);
        // The filters ring on after the sine stops and may still yield an accepted crossing, which
        // restarts the hold, so the reference time has to follow it.
        if (changed && !t.unvoiced) last = before;
        if (changed && t.unvoiced) flippedAt = t.time; // the counter after the flipping sample
    }
    ASSERT_GE(flippedAt, 0);
    // With a last accepted crossing at clock 4300, for example, the flip has to leave the clock at
    // 4300 + 2205 = 6505. The mask keeps the sum right when it passes the wrap.
    EXPECT_EQ(flippedAt, (last + t.holdLength) & PitchTrack::kTimeMask);
}

TEST(PitchTrackSine, LowFrequencyLimits) {
    struct Case {
        float rate;
        double hz;
        bool tracked;
    };
    // 35 Hz is beyond the 1000-sample interval at 44.1 kHz; at 96 kHz the same limit refuses 90 Hz
    // but not 100 Hz.
    const Case cases[] = {
        {44100.0f, 35.0, false}, {44100.0f, 50.0, true}, {96000.0f, 90.0, false}, {96000.0f, 100.0, true}};
    for (const Case& c : cases) {
        PitchTrack t;
        t.init(c.rate);
        const TrackStats s = feedSine(t, c.hz, c.rate, static_cast<long>(c.rate * 2));
        EXPECT_EQ(s.accepted > 0, c.tracked) << c.hz << " Hz at " << c.rate;
        if (c.tracked) {
            EXPECT_NEAR(t.period, c.rate / c.hz, 0.05 * c.rate / c.hz);
        }
    }
}

TEST(PitchTrackSine, HoldsAtOtherRates) {
    for (float rate : {8000.0f, 22050.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        PitchTrack t;
        t.init(rate);
        // The length is cut, not rounded: 22050 Hz gives 1102.5 and so 1102.
        EXPECT_EQ(t.holdLength, static_cast<int>(std::trunc(50.0 * rate * 0.001)));
        const TrackStats s = feedSine(t, 440.0, rate, static_cast<long>(rate / 2));
        EXPECT_GT(s.accepted, 0) << rate;
        EXPECT_NEAR(t.note, 69.0, 0.05) << rate;
    }
}

// Before filtering, the steepest step of this sine is 0.001 * 2 * pi * 220 / 44100, about 3.1e-5,
// against a threshold of about 2.4e-3.
TEST(PitchTrackSine, QuietInputIsNotTracked) {
    PitchTrack t;
    t.init(44100.0f);
    // Filtered slopes of a 0.001 sine stay far below the evaluation threshold.
    EXPECT_EQ(feedSine(t, 220.0, 44100.0, 44100, 0, 0.001).accepted, 0);
}

TEST(PitchTrackSine, KeepsTrackingAcrossTheClockWrap) {
    PitchTrack t;
    t.init(44100.0f);
    // Run up to shortly before the 18-bit wrap with a steady voice, then across it.
    const long toWrap = PitchTrack::kTimeWrap - 22050;
    feedSine(t, 220.0, 44100.0, toWrap);
    ASSERT_FALSE(t.unvoiced);
    bool everUnvoiced = false;
    int acceptedAfterWrap = 0;
    bool wrapped = false;
    for (long i = toWrap; i < toWrap + 66150; ++i) {
        const bool changed = t.process(sineAt(220.0, 44100.0, i));
        // The loop starts with the clock close to its top, so a small reading can only mean that
        // it has wrapped.
        if (t.time < 1000) wrapped = true;
        everUnvoiced = everUnvoiced || t.unvoiced;
        if (changed && !t.unvoiced && wrapped) ++acceptedAfterWrap;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(everUnvoiced);
    EXPECT_GT(acceptedAfterWrap, 100);
    EXPECT_NEAR(t.note, 57.0, 0.01);
}

TEST(PitchTrackSine, OctaveJumpInsideTheHoldIsRefused) {
    PitchTrack t;
    t.init(44100.0f);
    feedSine(t, 220.0, 44100.0, 4410);
    ASSERT_NEAR(t.note, 57.0, 0.01);
    // Same level an octave up: the jump needs four times the previous strength, so it waits for
    // the old hold to run out before the new note is taken over.
    long i = 0;
    int firstNewNote = -1;
    for (; i < 8820; ++i) {
        t.process(sineAt(440.0, 44100.0, i, 0.5));
        if (firstNewNote < 0 && std::fabs(t.note - 69.0f) < 0.1f) firstNewNote = static_cast<int>(i);
    }
    EXPECT_NEAR(t.note, 69.0, 0.05);
    // 200 samples are about two periods of 440 Hz, so a tracker that took the octave at once would
    // fail. The initial -1 fails here too, if the note never arrives.
    EXPECT_GT(firstNewNote, 200);
}

TEST(PitchTrackBadInput, RecoversWithin100msAfterNonFiniteBurst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        PitchTrack t;
        t.init(44100.0f);
        feedSine(t, 220.0, 44100.0, 4410);
        // Every third sample is bad, the last one at index 498, so a finite 0.3 ends the burst.
        // The filters feed back their own output, and a non-finite value left in their state would
        // never die out.
        for (int i = 0; i < 500; ++i) t.process(i % 3 == 0 ? bad : 0.3f);
        EXPECT_TRUE(std::isfinite(t.filter1.y1) && std::isfinite(t.filter2.y1));
        // Clean voice again, at another pitch: tracked within 100 ms.
        int firstAccept = -1;
        for (long i = 0; i < 4410; ++i) {
            if (t.process(sineAt(330.0, 44100.0, i)) && !t.unvoiced && firstAccept < 0)
                firstAccept = static_cast<int>(i);
        }
        ASSERT_GE(firstAccept, 0) << bad;
        EXPECT_LT(firstAccept, 4410);
        EXPECT_NEAR(t.note, 57.0 + 12.0 * std::log2(1.5), 0.02);
        EXPECT_FALSE(t.unvoiced);
    }
}

// Both values lie below the smallest normal float, about 1.2e-38. Only if they are flushed before
// use does a zero input give an output of exactly zero.
TEST(PitchTrackBadInput, DenormalStatesAreFlushed) {
    PitchTrack t;
    t.init(44100.0f);
    t.filter1.y1 = 1e-39f;
    t.filter2.y2 = -1e-40f;
    t.process(0.0f);
    EXPECT_EQ(t.filter1.y2, 0.0f); // the flushed y1 moved on to y2
    EXPECT_EQ(t.filter2.y1, 0.0f);
}

TEST(PitchTrackReset, ClearsSignalStateKeepsSetup) {
    PitchTrack t;
    t.init(48000.0f);
    t.setControl("tracksmooth", 50.0f);
    feedSine(t, 220.0, 48000.0, 4800);
    t.reset();
    EXPECT_EQ(t.time, 0);
    EXPECT_EQ(t.writeIndex, 0);
    EXPECT_EQ(t.note, 0.0f);
    EXPECT_EQ(t.period, 0.0f);
    // A reset tracker does not count as unvoiced yet; the first sample processed afterwards makes
    // that change.
    EXPECT_FALSE(t.unvoiced);
    EXPECT_EQ(t.filter1.y1, 0.0f);
    EXPECT_EQ(t.ring[5].crossTime, 0.0);
    // current points into the tracker's own ring, so a reset has to put it back on the first entry
    // along with writeIndex.
    EXPECT_EQ(t.current, &t.ring[0]);
    EXPECT_EQ(t.holdLength, 2400);
    EXPECT_FLOAT_EQ(t.smoothing, 50.0f);
}

} // namespace
} // namespace tolvane
