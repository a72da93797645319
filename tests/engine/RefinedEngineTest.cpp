// The refined engine against the harness's signals of known pitch, and the switch between the engines.
#include "RefinedEngine.h"
#include "CorinEngine.h"
#include "Harness.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

using harness::Mode;

void allPathsOn(CorinEngine& e) {
    harness::setEveryPath(e);
}

struct Stereo {
    std::vector<float> left, right;
};

Stereo render(CorinEngine& e, const std::vector<float>& x, int block, std::size_t from = 0,
              std::size_t to = static_cast<std::size_t>(-1)) {
    to = std::min(to, x.size());
    Stereo out{std::vector<float>(to - from), std::vector<float>(to - from)};
    for (std::size_t i = from; i < to; i += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), to - i));
        e.process(n, x.data() + i, 1, out.left.data() + (i - from), out.right.data() + (i - from), 1);
    }
    return out;
}

const std::vector<harness::Signal>& signals() {
    static const std::vector<harness::Signal> list = harness::harnessSignals(false);
    return list;
}

TEST(EngineSwitch, ClassicAfterAnOutingToRefinedIsTheUntouchedEngine) {
    // An engine that went to the refined mode and back, once reset, sounds as one that never left.
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    CorinEngine plain, travelled;
    for (CorinEngine* e : {&plain, &travelled}) {
        e->init(44100.0f);
        allPathsOn(*e);
    }
    travelled.setControl(EngineControl::engine, 1.0f, 0.0f);
    travelled.prepare();
    travelled.setControl(EngineControl::unvoiced, 1.0f, 0.0f);
    render(travelled, x, 512, 0, 60000);
    travelled.setControl(EngineControl::engine, 0.0f, 0.0f);
    render(travelled, x, 512, 60000, 100000);
    plain.reset();
    travelled.reset();
    const Stereo a = render(plain, x, 256), b = render(travelled, x, 256);
    ASSERT_EQ(a.left.size(), b.left.size());
    EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)));
}

TEST(EngineSwitch, GoesOverWithoutAClickAndLandsOnTheOtherEngine) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    CorinEngine switched, classic;
    for (CorinEngine* e : {&switched, &classic}) {
        e->init(44100.0f);
        allPathsOn(*e);
    }
    // Classic, refined, classic and refined again: the second trip starts the refined engine afresh.
    Stereo out = render(switched, x, 512, 0, 44100);
    switched.setControl(EngineControl::engine, 1.0f, 0.0f);
    switched.prepare();
    const Stereo middle = render(switched, x, 512, 44100, 110000);
    switched.setControl(EngineControl::engine, 0.0f, 0.0f);
    const Stereo back =
        render(switched, x, 256, 110000, 150000); // one chunk a call: the fade ends on a call's last
    switched.setControl(EngineControl::engine, 1.0f, 0.0f);
    switched.prepare();
    const Stereo again = render(switched, x, 512, 150000);
    for (const Stereo* part : {&middle, &back, &again})
        out.left.insert(out.left.end(), part->left.begin(), part->left.end());
    const Stereo reference = render(classic, x, 512);
    // The switch adds no jump that neither engine makes by itself.
    EXPECT_LE(harness::newClicks(reference.left, out.left),
              harness::newClicks(reference.left, reference.left));
    // In the middle the refined engine plays: it differs from the classic one.
    double differs = 0.0;
    for (std::size_t i = 20000; i < 60000; ++i)
        differs += std::fabs(middle.left[i] - reference.left[44100 + i]);
    EXPECT_GT(differs, 1.0);
    // Once the second crossfade is over, it is the refined engine started at that switch, sample for sample.
    CorinEngine fresh;
    fresh.init(44100.0f);
    allPathsOn(fresh);
    fresh.setControl(EngineControl::engine, 1.0f, 0.0f);
    fresh.prepare();
    fresh.reset();
    const Stereo started = render(fresh, x, 512, 150000);
    for (std::size_t i = 4000; i < started.left.size(); ++i) ASSERT_EQ(started.left[i], again.left[i]) << i;
}

TEST(EngineSwitch, AtARateTheRefinedEngineCannotHoldTheClassicOnePlays) {
    // Its lags and buffers follow the rate: a host's absurd rate must neither overflow them nor stop the
    // sound, so the classic engine plays there whatever the mode (a fuzzing seed reached this).
    const signals::SyntheticVoice voice;
    std::vector<float> x(voice.samples().begin(), voice.samples().begin() + 20000);
    for (const float rate : {1.0f, 4000.0f, 1.0e6f, 1.0e9f, std::numeric_limits<float>::max()}) {
        CorinEngine classic, asked;
        for (CorinEngine* e : {&classic, &asked}) {
            e->init(rate);
            allPathsOn(*e);
        }
        asked.setControl(EngineControl::engine, 1.0f, 0.0f);
        asked.prepare();
        const Stereo a = render(classic, x, 512), b = render(asked, x, 512);
        EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float))) << rate;
        EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float))) << rate;
        // Back at a rate it holds, the refined engine plays again.
        asked.setRate(44100.0f);
        classic.setRate(44100.0f);
        const Stereo c = render(classic, x, 512), d = render(asked, x, 512);
        EXPECT_NE(0, std::memcmp(c.left.data(), d.left.data(), c.left.size() * sizeof(float))) << rate;
    }
}

TEST(RefinedEngine, OutputDoesNotDependOnTheHostsBlockSize) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    std::vector<Stereo> outs;
    for (int block : {1, 16, 441, 512, 4096}) {
        CorinEngine e;
        e.init(44100.0f);
        allPathsOn(e);
        e.setControl(EngineControl::engine, 1.0f, 0.0f);
        e.prepare();
        e.reset();
        outs.push_back(render(e, x, block));
    }
    for (std::size_t k = 1; k < outs.size(); ++k) {
        EXPECT_EQ(0,
                  std::memcmp(outs[0].left.data(), outs[k].left.data(), outs[0].left.size() * sizeof(float)))
            << k;
        EXPECT_EQ(
            0, std::memcmp(outs[0].right.data(), outs[k].right.data(), outs[0].right.size() * sizeof(float)))
            << k;
    }
}

TEST(RefinedTracker, FollowsEveryHarnessVoiceWithoutOctaveErrors) {
    for (const harness::Signal& s : signals()) {
        SCOPED_TRACE(s.name);
        const harness::Tracking refined =
            harness::measureTracking(s, harness::runEngine(s, Mode::refined, 3));
        const harness::Tracking classic =
            harness::measureTracking(s, harness::runEngine(s, Mode::classic, 3));
        EXPECT_GE(refined.within50, 0.99);
        EXPECT_GE(refined.within50, classic.within50);
        EXPECT_EQ(refined.octaveErrors, 0.0);
        EXPECT_LE(refined.lockMs, classic.lockMs);
        EXPECT_LE(refined.lockMs, 30.0);
        EXPECT_LE(refined.highNoteCents, 10.0);
    }
}

TEST(RefinedEngine, HarmonyLandsOnTheIntervalAndMidiNotes) {
    const harness::Signal& s = signals()[0];
    for (int semitones : {-12, 4, 12}) {
        SCOPED_TRACE(semitones);
        EXPECT_LE(harness::placementCents(s, harness::runEngine(s, Mode::refined, semitones), semitones),
                  5.0);
    }
    // MIDI mode: a held E4 under a steady A3 sounds E4.
    harness::Phrase steady;
    steady.notes = {57};
    steady.seconds = {1.0};
    steady.vibratoCents = 0.0;
    const harness::Signal tone = harness::renderPhrase("a3", steady);
    CorinEngine e;
    e.init(44100.0f);
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        for (EngineControl c : {EngineControl::priGainLeft, EngineControl::priGainRight,
                                EngineControl::secGainLeft, EngineControl::secGainRight})
            e.setControl(c, f, v == 1 && c == EngineControl::priGainLeft ? 1.0f : 0.0f);
    }
    e.setControl(EngineControl::engine, 1.0f, 0.0f);
    e.prepare();
    e.reset(); // lets go of held notes
    e.setControl(EngineControl::midi, 1.0f, 64.0f);
    const Stereo out = render(e, tone.samples, 512);
    const double hz = signals::estimatePitchHz(out.left.data() + 30000, 4096, 44100.0, 200.0, 500.0);
    EXPECT_NEAR(signals::centsBetween(hz, signals::midiToHz(64.0)), 0.0, 5.0);
}

TEST(RefinedEngine, AnOctaveDownSoundsAnOctaveDown) {
    // Grains of every other cycle laid on the source's own lattice sum back to the unshifted input, which
    // is also periodic at twice its period: the pitch is looked for up to past the input's own.
    for (const char* name : {"saw", "high"}) {
        SCOPED_TRACE(name);
        const harness::Signal* s = nullptr;
        for (const harness::Signal& candidate : signals())
            if (candidate.name == name) s = &candidate;
        ASSERT_NE(s, nullptr);
        const harness::Run run = harness::runEngine(*s, Mode::refined, -12);
        std::vector<double> errors;
        for (const harness::Note& note : s->notes) {
            const int window = 2048, hop = 1024;
            for (int at = note.steady + 2205; at + window + 2205 <= note.end; at += hop) {
                const double target = 0.5 * s->f0[static_cast<std::size_t>(at + window / 2)];
                const double hz = signals::estimatePitchHz(run.output.data() + at, window, harness::kRate,
                                                           0.6 * target, 2.5 * target);
                errors.push_back(hz > 0.0 ? std::fabs(signals::centsBetween(hz, target)) : 1200.0);
            }
        }
        ASSERT_GT(errors.size(), 20u);
        std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2),
                         errors.end());
        EXPECT_LE(errors[errors.size() / 2], 50.0);
    }
    // On the sawtooth, the harmony an octave down lands at least as close as the classic engine's.
    const harness::Signal& saw = *std::find_if(signals().begin(), signals().end(),
                                               [](const harness::Signal& s) { return s.name == "saw"; });
    EXPECT_LE(harness::placementCents(saw, harness::runEngine(saw, Mode::refined, -12), -12),
              harness::placementCents(saw, harness::runEngine(saw, Mode::classic, -12), -12));
}

TEST(RefinedEngine, UnvoicedInputFadesOrPasses) {
    const harness::Signal* breath = nullptr;
    for (const auto& s : signals())
        if (s.breathStart >= 0) breath = &s;
    ASSERT_NE(breath, nullptr);
    const harness::Run fade = harness::runEngine(*breath, Mode::refined, 4);
    const harness::Run pass = harness::runEngine(*breath, Mode::refined, 4, true);
    const harness::Run classic = harness::runEngine(*breath, Mode::classic, 4);
    EXPECT_LE(harness::breathDb(*breath, fade.output), -20.0);
    EXPECT_GE(harness::breathDb(*breath, pass.output), -15.0);
    EXPECT_LE(harness::breathDb(*breath, fade.output), harness::breathDb(*breath, classic.output));
    // Within 10 ms of the tracker losing the pitch the voice is silent, until the next note locks.
    int lost = -1;
    for (int i = breath->breathStart - 4410; i < breath->breathEnd; ++i)
        if (fade.trackHz[static_cast<std::size_t>(i)] == 0.0 && lost < 0) lost = i;
    ASSERT_GE(lost, 0);
    for (int i = lost + 441; i < breath->breathEnd; ++i) {
        if (fade.trackHz[static_cast<std::size_t>(i)] > 0.0) break;
        ASSERT_EQ(fade.output[static_cast<std::size_t>(i)], 0.0f) << i - lost;
    }
}

TEST(RefinedEngine, NonFiniteInputNeitherReachesTheOutputNorStopsTheTracker) {
    const harness::Signal& s = signals()[0];
    std::vector<float> x = s.samples;
    for (std::size_t i = 20000; i < 20100; ++i)
        x[i] = i % 3 ? std::numeric_limits<float>::quiet_NaN()
                     : (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
    CorinEngine e;
    e.init(44100.0f);
    allPathsOn(e);
    e.setControl(EngineControl::engine, 1.0f, 0.0f);
    e.prepare();
    e.reset();
    const Stereo out = render(e, x, 512, 0, 60000);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
    // The next note is tracked again.
    harness::Signal rest = s;
    rest.samples = x;
    const harness::Tracking t = harness::measureTracking(rest, harness::runEngine(rest, Mode::refined, 3));
    EXPECT_GE(t.within50, 0.95);
}

TEST(RefinedEngine, ShiftedVoicesKeepTheInputsHarmonicity) {
    // Praat's own harmonicity, where Debian's praat is installed. An octave up on the high phrase, windows
    // of two source periods fell 10 dB short; on the sawtooth, downward, 3.3-3.8 dB (before its windows
    // shrank there).
    const struct {
        const char* signal;
        int semitones;
    } cases[] = {{"voice", -5}, {"voice", 7}, {"high", 12}, {"saw", -7}, {"saw", -5}};
    const std::string dir = harness::temporaryDirectory();
    std::vector<std::string> files;
    std::vector<std::size_t> inputs;
    for (const auto& c : cases) {
        const harness::Signal* s = nullptr;
        for (const harness::Signal& candidate : signals())
            if (candidate.name == c.signal) s = &candidate;
        ASSERT_NE(s, nullptr) << c.signal;
        inputs.push_back(files.size());
        files.push_back(dir + "/test-" + c.signal + "-input.wav");
        harness::writeWav(files.back(), s->samples);
        for (Mode m : {Mode::classic, Mode::refined}) {
            files.push_back(dir + "/test-" + c.signal + "-" + harness::modeName(m) +
                            std::to_string(c.semitones) + ".wav");
            harness::writeWav(files.back(), harness::runEngine(*s, m, c.semitones).output);
        }
    }
    const std::vector<double> h = harness::praatHarmonicity(files);
    if (h.empty()) GTEST_SKIP() << "praat is not installed";
    for (const std::size_t k : inputs) {
        SCOPED_TRACE(files[k + 2]);
        EXPECT_GE(h[k + 2], h[k] - 3.0);
        EXPECT_GE(h[k + 2], h[k + 1]); // never below the classic engine's
    }
}

} // namespace
} // namespace tolvane
