#include "CorinEngine.h"
#include "HarmonyData.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {
namespace {

using signals::SyntheticVoice;
using signals::SyntheticVoiceOptions;

TEST(SyntheticVoiceFixture, IsDeterministicAndInRange) {
    SyntheticVoiceOptions o;
    o.seed = 7;
    const SyntheticVoice a(o), b(o);
    EXPECT_EQ(a.samples(), b.samples());
    o.seed = 8;
    const SyntheticVoice c(o);
    EXPECT_NE(a.samples(), c.samples());

    EXPECT_GT(a.samples().size(), 3u * 44100u);
    ASSERT_GE(a.notes().size(), 5u);
    const int cMajor[] = {0, 2, 4, 5, 7, 9, 11};
    for (const auto& n : a.notes()) {
        const int pc = static_cast<int>(n.midiNote) % 12;
        EXPECT_NE(std::find(std::begin(cMajor), std::end(cMajor), pc), std::end(cMajor));
        EXPECT_GE(signals::midiToHz(n.midiNote), 109.0);
        EXPECT_LE(signals::midiToHz(n.midiNote), 450.0);
    }
    // The estimator agrees with the known f0 on a steady stretch (vibrato moves it only slightly
    // within a 40 ms window).
    const auto& n = a.notes()[2];
    const int at = n.steady + 8820;
    const double hz = signals::estimatePitchHz(a.samples().data() + at, 1764, 44100.0);
    EXPECT_NEAR(signals::centsBetween(hz, a.f0()[at + 400]), 0.0, 15.0);
}

TEST(EstimatePitch, PureTonesAndSilence) {
    for (double hz : {82.0, 110.0, 220.0, 261.63, 440.0, 880.0}) {
        std::vector<float> x(4096);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979323846 * hz * i / 44100.0) +
                                      0.2 * std::sin(2.0 * 3.14159265358979323846 * 2 * hz * i / 44100.0));
        EXPECT_NEAR(signals::centsBetween(signals::estimatePitchHz(x.data(), 4096, 44100.0), hz), 0.0, 0.5)
            << hz;
    }
    std::vector<float> silence(4096, 0.0f);
    EXPECT_EQ(signals::estimatePitchHz(silence.data(), 4096, 44100.0), 0.0);
}

struct EngineRun {
    std::vector<float> left, right;
    std::vector<float> note;
    std::vector<char> voiced;
};

// Runs the voice through an engine sample by sample, recording the tracker's note and the bank's
// voicing after every sample.
EngineRun runEngine(CorinEngine& e, const std::vector<float>& x) {
    EngineRun run;
    const int n = static_cast<int>(x.size());
    run.left.resize(n);
    run.right.resize(n);
    run.note.resize(n);
    run.voiced.resize(n);
    for (int i = 0; i < n; ++i) {
        e.process(1, x.data() + i, 1, run.left.data() + i, run.right.data() + i, 1);
        run.note[i] = e.tracker()->note;
        run.voiced[i] = e.bank()->pitchValid;
    }
    return run;
}

class EndToEnd : public ::testing::TestWithParam<unsigned> {};

TEST_P(EndToEnd, TrackerFollowsTheSungPitch) {
    SyntheticVoiceOptions o;
    o.seed = GetParam();
    const SyntheticVoice voice(o);
    CorinEngine e;
    e.init(44100.0f);
    const EngineRun run = runEngine(e, voice.samples());

    const int settle = static_cast<int>(0.05 * 44100);
    int frames = 0, good = 0;
    for (const auto& n : voice.notes()) {
        for (int i = n.onset + settle; i < n.end; ++i) {
            ++frames;
            const double known = signals::hzToMidi(voice.f0()[i]);
            if (run.voiced[i] && std::fabs(run.note[i] - known) < 0.5) ++good;
        }
    }
    ASSERT_GT(frames, 44100);
    EXPECT_GE(static_cast<double>(good) / frames, 0.95) << good << " of " << frames;
}

TEST_P(EndToEnd, HarmonyVoiceSitsOnItsNotes) {
    SyntheticVoiceOptions o;
    o.seed = GetParam();
    const SyntheticVoice voice(o);
    CorinEngine e;
    e.init(44100.0f);
    // Only h1 on: "High 3rd|Modal 1", key C, quantise 100, direct off.
    for (int v = 0; v < 5; ++v)
        for (EngineControl g : {EngineControl::priGainLeft, EngineControl::priGainRight,
                                EngineControl::secGainLeft, EngineControl::secGainRight})
            e.setControl(g, static_cast<float>(v), 0.0f);
    e.setControl(EngineControl::priGainLeft, 1.0f, 1.0f);
    e.setControl(EngineControl::priGainRight, 1.0f, 1.0f);
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    e.setScale(1, values, kScaleGap);
    e.setControl(EngineControl::basekey, 0.0f, 0.0f);
    e.setControl(EngineControl::quantize, 1.0f, 100.0f);
    const EngineRun run = runEngine(e, voice.samples());

    const int high3[12] = {4, 0, 5, 0, 3, 4, 0, 5, 0, 3, 0, 3};
    // 93 ms windows: half a vibrato cycle. The grains replay input periods with the tracker's slight
    // lag, so shorter windows see a trace of the singer's vibrato; with quantise 0 the same frames
    // miss by 40 cents.
    const int window = 4096;
    for (const auto& n : voice.notes()) {
        const int note = static_cast<int>(n.midiNote);
        const double expectedHz = signals::midiToHz(note + high3[note % 12]);
        // Steady part: from 100 ms after the glide (output trails by up to 1.5 periods) to 50 ms
        // before the note ends.
        const int from = n.steady + 4410;
        const int to = n.end - 2205 - window;
        int frames = 0, onNote = 0;
        for (int at = from; at <= to; at += 1024) {
            const double hz = signals::estimatePitchHz(run.left.data() + at, window, 44100.0);
            ++frames;
            if (hz > 0.0 && std::fabs(signals::centsBetween(hz, expectedHz)) < 10.0) ++onNote;
        }
        ASSERT_GT(frames, 3);
        EXPECT_EQ(onNote, frames) << "note " << note << " harmony " << note + high3[note % 12];
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EndToEnd, ::testing::Values(1u, 2u, 3u));

} // namespace
} // namespace tolvane
