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

class EngineControls : public ::testing::Test {
protected:
    void SetUp() override { engine.init(44100.0f); }
    VoiceBank& bank() { return const_cast<VoiceBank&>(*engine.bank()); }
    CorinEngine engine;
};

TEST(EngineLifecycle, NothingExistsBeforeInit) {
    CorinEngine engine;
    EXPECT_EQ(engine.tracker(), nullptr);
    EXPECT_EQ(engine.bank(), nullptr);
    // Calls before init are harmless.
    float in[4] = {}, l[4] = {}, r[4] = {};
    engine.process(4, in, 1, l, r, 1);
    engine.setControl("random", 1.0f, 50.0f);
    engine.setRate(48000.0f);
    engine.reset();
    engine.init(0.0f); // no usable rate: the last one given (48000) is used
    ASSERT_NE(engine.bank(), nullptr);
    EXPECT_EQ(engine.tracker()->holdLength, 2400);
}

TEST(EngineControlNames, EveryIdAndItsNameFindEachOther) {
    const char* names[kNumEngineControls] = {
        "pitchtrack_gain", "midi",       "tuneval", "basekey", "tune",     "pri_gain_l", "pri_gain_r",
        "sec_gain_l",      "sec_gain_r", "random",  "formant", "quantize", "engine",     "unvoiced"};
    for (int k = 0; k < kNumEngineControls; ++k) {
        const auto id = static_cast<EngineControl>(k);
        SCOPED_TRACE(names[k]);
        EXPECT_STREQ(names[k], engineControlName(id));
        EXPECT_EQ(id, engineControlOf(engineControlName(id))); // by address
        const std::string copy = names[k];
        EXPECT_EQ(id, engineControlOf(copy.c_str())); // by text
    }
    // Inside the table but not at a name's start, unknown, null.
    EXPECT_EQ(EngineControl::none, engineControlOf(engineControlName(EngineControl::midi) + 1));
    EXPECT_EQ(EngineControl::none, engineControlOf("pri_gain"));
    EXPECT_EQ(EngineControl::none, engineControlOf(nullptr));
    EXPECT_STREQ("", engineControlName(EngineControl::none));
}

TEST_F(EngineControls, TypedAndNamedControlsSetTheSameField) {
    engine.setControl(EngineControl::formant, 2.0f, 30.0f);
    const float typed = engine.bank()->voices[2].formantRatio;
    engine.setControl("formant", 2.0f, 0.0f);
    engine.setControl("formant", 2.0f, 30.0f);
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
        EXPECT_EQ(v.midiNote, -1.0f);
        for (const PitchShifter* s : {&v.primary, &v.secondary}) {
            EXPECT_EQ(s->gainLeft, 0.5f);
            EXPECT_EQ(s->gainRight, 0.5f);
            EXPECT_TRUE(s->active);
            EXPECT_FLOAT_EQ(s->outputPeriod, 128.0f);
            EXPECT_FLOAT_EQ(s->fadeStep, 1.0f / 128.0f);
        }
    }
    const int defaults[4] = {-5, 4, 7, 12};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 12; ++k) EXPECT_EQ(b.scaleTables[t][k], defaults[t]);
    EXPECT_FLOAT_EQ(engine.tracker()->smoothing, 100.0f);
}

TEST_F(EngineControls, Conversions) {
    struct Case {
        const char* name;
        float b;
        float Voice::*field;
        float expected;
    };
    const Case cases[] = {
        {"random", 100.0f, &Voice::randomDepth, 1.0f},
        {"random", 100.0f, &Voice::detune, 0.09765625f},
        {"random", -5.0f, &Voice::randomDepth, 0.0f},
        {"random", -5.0f, &Voice::detune, 0.0f},
        {"random", 250.0f, &Voice::randomDepth, 1.0f},
        {"random", 250.0f, &Voice::detune, 0.244140625f},
        {"random", 1.0e6f, &Voice::detune, 25.0f},
        {"formant", -50.0f, &Voice::formantRatio, 0.75f},
        {"formant", 50.0f, &Voice::formantRatio, 1.25f},
        {"formant", 60.0f, &Voice::formantRatio, 1.25f},
        {"formant", 20.0f, &Voice::formantRatio, 1.1f},
        {"quantize", 0.0f, &Voice::quantizeFactor, 1.0f},
        {"quantize", 100.0f, &Voice::quantizeFactor, 0.0f},
        {"quantize", 30.0f, &Voice::quantizeFactor, 0.7f},
        {"quantize", 130.0f, &Voice::quantizeFactor, 0.0f},
        {"quantize", -10.0f, &Voice::quantizeFactor, 1.0f},
    };
    for (const Case& c : cases) {
        engine.setControl(c.name, 2.0f, c.b);
        EXPECT_FLOAT_EQ(bank().voices[2].*c.field, c.expected) << c.name << " " << c.b;
    }
}

TEST_F(EngineControls, TuningAndKey) {
    struct Case {
        const char* name;
        float a;
        float tune;
        int key;
    };
    const Case cases[] = {
        {"tune", 440.0f, 0.0f, 0},
        {"tune", 427.0f, -0.5f, 0},
        {"tune", 453.0f, 0.5f, 0},
        {"tune", 446.0f, 12.0f * std::log2(446.0f / 440.0f), 0},
        {"tuneval", 0.25f, 0.25f, 0},
        {"tuneval", -0.7f, -0.5f, 0},
        {"tuneval", 0.9f, 0.5f, 0},
        {"basekey", 13.0f, 0.0f, 1},
        {"basekey", -1.0f, 0.0f, 0},
        {"basekey", 11.9f, 0.0f, 11},
        {"basekey", -13.5f, 0.0f, 0},
        {"basekey", 5.0f, 0.0f, 5},
        {"basekey", 1.0e20f, 0.0f, static_cast<int>(std::fmod(1.0e20f, 12.0f))},
    };
    for (const Case& c : cases) {
        engine.init(44100.0f);
        engine.setControl(c.name, c.a, 0.0f);
        EXPECT_NEAR(bank().tuneOffset, c.tune, 2e-5) << c.name << " " << c.a;
        EXPECT_EQ(bank().baseKey, c.key) << c.name << " " << c.a;
    }
}

TEST_F(EngineControls, VoiceNumbersTruncateExceptMidiWhichRoundsDown) {
    engine.setControl("pri_gain_l", -0.9f, 0.25f); // truncates to voice 0
    EXPECT_FLOAT_EQ(bank().voices[0].primary.gainLeft, 0.25f);
    engine.setControl("sec_gain_r", 4.99f, 0.125f);
    EXPECT_FLOAT_EQ(bank().voices[4].secondary.gainRight, 0.125f);
    engine.setControl("midi", 0.5f, 64.0f); // rounds down to 0: ignored
    engine.setControl("midi", 1.9f, 62.0f);
    engine.setControl("midi", 0.0f, 61.0f);
    engine.setControl("midi", 5.0f, 61.0f);
    engine.setControl("midi", -0.5f, 61.0f);
    EXPECT_FLOAT_EQ(bank().voices[1].midiNote, 62.0f);
    for (int v : {0, 2, 3, 4}) EXPECT_FLOAT_EQ(bank().voices[v].midiNote, -1.0f) << v;
}

TEST_F(EngineControls, IgnoredNamesAndIndices) {
    engine.setControl("basekey", 5.0f, 0.0f);
    const VoiceBank before = *engine.bank();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine.setControl("pri_gain_l", 5.0f, 0.0f);
    engine.setControl("pri_gain_l", -1.0f, 0.0f);
    engine.setControl("random", nan, 50.0f);
    engine.setControl("Random", 1.0f, 50.0f);
    engine.setControl("random ", 1.0f, 50.0f);
    engine.setControl("tracksmooth", 0.0f, 0.0f); // the engine routes nothing to the tracker
    engine.setControl("", 1.0f, 1.0f);
    engine.setControl(nullptr, 1.0f, 1.0f);
    // NaN amounts would slip through every clamp; they are ignored.
    engine.setControl("formant", 1.0f, nan);
    engine.setControl("quantize", 1.0f, nan);
    engine.setControl("random", 1.0f, nan);
    engine.setControl("tune", nan, 0.0f);
    engine.setControl("tune", -5.0f, 0.0f);
    engine.setControl("basekey", nan, 0.0f);
    // An infinite key has no remainder; it must not leave a key outside 0..11.
    engine.setControl("basekey", inf, 0.0f);
    engine.setControl("basekey", -inf, 0.0f);
    const VoiceBank& after = *engine.bank();
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(after.voices[v].primary.gainLeft, before.voices[v].primary.gainLeft);
        EXPECT_EQ(after.voices[v].randomDepth, before.voices[v].randomDepth);
        EXPECT_EQ(after.voices[v].formantRatio, before.voices[v].formantRatio);
        EXPECT_EQ(after.voices[v].quantizeFactor, before.voices[v].quantizeFactor);
    }
    EXPECT_EQ(after.tuneOffset, before.tuneOffset);
    EXPECT_EQ(after.baseKey, before.baseKey);
    EXPECT_FLOAT_EQ(engine.tracker()->smoothing, 100.0f);
}

TEST_F(EngineControls, GainsSetActiveAndTrackerGainIsUnclamped) {
    engine.setControl("sec_gain_l", 3.0f, 0.0f);
    EXPECT_TRUE(bank().voices[3].secondary.active);
    engine.setControl("sec_gain_r", 3.0f, 0.0f);
    EXPECT_FALSE(bank().voices[3].secondary.active);
    engine.setControl("sec_gain_r", 3.0f, -2.0f);
    EXPECT_TRUE(bank().voices[3].secondary.active);
    EXPECT_FLOAT_EQ(bank().voices[3].secondary.gainRight, -2.0f);

    engine.setControl("pitchtrack_gain", 31.62f, 0.0f);
    EXPECT_FLOAT_EQ(engine.trackerGain(), 31.62f);
    engine.setControl("pitchtrack_gain", -4.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine.trackerGain(), -4.0f);
}

TEST_F(EngineControls, ResetClearsSignalStateKeepsControls) {
    engine.setControl("midi", 1.0f, 64.0f);
    engine.setControl("midi", 2.0f, 0.0f);
    engine.setControl("random", 3.0f, 40.0f);
    engine.setControl("formant", 4.0f, 10.0f);
    engine.setControl("pri_gain_l", 4.0f, 0.0f);
    engine.setControl("basekey", 4.0f, 0.0f);
    engine.setControl("tune", 450.0f, 0.0f);
    engine.setControl("pitchtrack_gain", 2.0f, 0.0f);
    const float tune = bank().tuneOffset;

    std::vector<float> in(3000), l(3000), r(3000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.03f * static_cast<float>(i));
    engine.process(3000, in.data(), 1, l.data(), r.data(), 1);
    ASSERT_NE(engine.tracker()->time, 0);

    engine.reset();
    const VoiceBank& b = *engine.bank();
    EXPECT_EQ(engine.tracker()->time, 0);
    EXPECT_EQ(b.writePos, 0);
    EXPECT_FALSE(b.pitchValid);
    EXPECT_FLOAT_EQ(b.inputPeriod, 128.0f);
    for (float v : b.buffer) ASSERT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(b.randomDelay.x1, 8192.0f);
    EXPECT_FLOAT_EQ(b.randomDelay.phase, 1.0f);
    EXPECT_EQ(b.voices[1].midiNote, 0.0f); // a held MIDI note falls back to MIDI mode without a note
    EXPECT_EQ(b.voices[2].midiNote, 0.0f);
    EXPECT_EQ(b.voices[3].midiNote, -1.0f);
    EXPECT_FLOAT_EQ(b.voices[3].randomDepth, 0.4f);
    EXPECT_FLOAT_EQ(b.voices[4].formantRatio, 1.05f);
    EXPECT_EQ(b.voices[4].primary.gainLeft, 0.0f);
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
    EXPECT_EQ(b.scaleTables[1][0], 4);
    EXPECT_FLOAT_EQ(engine.trackerGain(), 1.0f);
    EXPECT_FLOAT_EQ(b.voices[3].randomDepth, 0.4f);
    EXPECT_EQ(b.voices[4].primary.gainLeft, 0.0f);
}

TEST_F(EngineControls, UnusableRatesKeepThePreviousRate) {
    engine.setRate(96000.0f);
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        engine.setRate(bad);
        engine.init(bad);
        EXPECT_FLOAT_EQ(engine.bank()->sampleRate, 96000.0f);
        EXPECT_EQ(engine.tracker()->holdLength, 4800);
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
    const char* names[] = {"midi",   "tuneval", "basekey",  "tune",
                           "random", "formant", "quantize", "pitchtrack_gain"};
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto pick = [&]() { return wild[next() % (sizeof(wild) / sizeof(wild[0]))]; };

    CorinEngine e;
    e.init(44100.0f);
    std::vector<float> x(512), l(512), r(512);
    for (int block = 0; block < 400; ++block) {
        for (int k = 0; k < 4; ++k) {
            const float voice = static_cast<float>(next() % 7) - 1.0f;
            e.setControl(names[next() % 8], next() % 2 ? voice : pick(), pick());
            e.setControl(next() % 2 ? "pri_gain_l" : "sec_gain_r", voice,
                         static_cast<float>(next() % 5) * 0.5f - 1.0f);
        }
        if (block % 10 == 0) {
            int values[12];
            for (int& v : values) v = static_cast<int>(next() % 600) - 300;
            values[next() % 12] = 100;
            e.setScale(static_cast<int>(next() % 6), values, 100);
        }
        if (block % 97 == 0) e.setRate(static_cast<float>(8000 + next() % 376000));
        for (int i = 0; i < 512; ++i)
            x[i] = static_cast<float>(0.5 * std::sin(0.02 * (block * 512 + i) * (1.0 + 0.001 * block)));
        e.process(512, x.data(), 1, l.data(), r.data(), 1);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "block " << block << " sample " << i;
    }
}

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
