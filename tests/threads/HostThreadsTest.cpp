// The plug-in between a host's audio thread and its user-interface thread, loaded through its entry
// point. Each scenario runs for a bounded time, pinned to one core and to two.
#include "ThreadHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <tuple>

namespace tolvane::threads {
namespace {

using namespace std::chrono_literals;

// Parameter rows as the host sees them.
constexpr int kPreset = 0;
constexpr int kDirect = 6;
constexpr int kDual = 9;
// Voices count from 0 here: a row is 15 + 8 * voice + offset. The level of the third voice is 15 +
// 16 + 6 = 37.
constexpr int kVoiceBase = 15; // h1 on; each harmony voice has eight rows
constexpr int kOn = 0, kScale = 2, kQuantise = 5, kLevel = 6, kPan = 7;
constexpr int kNumParams = 104;
// Spreads the scales 0 to 36 evenly over 0 to 1: scale 19 becomes 19/36, about 0.528.
constexpr float scaleValue(int scale) {
    return static_cast<float>(scale) / 36.0f;
}
constexpr int kScaleMidi = 0;
constexpr int kScaleUnison = 19;
// These nine rows have one value for all presets, so the preset test writes them once and expects
// the same value whichever preset is current.
constexpr bool isGlobal(int i) {
    return i == 2 || i == 3 || i == 4 || i == 5 || i == 95 || i == 99 || i == 100 || i == 102 || i == 103;
}

class HostThreads : public ::testing::TestWithParam<Cores> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all. Two threads on a single core
        // would only repeat the other case.
        if (GetParam() == Cores::two && !twoCoresAvailable()) {
            GTEST_SKIP() << "one core only";
        }
        ASSERT_NE(module.entry(), nullptr) << module.error();
    }
    // Shared by all tests and loaded once; each test makes its own plug-in instance from it
    // through ThreadHost.
    const hardening::PluginModule& module = sharedModule();
};

std::string coresParamName(const ::testing::TestParamInfo<Cores>& info) {
    return coresName(info.param);
}

// What the audio thread does each block while the editor opens and closes.
enum class AudioLoad { midiProgramChanges, automation, levelMeter };

class EditorAgainstAudio : public ::testing::TestWithParam<std::tuple<AudioLoad, Cores>> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) == Cores::two && !twoCoresAvailable()) {
            GTEST_SKIP() << "one core only";
        }
        ASSERT_NE(module.entry(), nullptr) << module.error();
    }
    const hardening::PluginModule& module = sharedModule();
};

TEST_P(EditorAgainstAudio, OpenIdleCloseLoopsNeverMeetTheAudioThread) {
    const auto [load, cores] = GetParam();
    ThreadHost host(module);
    ASSERT_TRUE(host.loaded());
    const std::vector<float> loud = tone(220.0, host.blockSize(), 44100.0, 0.95);
    const std::vector<float> quiet(static_cast<std::size_t>(host.blockSize()), 0.0f);
    // A fixed seed repeats the same values in each run, though not the same interleaving. Only the
    // audio side draws from it once the threads run.
    std::mt19937 random(7);
    long round = 0;
    bool finite = true;
    const auto audio = [&] {
        ++round;
        const std::vector<float>& input = round % 2 ? loud : quiet;
        if (load == AudioLoad::midiProgramChanges) {
            host.block(input,
                       {{static_cast<int>(round % 64), 0xC0, static_cast<unsigned char>(round % 4), 0}});
        } else if (load == AudioLoad::automation) {
            // Lanes of scale, level and pan of every harmony voice, once a block, as a host plays them.
            const int voice = static_cast<int>(round % 4);
            // The remainder by 37 gives 0 to 36, so each value lands exactly on a scale. The voice
            // moves on by one each round, and four rounds cover all four.
            host.setParameter(kVoiceBase + 8 * voice + kScale, scaleValue(static_cast<int>(random() % 37)));
            // Dividing 0 to 99 by 99 reaches both ends of the range, 0 and 1.
            host.setParameter(kVoiceBase + 8 * voice + kLevel, static_cast<float>(random() % 100) / 99.0f);
            host.setParameter(kVoiceBase + 8 * voice + kPan, static_cast<float>(random() % 100) / 99.0f);
            host.setParameter(kDirect + 1, static_cast<float>(random() % 100) / 99.0f);
            host.block(input);
        } else {
            host.block(input);
        }
        // Once false it stays false, so one bad block anywhere in the run is still known at the
        // end. It is read only after the audio thread has stopped.
        finite = finite && host.outputFinite();
    };
    // Declared outside the loop because every open below, the last one included, is given its
    // handle.
    const ParentWindow parent;
    if (parent.wanted()) {
        ASSERT_NE(parent.handle(), nullptr) << "no X display for the real window";
    }
    long cycles = 0;
    const auto ui = [&] {
        // The open must answer 1 on each pass. A failed one leaves the lambda before the count, so
        // cycles holds complete passes.
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, parent.handle()), 1);
        for (int i = 0; i < 3; ++i) {
            host.dispatch(effEditIdle);
        }
        host.dispatch(effEditClose);
        ++cycles;
    };
    const long rounds = runTogether(cores, 1500ms, ui, audio);
    EXPECT_GT(cycles, 0);
    EXPECT_GT(rounds, 0);
    EXPECT_TRUE(finite);
    // The editor still opens and shows after all this.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent.handle()), 1);
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
    std::printf("%s: %ld editor cycles against %ld audio blocks\n", coresName(cores), cycles, rounds);
}

std::string editorParamName(const ::testing::TestParamInfo<std::tuple<AudioLoad, Cores>>& info) {
    // Picked by the enum's number, so this list must keep the order of AudioLoad.
    const char* loads[] = {"MidiProgramChanges", "Automation", "LevelMeter"};
    return std::string(loads[static_cast<int>(std::get<0>(info.param))]) + coresName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(, EditorAgainstAudio,
                         ::testing::Combine(::testing::Values(AudioLoad::midiProgramChanges,
                                                              AudioLoad::automation, AudioLoad::levelMeter),
                                            ::testing::Values(Cores::one, Cores::two)),
                         editorParamName);

// A value of its own for every row of every preset; globals live in preset 1 for all.
float presetValue(int program, int index) {
    if (isGlobal(index)) {
        // MIDI on channel 1 (where the program changes come), link off.
        return index == 2 ? 0.0f : index == 95 ? 0.25f : 0.3f + 0.01f * static_cast<float>(index % 64);
    }
    // Gives each preset and row its own value strictly between 0 and 1. Preset 0, row 1 gets
    // 2/418; preset 3, row 103 gets 416/418. A value that strays to another row or preset can
    // therefore be recognised.
    return static_cast<float>(program * kNumParams + index + 1) / static_cast<float>(4 * kNumParams + 2);
}

TEST_P(HostThreads, ProgramChangesFromBothThreadsLeaveEveryPresetAsStored) {
    ThreadHost host(module);
    ASSERT_TRUE(host.loaded());
    for (int p = 0; p < 4; ++p) {
        host.dispatch(effSetProgram, 0, p);
        // Starts at 1 because row 0 is the preset itself: writing it could change the preset that
        // the loop is filling.
        for (int i = 1; i < kNumParams; ++i) {
            if (!isGlobal(i) || p == 0) {
                host.setParameter(i, presetValue(p, i));
            }
        }
    }
    const std::vector<float> input = tone(220.0, host.blockSize(), 44100.0, 0.5);
    // One generator for each thread, since a shared one would itself be a data race.
    std::mt19937 uiRandom(11), audioRandom(13);
    const auto audio = [&] {
        std::vector<Midi> changes;
        for (int k = 0; k < 4; ++k) {
            // Offsets 0, 16, 32 and 48: the preset changes four times inside one block while the
            // other thread selects presets too.
            changes.push_back({16 * k, 0xC0, static_cast<unsigned char>(audioRandom() % 4), 0});
        }
        host.block(input, changes);
    };
    // Neither side writes a parameter during the run, so any value that differs afterwards was
    // changed by switching presets.
    const auto ui = [&] { host.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(uiRandom() % 4)); };
    runTogether(GetParam(), 500ms, ui, audio);

    // Either thread may have had the last word, so only the range can be checked.
    const VstIntPtr current = host.dispatch(effGetProgram);
    EXPECT_GE(current, 0);
    EXPECT_LT(current, 4);
    int wrong = 0;
    for (int p = 0; p < 4; ++p) {
        host.dispatch(effSetProgram, 0, p);
        for (int i = 1; i < kNumParams; ++i) {
            const float expected = presetValue(isGlobal(i) ? 0 : p, i);
            // Compared exactly: the expected value comes from the function that made the stored
            // one, so a host must read back the very float it wrote.
            if (host.getParameter(i) != expected) {
                ++wrong;
                // Spells out the first five differences only; the count still covers them all.
                if (wrong <= 5) {
                    ADD_FAILURE() << "preset " << p + 1 << " row " << i << " holds " << host.getParameter(i)
                                  << " instead of " << expected;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "stored values changed";
}

// Energy of x at hz (Hann window, Goertzel).
double energyAt(const std::vector<float>& x, double hz) {
    const double n = static_cast<double>(x.size());
    // Radians per sample at a fixed rate of 44100: 220 Hz gives about 0.0313. Samples taken at
    // another rate would be measured at the wrong pitch.
    const double w = 2.0 * 3.141592653589793 * hz / 44100.0;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Fades both ends towards zero, so that a strong tone at one frequency leaks little into
        // the reading at the other.
        const double window = 0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * static_cast<double>(i) / n);
        const double s = window * x[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude from the last two states. It is not divided by the length, so compare
    // only results from equally long input; empty input gives 0.
    return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
}

// The singer at 220 Hz; h1 alone, on "MIDI" while note-ons for A 440 pour in, switched to "Unison" by the
// user-interface thread at a random moment. After the switch h1 must sing with the singer, not 440 Hz.
TEST_P(HostThreads, ASwitchAwayFromMidiAlwaysEndsOnTheNewScale) {
    ThreadHost host(module);
    ASSERT_TRUE(host.loaded());
    host.setParameter(kDirect, 0.0f);
    host.setParameter(kDual, 0.0f);
    for (int v = 0; v < 4; ++v) {
        host.setParameter(kVoiceBase + 8 * v + kOn, v == 0 ? 1.0f : 0.0f);
    }
    host.setParameter(kVoiceBase + kQuantise, 1.0f);
    long phase = 0;
    const int n = host.blockSize();
    // Each call moves the phase on by one block, which keeps the tone free of jumps from block to
    // block.
    const auto next = [&] {
        std::vector<float> x = tone(220.0, n, 44100.0, 0.5, phase);
        phase += n;
        return x;
    };
    // With 64 frames this is 128 blocks, about 0.19 s of singing before the first trial.
    for (int i = 0; i < 8192 / n; ++i) {
        host.block(next());
    }
    std::vector<Midi> notes;
    // All 200 notes fall on the first sample, which gives the block much event work that the scale
    // switch can land in.
    for (int k = 0; k < 200; ++k) {
        notes.push_back({0, 0x90, 69, 100});
    }
    std::mt19937 random(5);
    int trials = 0;
    int stuck = 0;
    double worstRatio = 0.0;
    const auto end = std::chrono::steady_clock::now() + 2500ms;
    // Runs at least 20 trials even when the time is up, and at most 400 when they go fast.
    while (trials < 20 || (std::chrono::steady_clock::now() < end && trials < 400)) {
        host.setParameter(kVoiceBase + kScale, scaleValue(kScaleMidi));
        // Up to 1.5 ms, about the length of a 64-frame block. It is drawn before the trial starts,
        // so the generator stays on this thread.
        const auto wait = std::chrono::microseconds(random() % 1500);
        // Fetched once, before the threads start: next() changes the phase and must not run on
        // both. Every audio round of the trial repeats this block.
        std::vector<float> input = next();
        runTrial(
            GetParam(),
            [&] {
                std::this_thread::sleep_for(wait);
                host.setParameter(kVoiceBase + kScale, scaleValue(kScaleUnison));
            },
            [&] { host.block(input, notes); }, 2);
        std::vector<float> out;
        for (int i = 0; i < 4096 / n; ++i) {
            host.block(next());
            // Of 64 blocks without notes only the last 32 are kept, 2048 samples, so h1 has about
            // 46 ms to reach its new pitch before it is measured.
            if (i >= 2048 / n) {
                out.insert(out.end(), host.left().begin(), host.left().end());
            }
        }
        // On the singer the fundamental at 220 Hz carries most; on the MIDI note there is none of it.
        const double singer = energyAt(out, 220.0);
        const double midiNote = energyAt(out, 440.0);
        ++trials;
        // Written as a negation so that silence (0 against 0) and a NaN count as stuck as well.
        if (!(singer > midiNote)) {
            ++stuck;
            worstRatio = midiNote / (singer + 1e-30);
        }
    }
    std::printf("%s: %d of %d trials left h1 off its new scale (440 Hz over 220 Hz: %.1f)\n",
                coresName(GetParam()), stuck, trials, worstRatio);
    EXPECT_EQ(stuck, 0);
}

TEST_P(HostThreads, MainsOffAndOnWhileABlockRuns) {
    ThreadHost host(module);
    ASSERT_TRUE(host.loaded());
    host.setParameter(kVoiceBase + kScale, scaleValue(kScaleMidi));
    const std::vector<float> input = tone(196.0, host.blockSize(), 44100.0, 0.5);
    std::vector<Midi> events;
    // Offsets rise to the end of the block and then start again: with 64 frames, k = 100 is note
    // 52 at offset 36. The 256 events keep a block busy while the mains change.
    for (int k = 0; k < 256; ++k) {
        events.push_back({k % host.blockSize(), 0x90, static_cast<unsigned char>(48 + k % 24), 100});
    }
    bool finite = true;
    const auto audio = [&] {
        host.block(input, events);
        finite = finite && host.outputFinite();
    };
    long switches = 0;
    // Each pass ends with the mains on, so the single block after the run meets an effect that is
    // switched on.
    const auto ui = [&] {
        host.dispatch(effMainsChanged, 0, 0);
        host.dispatch(effMainsChanged, 0, 1);
        ++switches;
    };
    runTogether(GetParam(), 1000ms, ui, audio);
    EXPECT_GT(switches, 0);
    EXPECT_TRUE(finite);
    host.block(input, events);
    EXPECT_TRUE(host.outputFinite());
}

INSTANTIATE_TEST_SUITE_P(, HostThreads, ::testing::Values(Cores::one, Cores::two), coresParamName);

// A window the host names but no display to make one on: the host must learn that no editor shows.
TEST(EditorWindow, OpenAnswersZeroWhenNoRealWindowCouldBeMade) {
    const hardening::PluginModule& module = sharedModule();
    ASSERT_NE(module.entry(), nullptr) << module.error();
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv need not stay valid once the environment changes.
    const std::string saved = display != nullptr ? display : "";
    // Holds for the whole process. The inner scope destroys the host before the variable is put
    // back.
    unsetenv("DISPLAY");
    {
        ThreadHost host(module);
        ASSERT_TRUE(host.loaded());
        // A made-up window number: without a display there is nothing to look it up on, and it
        // only has to be non-null.
        void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x2a00001));
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 0);
        // A host may still send idle and close after a refused open, and the plug-in must bear
        // both.
        host.dispatch(effEditIdle);
        host.dispatch(effEditClose);
        // Without a window of the host's the editor still opens on a frame of its own, as before.
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 1);
        host.dispatch(effEditIdle);
        host.dispatch(effEditClose);
    }
    // Restored only if it was set before, since an unset variable differs from an empty one.
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

} // namespace
} // namespace tolvane::threads
