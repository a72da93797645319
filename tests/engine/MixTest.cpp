#include "CorinEngine.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Path {
    int voice;
    bool secondary;
};
// The fixed mixing order: h1, h1 double, ..., h4 double, direct, dual.
const Path kOrder[] = {{1, false}, {1, true},  {2, false}, {2, true},  {3, false},
                       {3, true},  {4, false}, {4, true},  {0, false}, {0, true}};

void setGains(CorinEngine& e, const Path& p, float l, float r) {
    const float v = static_cast<float>(p.voice);
    e.setControl(p.secondary ? EngineControl::secGainLeft : EngineControl::priGainLeft, v, l);
    e.setControl(p.secondary ? EngineControl::secGainRight : EngineControl::priGainRight, v, r);
}

void silenceAll(CorinEngine& e) {
    for (const Path& p : kOrder) setGains(e, p, 0.0f, 0.0f);
}

std::vector<float> testInput(int n) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.4 * std::sin(2.0 * kPi * 196.0 * i / 44100.0) +
                                  0.1 * std::sin(2.0 * kPi * 588.0 * i / 44100.0));
    return x;
}

void configure(CorinEngine& e) {
    e.init(44100.0f);
    for (int v = 0; v < 5; ++v) {
        e.setControl(EngineControl::random, static_cast<float>(v), 20.0f * v);
        e.setControl(EngineControl::formant, static_cast<float>(v), -10.0f * v);
        e.setControl(EngineControl::quantize, static_cast<float>(v), 25.0f * v);
    }
}

// One sample of the bank by the plain rules: random delay, ring write, then every path's
// PitchShifter::process added in the fixed order.
void referenceSample(VoiceBank& b, float x, float& left, float& right) {
    b.randomDelay.update(b.voices.data());
    b.buffer[b.writePos] = x;
    b.writePos = (b.writePos + 1) & kRingMask;
    left = 0.0f;
    right = 0.0f;
    for (const Path& p : kOrder) {
        Voice& v = b.voices[p.voice];
        PitchShifter& s = p.secondary ? v.secondary : v.primary;
        const float y = (p.voice == 0 && !p.secondary)
                            ? x
                            : s.process(b.buffer.data(), b.writePos, b.inputPeriod, v.formantRatio);
        left += y * s.gainLeft;
        right += y * s.gainRight;
    }
}

TEST(EngineMix, PathsAddInTheFixedOrder) {
    const int n = 6000;
    const auto x = testInput(n);
    // Each path alone at gains (1, 1) gives its own signal; the shifters do not depend on each other.
    std::vector<std::vector<float>> alone;
    for (const Path& p : kOrder) {
        CorinEngine e;
        configure(e);
        silenceAll(e);
        setGains(e, p, 1.0f, 1.0f);
        std::vector<float> l(n), r(n);
        e.process(n, x.data(), 1, l.data(), r.data(), 1);
        alone.push_back(l);
    }
    CorinEngine e;
    configure(e);
    const float gl[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.1f};
    for (int k = 0; k < 10; ++k) setGains(e, kOrder[k], gl[k], 1.0f - gl[k]);
    std::vector<float> l(n), r(n);
    e.process(n, x.data(), 1, l.data(), r.data(), 1);
    for (int i = 0; i < n; ++i) {
        float el = 0.0f, er = 0.0f;
        for (int k = 0; k < 10; ++k) {
            el += alone[k][i] * gl[k];
            er += alone[k][i] * (1.0f - gl[k]);
        }
        ASSERT_EQ(l[i], el) << i;
        ASSERT_EQ(r[i], er) << i;
    }
}

// The bank's own loop (shared lag, countdowns of the mark rules) against the per-sample rules written
// out with PitchShifter::process, on a tracked voice with every random delay moving.
TEST(EngineMix, BankLoopMatchesThePerSampleRules) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    VoiceBank fast, reference;
    PitchTrack tracker;
    tracker.init(44100.0f);
    for (VoiceBank* b : {&fast, &reference}) {
        b->init(44100.0f);
        for (int v = 0; v < 5; ++v) {
            const float f = static_cast<float>(v);
            b->setControl(EngineControl::random, f, 30.0f + 15.0f * v);
            b->setControl(EngineControl::formant, f, 12.5f * (v - 2));
            b->setControl(EngineControl::quantize, f, 20.0f * v);
        }
        b->setControl(EngineControl::secGainLeft, 2.0f, 0.0f);
        b->setControl(EngineControl::secGainRight, 2.0f, 0.0f);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i == 30000) {
            // Reactivate a frozen path on both.
            fast.setControl(EngineControl::secGainLeft, 2.0f, 0.5f);
            reference.setControl(EngineControl::secGainLeft, 2.0f, 0.5f);
        }
        if (tracker.process(x[i])) {
            const float note = tracker.unvoiced ? 0.0f : tracker.note;
            const float period = tracker.unvoiced ? 0.0f : tracker.period;
            fast.setPitch(note, period);
            reference.setPitch(note, period);
        }
        float l, r;
        fast.processSample(x[i], l, r);

        float el, er;
        referenceSample(reference, x[i], el, er);
        ASSERT_EQ(l, el) << i;
        ASSERT_EQ(r, er) << i;
    }
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(fast.voices[v].secondary.analysisMark, reference.voices[v].secondary.analysisMark);
        EXPECT_EQ(fast.voices[v].secondary.synthesisMark, reference.voices[v].secondary.synthesisMark);
    }
}

// The engine's block loop groups the active shifted paths in lanes of four and runs the rest on their own:
// for every count of active paths (and a few scattered sets) its output must equal the per-sample rules.
// The lanes live on from block to block: blocks of every size, a path switched off and on again, a
// formant change and a read of the bank between blocks must not show in the output either, whether the
// shifters are written back after every call or only when the bank is read.
class EngineLanes : public ::testing::TestWithParam<unsigned> {};

void expectBlockLoopMatchesThePerSampleRules(unsigned mask, bool publishEveryCall) {
    // mask bit k: shifted path k of h1, h1 double, ..., h4 double, dual
    const Path shifted[9] = {{1, false}, {1, true},  {2, false}, {2, true}, {3, false},
                             {3, true},  {4, false}, {4, true},  {0, true}};
    const signals::SyntheticVoice voice;
    const int n = std::min<int>(80000, static_cast<int>(voice.samples().size()));
    const float* x = voice.samples().data();

    CorinEngine engine;
    engine.init(44100.0f);
    engine.setPublishEveryCall(publishEveryCall);
    VoiceBank reference;
    reference.init(44100.0f);
    PitchTrack tracker;
    tracker.init(44100.0f);
    auto both = [&](EngineControl name, float a, float b) {
        engine.setControl(name, a, b);
        reference.setControl(name, a, b);
    };
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        both(EngineControl::random, f, 10.0f + 20.0f * v);
        both(EngineControl::formant, f, 12.5f * (v - 2));
        both(EngineControl::quantize, f, 20.0f * v);
    }
    for (int k = 0; k < 9; ++k) {
        const bool on = (mask >> k) & 1u;
        const float v = static_cast<float>(shifted[k].voice);
        both(shifted[k].secondary ? EngineControl::secGainLeft : EngineControl::priGainLeft, v,
             on ? 0.3f + 0.05f * k : 0.0f);
        both(shifted[k].secondary ? EngineControl::secGainRight : EngineControl::priGainRight, v,
             on ? 0.7f - 0.05f * k : 0.0f);
    }

    int toggled = -1; // the first active path, switched off and on again
    for (int k = 0; k < 9 && toggled < 0; ++k)
        if ((mask >> k) & 1u) toggled = k;
    const int blocks[] = {512, 1, 16, 3, 700, 64, 1, 1, 4096, 37};
    bool off = false, formantMoved = false, read = false;
    std::vector<float> l(n), r(n);
    VoiceBank& b = reference;
    for (int i = 0, block = 0; i < n; block = (block + 1) % 10) {
        if (toggled >= 0 && !off && i >= 20000) {
            const float v = static_cast<float>(shifted[toggled].voice);
            both(shifted[toggled].secondary ? EngineControl::secGainLeft : EngineControl::priGainLeft, v,
                 0.0f);
            both(shifted[toggled].secondary ? EngineControl::secGainRight : EngineControl::priGainRight, v,
                 0.0f);
            off = true;
        }
        if (toggled >= 0 && off && i >= 50000 && !b.voices[shifted[toggled].voice].primary.active &&
            !b.voices[shifted[toggled].voice].secondary.active) {
            const float v = static_cast<float>(shifted[toggled].voice);
            both(shifted[toggled].secondary ? EngineControl::secGainLeft : EngineControl::priGainLeft, v,
                 0.25f);
        }
        if (!formantMoved && i >= 30000) {
            both(EngineControl::formant, 3.0f, 40.0f);
            formantMoved = true;
        }
        if (!read && i >= 40000) {
            EXPECT_EQ(engine.bank()->writePos, b.writePos);
            read = true;
        }
        const int m = std::min(blocks[block], n - i);
        engine.process(m, x + i, 1, l.data() + i, r.data() + i, 1);
        for (const int end = i + m; i < end; ++i) {
            if (tracker.process(x[i]))
                b.setPitch(tracker.unvoiced ? 0.0f : tracker.note, tracker.unvoiced ? 0.0f : tracker.period);
            float el, er;
            referenceSample(b, x[i], el, er);
            ASSERT_EQ(l[i], el) << "sample " << i;
            ASSERT_EQ(r[i], er) << "sample " << i;
        }
    }
    // Read at the end, the shifters hold the grains the lanes ran.
    const VoiceBank& ran = *engine.bank();
    for (int v = 0; v < 5; ++v) {
        const PitchShifter* pairs[2][2] = {{&ran.voices[v].primary, &b.voices[v].primary},
                                           {&ran.voices[v].secondary, &b.voices[v].secondary}};
        for (const auto& pair : pairs) {
            const PitchShifter& got = *pair[0];
            const PitchShifter& want = *pair[1];
            EXPECT_EQ(got.positionA, want.positionA) << "voice " << v;
            EXPECT_EQ(got.positionB, want.positionB) << "voice " << v;
            EXPECT_EQ(got.envelopeA, want.envelopeA) << "voice " << v;
            EXPECT_EQ(got.envelopeB, want.envelopeB) << "voice " << v;
            EXPECT_EQ(got.analysisMark, want.analysisMark) << "voice " << v;
            EXPECT_EQ(got.synthesisMark, want.synthesisMark) << "voice " << v;
        }
    }
}

TEST_P(EngineLanes, BlockLoopMatchesThePerSampleRules) {
    expectBlockLoopMatchesThePerSampleRules(GetParam(), true);
}

TEST_P(EngineLanes, BlockLoopMatchesThePerSampleRulesWithShiftersWrittenBackOnlyWhenRead) {
    expectBlockLoopMatchesThePerSampleRules(GetParam(), false);
}

// Positions off the lanes' 2^-24 grid (a period below 1/2, which no tracker reports) send the bank to the
// per-sample rules in the middle of a block, and it stays there while the marks are off the grid.
TEST(EngineMix, PeriodOffTheLanesGridFallsBackToThePerSampleRules) {
    const int n = 48 * 256;
    const auto x = testInput(n);
    VoiceBank fast, plain;
    for (VoiceBank* bank : {&fast, &plain}) {
        bank->init(44100.0f);
        for (int v = 0; v < 5; ++v) {
            bank->setControl(EngineControl::formant, static_cast<float>(v), 10.0f * (v - 2));
            bank->setControl(EngineControl::secGainLeft, static_cast<float>(v), 0.3f);
        }
    }
    const float offGrid = std::nextafter(0.3f, 1.0f); // an odd multiple of 2^-25
    // The block loop as the engine runs it, the lanes kept from block to block.
    for (int i = 0; i < n; i += 256) {
        fast.resumeBlock();
        for (int j = i; j < i + 256; ++j) {
            const float period = j < 3000 ? 180.0f : (j < 7000 ? offGrid : 150.0f);
            if (j % 500 == 0) {
                fast.setPitch(57.0f, period);
                plain.setPitch(57.0f, period);
            }
            float l, r, el, er;
            fast.processBlockSample(x[j], l, r);
            referenceSample(plain, x[j], el, er);
            ASSERT_EQ(l, el) << j;
            ASSERT_EQ(r, er) << j;
        }
        fast.publishBlock();
    }
}

INSTANTIATE_TEST_SUITE_P(ActivePathSets, EngineLanes,
                         ::testing::Values(0x000u, 0x001u, 0x100u, 0x003u, 0x007u, 0x00Fu, 0x01Fu, 0x03Fu,
                                           0x07Fu, 0x0FFu, 0x1FFu, 0x155u, 0x0AAu, 0x1C3u, 0x16Du),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                             char name[16];
                             std::snprintf(name, sizeof name, "paths_%03x", param.param);
                             return std::string(name);
                         });

TEST(EngineMix, ResetAndBlockSplitsDoNotChangeTheOutput) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    const int n = static_cast<int>(x.size());
    CorinEngine fresh, used;
    configure(fresh);
    configure(used);
    std::vector<float> l(n), r(n), l2(n), r2(n);
    fresh.process(n, x.data(), 1, l.data(), r.data(), 1);

    // A run of other audio, then reset: the same output as a fresh engine, in uneven blocks.
    used.process(n / 2, x.data() + n / 3, 1, l2.data(), r2.data(), 1);
    used.reset();
    const int sizes[] = {1, 511, 64, 3, 1024, 17, 256};
    for (int i = 0, k = 0; i < n; ++k) {
        const int count = std::min(sizes[k % 7], n - i);
        used.process(count, x.data() + i, 1, l2.data() + i, r2.data() + i, 1);
        i += count;
    }
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(l2[i], l[i]) << i;
        ASSERT_EQ(r2[i], r[i]) << i;
    }
}

TEST(EngineMix, DirectPathHasNoDelayAndNoActiveTest) {
    CorinEngine e;
    e.init(44100.0f);
    silenceAll(e);
    setGains(e, {0, false}, 1.0f, 1.0f);
    const auto x = testInput(3000);
    std::vector<float> l(3000), r(3000);
    e.process(3000, x.data(), 1, l.data(), r.data(), 1);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, x);

    // Gains (0, 0) clear active; gains written behind its back are still mixed.
    setGains(e, {0, false}, 0.0f, 0.0f);
    VoiceBank& bank = const_cast<VoiceBank&>(*e.bank());
    ASSERT_FALSE(bank.voices[0].primary.active);
    bank.voices[0].primary.gainLeft = 0.5f;
    e.process(3000, x.data(), 1, l.data(), r.data(), 1);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(l[i], 0.5f * x[i]);
        ASSERT_EQ(r[i], 0.0f);
    }
}

// Controls may come from the host's parameter thread while a block runs; they land between two samples
// of that block. Here every shifted path is switched off once the block has passed sample 1000: from a
// little later on the output is the direct path alone.
TEST(EngineMix, GainChangeDuringABlockLandsBetweenTwoSamples) {
    CorinEngine e;
    e.init(44100.0f);
    setGains(e, {0, false}, 1.0f, 1.0f);
    const int n = 441000;
    const auto x = testInput(n);
    std::vector<float> l(n, std::numeric_limits<float>::quiet_NaN()), r(n);
    std::atomic<bool> changedInside{false};
    std::thread host([&] {
        volatile const float* seen = l.data();
        while (std::isnan(seen[1000])) std::this_thread::yield();
        for (int k = 0; k < 9; ++k) setGains(e, kOrder[k == 8 ? 9 : k], 0.0f, 0.0f);
        changedInside = std::isnan(seen[n - n / 10]);
    });
    e.process(n, x.data(), 1, l.data(), r.data(), 1);
    host.join();
    if (!changedInside) GTEST_SKIP() << "the block ended before the change was made";
    for (int i = n - n / 10; i < n; ++i) {
        ASSERT_EQ(l[i], x[i]) << i;
        ASSERT_EQ(r[i], x[i]) << i;
    }
}

TEST(EngineMix, StridesOverwriteTheOutput) {
    CorinEngine a, b;
    a.init(44100.0f);
    b.init(44100.0f);
    const int n = 2000;
    const auto x = testInput(n);
    std::vector<float> l(n), r(n);
    a.process(n, x.data(), 1, l.data(), r.data(), 1);

    // Interleaved input and output, in two slices, over what the buffer held: the engine replaces it.
    std::vector<float> xi(2 * n), out(2 * n, 1.0f);
    for (int i = 0; i < n; ++i) xi[2 * i] = x[i];
    b.process(700, xi.data(), 2, out.data(), out.data() + 1, 2);
    b.process(n - 700, xi.data() + 1400, 2, out.data() + 1400, out.data() + 1401, 2);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(out[2 * i], l[i]) << i;
        ASSERT_EQ(out[2 * i + 1], r[i]) << i;
    }

    // No input, no count: nothing happens.
    std::vector<float> keep(4, 7.0f);
    b.process(4, nullptr, 1, keep.data(), keep.data(), 1);
    b.process(0, x.data(), 1, keep.data(), keep.data(), 1);
    b.process(-3, x.data(), 1, keep.data(), keep.data(), 1);
    EXPECT_EQ(keep, std::vector<float>(4, 7.0f));
}

TEST(EngineMix, InactiveHarmonyVoiceStaysFrozen) {
    CorinEngine e;
    e.init(44100.0f);
    const auto x = testInput(8000);
    std::vector<float> l(8000), r(8000);
    e.process(2000, x.data(), 1, l.data(), r.data(), 1);
    setGains(e, {2, false}, 0.0f, 0.0f);
    const PitchShifter frozen = e.bank()->voices[2].primary;
    e.process(4000, x.data() + 2000, 1, l.data(), r.data(), 1);
    const PitchShifter& now = e.bank()->voices[2].primary;
    EXPECT_EQ(now.analysisMark, frozen.analysisMark);
    EXPECT_EQ(now.synthesisMark, frozen.synthesisMark);
    EXPECT_EQ(now.positionA, frozen.positionA);
    EXPECT_EQ(now.positionB, frozen.positionB);
    EXPECT_EQ(now.envelopeA, frozen.envelopeA);
    EXPECT_EQ(now.envelopeB, frozen.envelopeB);
    EXPECT_EQ(now.nextSlot, frozen.nextSlot);
    setGains(e, {2, false}, 0.0f, 0.3f);
    e.process(200, x.data() + 6000, 1, l.data(), r.data(), 1);
    EXPECT_NE(now.positionA, frozen.positionA);
}

TEST(EngineMix, DualVoiceAloneCopiesThePitch) {
    CorinEngine e;
    e.init(44100.0f);
    silenceAll(e);
    setGains(e, {0, true}, 1.0f, 1.0f);
    const int n = 22050;
    std::vector<float> x(n), l(n), r(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 220.0 * i / 44100.0));
    e.process(n, x.data(), 1, l.data(), r.data(), 1);
    ASSERT_TRUE(e.bank()->pitchValid);
    const double hz = signals::estimatePitchHz(l.data() + 11025, 4096, 44100.0);
    EXPECT_NEAR(signals::centsBetween(hz, 220.0), 0.0, 2.0);
}

TEST(EngineRates, EveryRateFrom8kTo384kRunsFiniteAndTracks) {
    for (float rate : {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f,
                       192000.0f, 352800.0f, 384000.0f}) {
        CorinEngine e;
        e.init(rate);
        const int n = static_cast<int>(rate * 0.5f);
        std::vector<float> x(n), l(n), r(n);
        for (int i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * i / rate));
        for (int v = 0; v < 5; ++v) e.setControl(EngineControl::random, static_cast<float>(v), 100.0f);
        e.process(n, x.data(), 1, l.data(), r.data(), 1);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << rate;
        EXPECT_TRUE(e.bank()->pitchValid) << rate;
        EXPECT_NEAR(e.tracker()->note, 69.0, 0.05)
            << rate; // 872 samples at 384 kHz: inside the interval limit
    }
}

TEST(EngineBadInput, NonFiniteBurstThenCleanVoiceIsTrackedAgain) {
    CorinEngine e;
    e.init(44100.0f);
    const int n = 44100;
    std::vector<float> x(n), l(n), r(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 220.0 * i / 44100.0));
    e.process(8820, x.data(), 1, l.data(), r.data(), 1);
    std::vector<float> burst(1000);
    for (int i = 0; i < 1000; ++i)
        burst[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    e.process(1000, burst.data(), 1, l.data(), r.data(), 1);
    // 100 ms of clean voice later the tracker holds the pitch and the output is finite again.
    e.process(4410, x.data() + 9820, 1, l.data(), r.data(), 1);
    EXPECT_TRUE(e.bank()->pitchValid);
    EXPECT_FALSE(e.tracker()->unvoiced);
    EXPECT_NEAR(e.tracker()->note, 57.0, 0.02);
    e.process(4410, x.data() + 14230, 1, l.data(), r.data(), 1);
    for (int i = 0; i < 4410; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
}

TEST(EngineBadInput, EnormousFiniteInputGivesFiniteOutput) {
    CorinEngine e;
    e.init(44100.0f);
    for (const Path& p : kOrder)
        setGains(e, p, 1.0f, 1.0f); // ten paths at unity: the worst sum the shell can ask for
    const int n = 20000;
    std::vector<float> x(n), l(n), r(n);
    const float big = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(2.0 * kPi * 220.0 * i / 44100.0)) * big;
    e.process(n, x.data(), 1, l.data(), r.data(), 1);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
    // Ordinary levels pass the direct path untouched.
    silenceAll(e);
    setGains(e, {0, false}, 1.0f, 1.0f);
    const float ordinary[3] = {0.5f, -3.0e30f, 1.0e37f};
    float ol[3], orr[3];
    e.process(3, ordinary, 1, ol, orr, 1);
    EXPECT_EQ(ol[0], 0.5f);
    EXPECT_EQ(ol[1], -3.0e30f);
    EXPECT_EQ(ol[2], 1.0e37f);
}

TEST(EngineBadInput, TinyInputLeavesNoDenormals) {
    CorinEngine e;
    e.init(44100.0f);
    for (int v = 0; v < 5; ++v) e.setControl(EngineControl::random, static_cast<float>(v), 100.0f);
    const int n = 20000;
    std::vector<float> x(n), l(n), r(n);
    for (int i = 0; i < n; ++i) x[i] = (i % 2 ? 1.0f : -1.0f) * 3.0e-39f * static_cast<float>(1 + i % 7);
    for (int block = 0; block < 3; ++block) {
        e.process(n, x.data(), 1, l.data(), r.data(), 1);
        for (int i = 0; i < n; ++i) {
            ASSERT_NE(std::fpclassify(l[i]), FP_SUBNORMAL) << i;
            ASSERT_NE(std::fpclassify(r[i]), FP_SUBNORMAL) << i;
        }
    }
    const PitchTrack& t = *e.tracker();
    for (float s : {t.filter1.y1, t.filter1.y2, t.filter2.y1, t.filter2.y2, t.integral})
        EXPECT_NE(std::fpclassify(s), FP_SUBNORMAL);
    for (float s : e.bank()->buffer) ASSERT_NE(std::fpclassify(s), FP_SUBNORMAL);
}

} // namespace
} // namespace tolvane
