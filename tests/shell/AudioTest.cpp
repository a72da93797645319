// Audio blocks inside the process: mono folding and the input meter with its level steps.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tolvane {
namespace {

using test::RecordingEffect;
using test::StereoBuffers;

// Sends constant, silent, sine and extreme-valued blocks through an effect and checks the mono
// fold, the input meter and the step the meter maps to. The last test renders one long take twice,
// whole and in short blocks, and wants identical samples. Fixture tests start with a new effect
// and an empty host log, set parameters first, then process blocks and read the results from the
// effect or the output buffers. The meter carries over from call to call, so the order of blocks
// within a test matters.
class AudioTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so this also drops anything logged while
    // the effect was being constructed.
    void SetUp() override { test::hostLog() = test::HostLog{}; }
    std::unique_ptr<RecordingEffect> effect = std::make_unique<RecordingEffect>();
};

TEST_F(AudioTest, LevelSteps) {
    // The pairs sit within a float step or two on either side of -12, -6 and 0 dB, for instance
    // 10^(-12/20) = 0.2511886. Exactly 1.0 already counts as step 3, and 8.0 shows that nothing
    // lies above it.
    const std::pair<float, int> cases[] = {{0.0f, 0},       {0.2511886f, 0}, {0.25118864f, 1},
                                           {0.5011871f, 1}, {0.5011872f, 2}, {0.9999999f, 2},
                                           {1.0f, 3},       {8.0f, 3}};
    for (const auto& [meter, step] : cases) {
        EXPECT_EQ(step, CorinPlugin::levelStep(meter)) << meter;
    }
}

TEST_F(AudioTest, OppositeChannelsFoldToSilence) {
    // 0.5 * (1 - 1) is exactly 0, so exact comparison is right here. A zero meter also shows that
    // it follows the folded signal, since either channel alone would read 1.
    StereoBuffers buffers(256, 1.0f, -1.0f);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 256);
    EXPECT_EQ(0.0f, effect->getInputMeter());
    for (float m : effect->mono()) {
        ASSERT_EQ(0.0f, m);
    }
}

TEST_F(AudioTest, MonoBufferHoldsTheUngainedAverage) {
    effect->setParameter(kParamInputGain, 1.0f); // +15 dB on the meter and tracker only
    StereoBuffers buffers(8, 0.3f, 0.1f);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 8);
    // The size is the frame count of the last call, and the assertion guards the read at index 3
    // below.
    ASSERT_EQ(8u, effect->mono().size());
    EXPECT_FLOAT_EQ(0.2f, effect->mono()[3]);
    // The meter sees the average after the gain: 0.2 * 10^(15/20) = 0.2 * 5.623, about 1.125.
    EXPECT_NEAR(0.2f * std::pow(10.0f, 0.75f), effect->getInputMeter(), 1e-5);
}

TEST_F(AudioTest, MonoIsHalfTheSumOfTheChannels) {
    // The expectations on these values need denormal arithmetic. With flush-to-zero switched on,
    // tiny + tiny would become 0 and the first denormal case would fail.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    struct Case {
        float left, right, mono;
    };
    const Case cases[] = {
        {0.3f, 0.1f, 0.5f * (0.3f + 0.1f)},
        {tiny, tiny, tiny},             // the sum is exact; halving each channel first would round both to 0
        {3 * tiny, 3 * tiny, 3 * tiny}, // halved first, each channel would round up to 2 ulp
        {big, big, big},                // the sum overflows: the channels are halved first instead
        {-big, -big, -big},
    };
    for (const Case& c : cases) {
        StereoBuffers buffers(1, c.left, c.right);
        effect->processReplacing(buffers.inPtr, buffers.outPtr, 1);
        // Exact equality is intended, because the two orders of adding and halving differ just in
        // the last bits. For 3 * tiny the right order gives 3 ulp, the other one 2 + 2 = 4.
        EXPECT_EQ(c.mono, effect->mono()[0]) << c.left << " " << c.right;
    }
}

TEST_F(AudioTest, FullScaleInputReachesTheTopStepInTheFirstSample) {
    StereoBuffers buffers(1, 1.0f, 1.0f);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 1);
    // One sample is enough because the meter jumps to a higher peak at once; just its fall is
    // gradual.
    EXPECT_EQ(1.0f, effect->getInputMeter());
    EXPECT_EQ(3, effect->inputLevelStep());
}

TEST_F(AudioTest, InputGainScalesTheMeter) {
    effect->setParameter(kParamInputGain, 0.0f); // -15 dB
    StereoBuffers buffers(4096, 1.0f, 1.0f);
    // A held level must neither creep up nor sag over 16384 samples. The gain is lowered before
    // any audio, so no earlier, higher peak is still decaying: 10^(-15/20) = 0.1778, which is
    // below the first step at 0.2512.
    for (int i = 0; i < 4; ++i) {
        effect->processReplacing(buffers.inPtr, buffers.outPtr, 4096);
    }
    EXPECT_NEAR(0.1778f, effect->getInputMeter(), 1e-4);
    EXPECT_EQ(0, effect->inputLevelStep());
}

TEST_F(AudioTest, MeterFallsByTheReleaseFactorPerSample) {
    StereoBuffers loud(1, 1.0f, 1.0f);
    effect->processReplacing(loud.inPtr, loud.outPtr, 1);
    StereoBuffers quiet(1000);
    effect->processReplacing(quiet.inPtr, quiet.outPtr, 1000);
    // The single loud sample leaves the meter at 1, and each silent sample multiplies it by
    // 0.999878, giving about 0.885 after 1000. That factor belongs to 44100 Hz, the rate in force
    // until a host sets another.
    EXPECT_NEAR(std::pow(0.999878, 1000.0), effect->getInputMeter(), 1e-5);
    // Long silence ends at exactly zero, never in the denormal range.
    StereoBuffers silence(1 << 16);
    // About 2.6 million samples, while the decay from 0.885 leaves the normal float range after
    // roughly 715,000. Multiplication alone would then stall at a few thousand ulp, where rounding
    // returns the same value, so reaching zero takes an explicit cut-off.
    for (int i = 0; i < 40; ++i) {
        effect->processReplacing(silence.inPtr, silence.outPtr, 1 << 16);
    }
    EXPECT_EQ(0.0f, effect->getInputMeter());
}

TEST_F(AudioTest, EmptyBlocksWriteNothingAndLeaveTheMeter) {
    // Puts the meter at 1, so that a decay or a reset caused by the empty calls would show.
    StereoBuffers loud(1, 1.0f, 1.0f);
    effect->processReplacing(loud.inPtr, loud.outPtr, 1);
    StereoBuffers buffers(16, 0.0f, 0.0f, 5.0f);
    // The priming call ran a slice of its own, which must not count against the empty calls.
    effect->clearLog();
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 0);
    effect->process(buffers.inPtr, buffers.outPtr, -3);
    EXPECT_EQ(1.0f, effect->getInputMeter());
    EXPECT_EQ(5.0f, buffers.out[0][0]);
    EXPECT_TRUE(effect->slices.empty());
}

TEST_F(AudioTest, OutputStaysFiniteForFiniteInput) {
    for (int voice = 1; voice <= 4; ++voice) {
        effect->setParameter(voiceParam(voice, kVoiceOn), 1.0f);
        effect->setParameter(voiceParam(voice, kVoiceDual), 1.0f);
        effect->setParameter(voiceParam(voice, kVoiceRandom), 1.0f);
    }
    effect->setParameter(kParamDual, 1.0f);
    StereoBuffers buffers(4096);
    for (int i = 0; i < 4096; ++i) {
        const float x = static_cast<float>(0.8 * std::sin(2.0 * 3.141592653589793 * 220.0 * i / 44100.0));
        buffers.in[0][static_cast<std::size_t>(i)] = x;
        buffers.in[1][static_cast<std::size_t>(i)] = x;
    }
    // The buffer holds about 20.4 cycles of the sine, so replaying it also puts a jump in the
    // signal at each block edge. Voice state runs on through all 32768 samples.
    for (int block = 0; block < 8; ++block) {
        effect->processReplacing(buffers.inPtr, buffers.outPtr, 4096);
        for (int c = 0; c < 2; ++c) {
            for (float y : buffers.out[c]) {
                ASSERT_TRUE(std::isfinite(y));
            }
        }
    }
}

} // namespace
} // namespace tolvane

namespace tolvane {
namespace {

// A host block longer than the slices the effect runs in sounds exactly as the same audio and MIDI sent
// in short blocks: events keep their samples across slice edges.
TEST(LongBlocks, SoundAsTheSameAudioInShortBlocks) {
    constexpr int kFrames = 9000;
    struct Event {
        int at;
        unsigned char status, d1;
    };
    // Program changes switch the direct voice's level, so that each one shows at its own sample.
    const Event events[] = {{100, 0x90, 62},  {2047, 0x90, 64}, {2048, 0x90, 65}, {2049, 0xC0, 1},
                            {2049, 0x91, 67}, {4096, 0xC0, 0},  {4100, 0x90, 69}, {6143, 0x90, 71},
                            {6145, 0xC0, 1},  {8999, 0x90, 72}};
    std::vector<float> in(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        in[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 * std::sin(0.031 * i) + 0.2 * std::sin(0.093 * i));
    }
    const auto render = [&](int blockFrames) {
        // Each render needs an effect of its own, or the second would start from the voices and
        // the preset the first one left behind.
        auto effect = std::make_unique<CorinEffect>(test::recordingHost);
        for (int p = 0; p < 2; ++p) {
            // Parameter writes go to the current preset, so it is selected first. The two presets
            // differ just in direct level, 1.0 against 0.3.
            effect->setProgram(p);
            effect->setParameter(voiceParam(1, kVoiceScale), 0.0f);
            effect->setParameter(voiceParam(2, kVoiceScale), 0.0f);
            effect->setParameter(voiceParam(2, kVoiceOn), 1.0f);
            effect->setParameter(kParamDual, 1.0f);
            effect->setParameter(kParamDirectLevel, p == 0 ? 1.0f : 0.3f);
        }
        effect->setProgram(0);
        effect->resume();
        std::vector<float> left(kFrames), right(kFrames);
        for (int start = 0; start < kFrames; start += blockFrames) {
            const int n = std::min(blockFrames, kFrames - start);
            test::MidiBlock block;
            for (const Event& e : events) {
                // Event times are absolute and the effect wants them relative to the block: with
                // 500-frame blocks the event at 2049 goes to the block starting at 2000, with
                // offset 49.
                if (e.at >= start && e.at < start + n) {
                    block.add(e.at - start, e.status, e.d1, 100);
                }
            }
            // Events go in before the audio of the block they belong to, since their offsets count
            // from that block's first sample.
            effect->processEvents(block.events());
            float* inputs[2] = {in.data() + start, in.data() + start};
            float* outputs[2] = {left.data() + start, right.data() + start};
            effect->processReplacing(inputs, outputs, n);
        }
        // The last program change, at 6145, selects 1, so this proves that the changes were acted
        // on and not skipped alike in both renders.
        EXPECT_EQ(1, effect->getProgram());
        // Both channels go into one vector, left first, which is why the failure message takes the
        // index modulo kFrames.
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    const std::vector<float> whole = render(kFrames);
    const std::vector<float> pieces = render(500);
    ASSERT_EQ(whole.size(), pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Bitwise equality, with no tolerance: block length may not affect even the rounding.
        ASSERT_EQ(whole[i], pieces[i]) << "sample " << i % kFrames;
    }
}

} // namespace
} // namespace tolvane
