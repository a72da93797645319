/*
 * Checks how control ids and values given to CorinEngine end up as fields of the tracker and the
 * voice bank, and which of those fields survive reset, a second init or a rate change. The fixture
 * hands its tests an engine already initialised at 44100 Hz, while tests that need another
 * starting point build their own. A typical test calls setControl with an id and two floats, then
 * reads the converted value back through bank(), tracker() or trackerGain(). For per-voice
 * controls the first float picks the voice and the second is the amount; for tuning, key and
 * tracker gain the first float is the value itself.
 */
#include "CorinEngine.h"
#include "PitchTrack.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so controls set in one test do not leak
// into another.
class EngineControls : public ::testing::Test {
protected:
    void SetUp() override { engine.init(44100.0f); }
    // engine.bank() is null until init has run, so this may be called only after SetUp. The cast
    // drops const from the engine's own bank; what comes back is a reference into the live engine,
    // not a copy, so later calls show through it.
    VoiceBank& bank() { return const_cast<VoiceBank&>(*engine.bank()); }
    CorinEngine engine;
};

// Uses a plain TEST with its own engine because the fixture's would already be initialised. The
// rate set before init has to be remembered, although there is no tracker or bank yet to receive
// it.
TEST(EngineLifecycle, NothingExistsBeforeInit) {
    CorinEngine engine;
    EXPECT_EQ(engine.tracker(), nullptr);
    EXPECT_EQ(engine.bank(), nullptr);
    // Calls before init are harmless.
    float in[4] = {}, l[4] = {}, r[4] = {};
    engine.process(4, in, 1, l, r, 1);
    engine.setControl(EngineControl::random, 1.0f, 50.0f);
    engine.setRate(48000.0f);
    engine.reset();
    engine.init(0.0f); // no usable rate: the last one given (48000) is used
    ASSERT_NE(engine.bank(), nullptr);
    // The hold is a twentieth of a second in samples: 48000 * 0.05 = 2400. A fallback to 44100
    // would give 2205 and fail here.
    EXPECT_EQ(engine.tracker()->holdLength, 2400);
}

TEST(EngineControlNames, EveryIdHasItsName) {
    // The array is sized by the enum count, so an id added without a name here leaves a null entry
    // and the comparison below fails, while a surplus name does not compile.
    const char* names[kNumEngineControls] = {
        "pitchtrack_gain", "midi",   "basekey", "tune",     "pri_gain_l", "pri_gain_r", "sec_gain_l",
        "sec_gain_r",      "random", "formant", "quantize", "engine",     "unvoiced"};
    for (int k = 0; k < kNumEngineControls; ++k) {
        EXPECT_STREQ(names[k], engineControlName(static_cast<EngineControl>(k)));
    }
    EXPECT_STREQ("", engineControlName(EngineControl::none));
    EXPECT_STREQ("", engineControlName(static_cast<EngineControl>(-1)));
}

// Compares the two formant results with exact equality, so going to 0 and back to 30 must not
// accumulate rounding. The ratio is 1 + 30 / 200 = 1.15.
TEST_F(EngineControls, AControlSetAgainLandsOnTheSameField) {
    engine.setControl(EngineControl::formant, 2.0f, 30.0f);
    const float typed = engine.bank()->voices[2].formantRatio;
    engine.setControl(EngineControl::formant, 2.0f, 0.0f);
    engine.setControl(EngineControl::formant, 2.0f, 30.0f);
    EXPECT_EQ(typed, engine.bank()->voices[2].formantRatio);
    EXPECT_FLOAT_EQ(1.15f, typed);
    engine.setControl(EngineControl::pitchtrackGain, 3.0f, 0.0f);
    EXPECT_EQ(3.0f, engine.trackerGain());
}

TEST_F(EngineControls, DefaultsAfterInit) {
    const VoiceBank& b = *engine.bank();
    EXPECT_FLOAT_EQ(engine.trackerGain(), 1.0f);
    EXPECT_FLOAT_EQ(b.sampleRate, 44100.0f);
    EXPECT_EQ(b.tuneOffset, 0.0f);
    EXPECT_EQ(b.baseKey, 0);
    EXPECT_FALSE(b.pitchValid);
    EXPECT_FLOAT_EQ(b.inputPeriod, 128.0f);
    EXPECT_EQ(b.writePos, 0);
    for (const Voice& v : b.voices) {
        EXPECT_EQ(v.detune, 0.0f);
        EXPECT_EQ(v.quantizeFactor, 1.0f);
        EXPECT_EQ(v.randomDepth, 0.0f);
        EXPECT_EQ(v.formantRatio, 1.0f);
        // -1 marks a voice that has had no MIDI control; 0 is a different state, MIDI mode with no
        // note held, as the reset test shows.
        EXPECT_EQ(v.midiNote, -1.0f);
        for (const PitchShifter* s : {&v.primary, &v.secondary}) {
            EXPECT_EQ(s->gainLeft, 0.5f);
            EXPECT_EQ(s->gainRight, 0.5f);
            EXPECT_TRUE(s->active);
            EXPECT_FLOAT_EQ(s->outputPeriod, 128.0f);
            // The fade step is the reciprocal of the output period, so a fade from 0 to 1 spans
            // one period of 128 samples.
            EXPECT_FLOAT_EQ(s->fadeStep, 1.0f / 128.0f);
        }
    }
    // One default interval per table, the same for the twelve entries of its row, so a bank
    // without any setScale call still has a fixed harmony.
    const int defaults[4] = {-5, 4, 7, 12};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 12; ++k) EXPECT_EQ(b.scaleTables[t][k], defaults[t]);
    EXPECT_FLOAT_EQ(engine.tracker()->smoothing, 100.0f);
}

TEST_F(EngineControls, Conversions) {
    // The member pointer lets one table check different Voice fields, and lets two rows look at
    // two results of the same control value.
    struct Case {
        EngineControl control;
        float b;
        float Voice::*field;
        float expected;
    };
    // Random feeds two fields with separate limits: depth is b / 100 held to 0..1, detune is b /
    // 1024 held to 0..25. At 250 the depth has stopped at 1 while detune still grows to
    // 0.244140625. Formant is 1 + b / 200 with b held to -50..50, so 60 gives the same 1.25 as 50.
    // Quantize is inverted, 1 - b / 100 held to 0..1, so 30 gives 0.7 and 100 gives 0.
    const Case cases[] = {
        {EngineControl::random, 100.0f, &Voice::randomDepth, 1.0f},
        {EngineControl::random, 100.0f, &Voice::detune, 0.09765625f},
        {EngineControl::random, -5.0f, &Voice::randomDepth, 0.0f},
        {EngineControl::random, -5.0f, &Voice::detune, 0.0f},
        {EngineControl::random, 250.0f, &Voice::randomDepth, 1.0f},
        {EngineControl::random, 250.0f, &Voice::detune, 0.244140625f},
        {EngineControl::random, 1.0e6f, &Voice::detune, 25.0f},
        {EngineControl::formant, -50.0f, &Voice::formantRatio, 0.75f},
        {EngineControl::formant, 50.0f, &Voice::formantRatio, 1.25f},
        {EngineControl::formant, 60.0f, &Voice::formantRatio, 1.25f},
        {EngineControl::formant, 20.0f, &Voice::formantRatio, 1.1f},
        {EngineControl::quantize, 0.0f, &Voice::quantizeFactor, 1.0f},
        {EngineControl::quantize, 100.0f, &Voice::quantizeFactor, 0.0f},
        {EngineControl::quantize, 30.0f, &Voice::quantizeFactor, 0.7f},
        {EngineControl::quantize, 130.0f, &Voice::quantizeFactor, 0.0f},
        {EngineControl::quantize, -10.0f, &Voice::quantizeFactor, 1.0f},
    };
    for (const Case& c : cases) {
        engine.setControl(c.control, 2.0f, c.b);
        EXPECT_FLOAT_EQ(bank().voices[2].*c.field, c.expected) << engineControlName(c.control) << " " << c.b;
    }
}

TEST_F(EngineControls, TuningAndKey) {
    struct Case {
        EngineControl control;
        float a;
        float tune;
        int key;
    };
    // Tune is 12 * log2(a / 440) semitones, held to half a semitone: 427 works out at about -0.519
    // and stops at -0.5. A key is reduced modulo 12 and truncated, and a negative result becomes 0
    // instead of wrapping: -13.5 leaves -1.5, hence 0, not 10 or 11. For 1e20 the remainder has to
    // be taken before the conversion, as the value does not fit an int.
    const Case cases[] = {
        {EngineControl::tune, 440.0f, 0.0f, 0},
        {EngineControl::tune, 427.0f, -0.5f, 0},
        {EngineControl::tune, 453.0f, 0.5f, 0},
        {EngineControl::tune, 446.0f, 12.0f * std::log2(446.0f / 440.0f), 0},
        // A quarter semitone sharp; a tuning beyond half a semitone either way stops there.
        {EngineControl::tune, 446.39995f, 0.25f, 0},
        {EngineControl::tune, 422.5f, -0.5f, 0},
        {EngineControl::tune, 463.5f, 0.5f, 0},
        {EngineControl::basekey, 13.0f, 0.0f, 1},
        {EngineControl::basekey, -1.0f, 0.0f, 0},
        {EngineControl::basekey, 11.9f, 0.0f, 11},
        {EngineControl::basekey, -13.5f, 0.0f, 0},
        {EngineControl::basekey, 5.0f, 0.0f, 5},
        {EngineControl::basekey, 1.0e20f, 0.0f, static_cast<int>(std::fmod(1.0e20f, 12.0f))},
    };
    for (const Case& c : cases) {
        // A second init puts tuning and key back to 0, so each row can also check that the field
        // its control does not own stayed at its default.
        engine.init(44100.0f);
        engine.setControl(c.control, c.a, 0.0f);
        // An absolute tolerance suits a logarithm computed in float, whose rounding error can
        // exceed the few units in the last place that EXPECT_FLOAT_EQ allows.
        EXPECT_NEAR(bank().tuneOffset, c.tune, 2e-5) << engineControlName(c.control) << " " << c.a;
        EXPECT_EQ(bank().baseKey, c.key) << engineControlName(c.control) << " " << c.a;
    }
}

// Gains accept voices 0 to 4 after truncation, so -0.9 still reaches voice 0. MIDI rounds down and
// ignores voice 0, so 0.5 is dropped and -0.5 becomes -1, which is out of range.
TEST_F(EngineControls, VoiceNumbersTruncateExceptMidiWhichRoundsDown) {
    engine.setControl(EngineControl::priGainLeft, -0.9f, 0.25f); // truncates to voice 0
    EXPECT_FLOAT_EQ(bank().voices[0].primary.gainLeft, 0.25f);
    engine.setControl(EngineControl::secGainRight, 4.99f, 0.125f);
    EXPECT_FLOAT_EQ(bank().voices[4].secondary.gainRight, 0.125f);
    engine.setControl(EngineControl::midi, 0.5f, 64.0f); // rounds down to 0: ignored
    engine.setControl(EngineControl::midi, 1.9f, 62.0f);
    engine.setControl(EngineControl::midi, 0.0f, 61.0f);
    engine.setControl(EngineControl::midi, 5.0f, 61.0f);
    engine.setControl(EngineControl::midi, -0.5f, 61.0f);
    EXPECT_FLOAT_EQ(bank().voices[1].midiNote, 62.0f);
    for (int v : {0, 2, 3, 4}) EXPECT_FLOAT_EQ(bank().voices[v].midiNote, -1.0f) << v;
}

TEST_F(EngineControls, IgnoredNamesAndIndices) {
    // A key other than the default makes a bad value that resets the key to 0 visible in the
    // comparison at the end.
    engine.setControl(EngineControl::basekey, 5.0f, 0.0f);
    // This is a full copy, taken before the bad calls; a reference would follow the engine and
    // compare the bank with itself.
    const VoiceBank before = *engine.bank();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine.setControl(EngineControl::priGainLeft, 5.0f, 0.0f);
    // -1.0 truncates to -1 and is refused, unlike -0.9 in the previous test. The default gain is
    // 0.5, so a write of 0 to a wrong voice would show.
    engine.setControl(EngineControl::priGainLeft, -1.0f, 0.0f);
    engine.setControl(EngineControl::random, nan, 50.0f);
    // No control of the engine's: none, and ids outside the enum.
    engine.setControl(EngineControl::none, 1.0f, 50.0f);
    engine.setControl(static_cast<EngineControl>(kNumEngineControls + 1), 1.0f, 50.0f);
    engine.setControl(static_cast<EngineControl>(-1), 0.0f, 0.0f);
    // NaN amounts would slip through every clamp; they are ignored.
    engine.setControl(EngineControl::formant, 1.0f, nan);
    engine.setControl(EngineControl::quantize, 1.0f, nan);
    engine.setControl(EngineControl::random, 1.0f, nan);
    engine.setControl(EngineControl::tune, nan, 0.0f);
    // A negative frequency has no logarithm: log2 would yield NaN, which a clamp built on
    // comparisons can let through.
    engine.setControl(EngineControl::tune, -5.0f, 0.0f);
    engine.setControl(EngineControl::basekey, nan, 0.0f);
    // An infinite key has no remainder; it must not leave a key outside 0..11.
    engine.setControl(EngineControl::basekey, inf, 0.0f);
    engine.setControl(EngineControl::basekey, -inf, 0.0f);
    const VoiceBank& after = *engine.bank();
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(after.voices[v].primary.gainLeft, before.voices[v].primary.gainLeft);
        EXPECT_EQ(after.voices[v].randomDepth, before.voices[v].randomDepth);
        EXPECT_EQ(after.voices[v].formantRatio, before.voices[v].formantRatio);
        EXPECT_EQ(after.voices[v].quantizeFactor, before.voices[v].quantizeFactor);
    }
    // Equality also catches a stored NaN, since NaN compares unequal to everything.
    EXPECT_EQ(after.tuneOffset, before.tuneOffset);
    EXPECT_EQ(after.baseKey, before.baseKey);
    EXPECT_FLOAT_EQ(engine.tracker()->smoothing, 100.0f);
}

// A shifter is active while either of its gains is nonzero. Clearing the left one leaves the right
// at its default 0.5, so it stays active until both are 0, and a negative gain counts as sound
// too.
TEST_F(EngineControls, GainsSetActiveAndTrackerGainIsUnclamped) {
    engine.setControl(EngineControl::secGainLeft, 3.0f, 0.0f);
    EXPECT_TRUE(bank().voices[3].secondary.active);
    engine.setControl(EngineControl::secGainRight, 3.0f, 0.0f);
    EXPECT_FALSE(bank().voices[3].secondary.active);
    engine.setControl(EngineControl::secGainRight, 3.0f, -2.0f);
    EXPECT_TRUE(bank().voices[3].secondary.active);
    EXPECT_FLOAT_EQ(bank().voices[3].secondary.gainRight, -2.0f);

    engine.setControl(EngineControl::pitchtrackGain, 31.62f, 0.0f);
    EXPECT_FLOAT_EQ(engine.trackerGain(), 31.62f);
    engine.setControl(EngineControl::pitchtrackGain, -4.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine.trackerGain(), -4.0f);
}

TEST_F(EngineControls, ResetClearsSignalStateKeepsControls) {
    engine.setControl(EngineControl::midi, 1.0f, 64.0f);
    engine.setControl(EngineControl::midi, 2.0f, 0.0f);
    engine.setControl(EngineControl::random, 3.0f, 40.0f);
    engine.setControl(EngineControl::formant, 4.0f, 10.0f);
    engine.setControl(EngineControl::priGainLeft, 4.0f, 0.0f);
    engine.setControl(EngineControl::basekey, 4.0f, 0.0f);
    engine.setControl(EngineControl::tune, 450.0f, 0.0f);
    engine.setControl(EngineControl::pitchtrackGain, 2.0f, 0.0f);
    const float tune = bank().tuneOffset;

    std::vector<float> in(3000), l(3000), r(3000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.03f * static_cast<float>(i));
    engine.process(3000, in.data(), 1, l.data(), r.data(), 1);
    // Proves that the block moved the tracker on; otherwise the zero checks after reset would pass
    // without reset doing anything.
    ASSERT_NE(engine.tracker()->time, 0);

    engine.reset();
    // This reference is still read after the second init further down, so the test relies on init
    // reusing the existing bank object.
    const VoiceBank& b = *engine.bank();
    EXPECT_EQ(engine.tracker()->time, 0);
    EXPECT_EQ(b.writePos, 0);
    EXPECT_FALSE(b.pitchValid);
    EXPECT_FLOAT_EQ(b.inputPeriod, 128.0f);
    // ASSERT stops at the first nonzero sample instead of reporting each one in the buffer.
    for (float v : b.buffer) ASSERT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(b.randomDelay.x1, 8192.0f);
    EXPECT_FLOAT_EQ(b.randomDelay.phase, 1.0f);
    EXPECT_EQ(b.voices[1].midiNote, 0.0f); // a held MIDI note falls back to MIDI mode without a note
    EXPECT_EQ(b.voices[2].midiNote, 0.0f);
    EXPECT_EQ(b.voices[3].midiNote, -1.0f);
    EXPECT_FLOAT_EQ(b.voices[3].randomDepth, 0.4f);
    EXPECT_FLOAT_EQ(b.voices[4].formantRatio, 1.05f);
    EXPECT_EQ(b.voices[4].primary.gainLeft, 0.0f);
    // Only the left gain was set to 0; the right is still 0.5, so reset must leave the shifter
    // active.
    EXPECT_TRUE(b.voices[4].primary.active);
    EXPECT_EQ(b.voices[4].primary.analysisMark, 0.0);
    EXPECT_EQ(b.baseKey, 4);
    EXPECT_FLOAT_EQ(b.tuneOffset, tune);
    EXPECT_FLOAT_EQ(engine.trackerGain(), 2.0f);

    // init again: tuning, key, tables and tracker gain return to their defaults, voice controls stay.
    int values[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    engine.setScale(2, values, 100);
    engine.init(44100.0f);
    EXPECT_EQ(b.baseKey, 0);
    EXPECT_EQ(b.tuneOffset, 0.0f);
    // Row 1 defaults to 4, so reading 4 here means none of the 1s passed to setScale remain in it.
    EXPECT_EQ(b.scaleTables[1][0], 4);
    EXPECT_FLOAT_EQ(engine.trackerGain(), 1.0f);
    EXPECT_FLOAT_EQ(b.voices[3].randomDepth, 0.4f);
    EXPECT_EQ(b.voices[4].primary.gainLeft, 0.0f);
}

TEST_F(EngineControls, UnusableRatesKeepThePreviousRate) {
    // Differs from the fixture's 44100, so a fallback to the initial rate would be told apart from
    // keeping the last good one.
    engine.setRate(96000.0f);
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        engine.setRate(bad);
        engine.init(bad);
        EXPECT_FLOAT_EQ(engine.bank()->sampleRate, 96000.0f);
        EXPECT_EQ(engine.tracker()->holdLength, 4800);
        // The step is inversely proportional to the rate, so a zero or NaN rate getting through
        // would spoil it as well as the hold length.
        EXPECT_FLOAT_EQ(engine.bank()->randomDelay.step, 1000.0f / 96000.0f);
    }
}

TEST(EngineAbuse, WildControlsKeepTheOutputFinite) {
    // Any control value a host could smuggle through, between blocks of a sung voice; gains stay in
    // the range the shell sends (finite output is only promised for finite levels).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {nan,  inf,   -inf,   1e30f,  -1e30f, 0.0f,    -0.0f,
                          0.5f, 4.99f, -0.99f, 100.0f, 127.0f, -128.0f, 1e-40f};
    // none stands where a control since removed stood, so that the sequence of picks stays.
    const EngineControl controls[] = {EngineControl::midi,     EngineControl::none,
                                      EngineControl::basekey,  EngineControl::tune,
                                      EngineControl::random,   EngineControl::formant,
                                      EngineControl::quantize, EngineControl::pitchtrackGain};
    // The fixed seed makes a failure repeatable from run to run, with the block and sample numbers
    // in the message pointing at it.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // With an odd multiplier and odd increment the lowest bit simply alternates, so the low
        // bits are dropped before the remainders below are taken.
        return seed >> 8;
    };
    auto pick = [&]() { return wild[next() % (sizeof(wild) / sizeof(wild[0]))]; };

    CorinEngine e;
    e.init(44100.0f);
    std::vector<float> x(512), l(512), r(512);
    for (int block = 0; block < 400; ++block) {
        for (int k = 0; k < 4; ++k) {
            // Gives -1 to 5, one step past the valid voices 0 to 4 on either side.
            const float voice = static_cast<float>(next() % 7) - 1.0f;
            e.setControl(controls[next() % 8], next() % 2 ? voice : pick(), pick());
            // Gains come from -1 to 1 in steps of 0.5, which includes 0, so shifters also go
            // inactive and active again between blocks.
            e.setControl(next() % 2 ? EngineControl::priGainLeft : EngineControl::secGainRight, voice,
                         static_cast<float>(next() % 5) * 0.5f - 1.0f);
        }
        if (block % 10 == 0) {
            int values[12];
            for (int& v : values) v = static_cast<int>(next() % 600) - 300;
            // Puts at least one entry equal to the third argument of setScale into the table; the
            // random entries from -300 to 299 would seldom hit it.
            values[next() % 12] = 100;
            e.setScale(static_cast<int>(next() % 6), values, 100);
        }
        // Happens at blocks 0, 97, 194, 291 and 388, with rates from 8000 to 383999, and without a
        // reset, so old signal state meets the new rate.
        if (block % 97 == 0) e.setRate(static_cast<float>(8000 + next() % 376000));
        for (int i = 0; i < 512; ++i)
            x[i] = static_cast<float>(0.5 * std::sin(0.02 * (block * 512 + i) * (1.0 + 0.001 * block)));
        e.process(512, x.data(), 1, l.data(), r.data(), 1);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "block " << block << " sample " << i;
    }
}

// Only values derived from the rate may change: 1000 samples in leave the write position and
// tracker time at 1000, while the hold length goes from the 44100 value to 2400.
TEST_F(EngineControls, SetRateKeepsSignalState) {
    std::vector<float> in(1000, 0.25f), l(1000), r(1000);
    engine.process(1000, in.data(), 1, l.data(), r.data(), 1);
    engine.setRate(48000.0f);
    EXPECT_EQ(engine.bank()->writePos, 1000);
    EXPECT_EQ(engine.tracker()->time, 1000);
    EXPECT_EQ(engine.tracker()->holdLength, 2400);
    EXPECT_FLOAT_EQ(engine.bank()->sampleRate, 48000.0f);
}

} // namespace
} // namespace tolvane
