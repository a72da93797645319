// MIDI input: the channel rule, note-ons for voices in "MIDI" mode, program changes, and where events split
// the audio block.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace tolvane {
namespace {

using test::MidiBlock;
using test::RecordingEffect;

// Each test builds a MidiBlock, sends it through run and compares what the RecordingEffect logged:
// timeline holds slices and controls in the order they happened, notes() just the voice and note
// pairs. SetUp puts the four voices in MIDI mode, so a test needs setScale only to take one out of
// it.
class MidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host log is reached through a function and outlives the effect, so automations from
        // an earlier test would still be counted here without this reset.
        test::hostLog() = test::HostLog{};
        for (int voice = 1; voice <= 4; ++voice) {
            setScale(voice, kScaleMidi);
        }
    }
    void setScale(int voice, int scale) {
        // The normalised value comes from row 17, in voice 1's block, whichever voice is set. That
        // works as long as the four voices' scale rows share one range.
        effect->setParameter(voiceParam(voice, kVoiceScale),
                             static_cast<float>(corinParamTable[17].normalizedValue(scale)));
    }
    void setMidiChannel(int channel) {
        effect->setParameter(kParamMidiChannel,
                             static_cast<float>(corinParamTable[kParamMidiChannel].normalizedValue(channel)));
    }
    // Runs one replacing block of n samples with these events; the log covers that block only.
    void run(MidiBlock& block, int n = 512) {
        // The log is cleared before the events are handed over, which drops what the setters
        // logged earlier. The events then wait for the audio call below, where they take effect.
        effect->clearLog();
        effect->processEvents(block.events());
        test::StereoBuffers buffers(n, 0.1f, 0.1f);
        effect->processReplacing(buffers.inPtr, buffers.outPtr, n);
    }
    // "midi" controls that set a note (b > 0): voice and note.
    std::vector<std::pair<int, int>> notes() const {
        // Log order is kept and repeats stay in, so a test can tell which of two notes for one
        // voice came last.
        std::vector<std::pair<int, int>> result;
        for (const auto& control : effect->controlsNamed("midi")) {
            result.emplace_back(static_cast<int>(control.a), static_cast<int>(control.b));
        }
        return result;
    }
    std::unique_ptr<RecordingEffect> effect = std::make_unique<RecordingEffect>();
};

// The voice is (channel - base) mod 16, plus 1, as long as the difference is below 4. Base 14 with
// channel 1 gives -13 mod 16 = 3, so voice 4; channel 2 gives 4 and reaches no voice, and channel
// 13 gives 15, likewise none.
TEST_F(MidiTest, ChannelRuleCountsUpFromTheBaseChannelAndWraps) {
    struct Case {
        int base;
        int channel;
        int voice; // 0: none
    } cases[] = {
        {1, 1, 1},  {1, 4, 4},   {1, 5, 0},   {1, 16, 0}, {14, 14, 1}, {14, 16, 3}, {14, 1, 4},
        {14, 2, 0}, {14, 13, 0}, {16, 16, 1}, {16, 1, 2}, {16, 3, 4},  {16, 4, 0},  {16, 15, 0},
    };
    for (const Case& c : cases) {
        setMidiChannel(c.base);
        MidiBlock block;
        // The low four bits of the status byte hold the channel counted from 0, so channel 16 is
        // sent as 0x9F.
        block.add(0, static_cast<unsigned char>(0x90 | (c.channel - 1)), 64, 100);
        run(block);
        const auto got = notes();
        // run clears the log first, so each case is judged alone and a note from the case before
        // cannot pass for this one.
        if (c.voice == 0) {
            EXPECT_TRUE(got.empty()) << c.base << "/" << c.channel;
        } else {
            ASSERT_EQ(1u, got.size()) << c.base << "/" << c.channel;
            EXPECT_EQ(std::make_pair(c.voice, 64), got[0]) << c.base << "/" << c.channel;
        }
    }
}

// The base channel is left at its default of 1, which is why status 0x91, channel 2, reaches voice
// 2. Two of the six events may set a note: a velocity of 1 is enough, a velocity of 0 is not.
TEST_F(MidiTest, NoteOnsSetTheNoteOfVoicesInMidiMode) {
    MidiBlock block;
    block
        .add(0, 0x91, 64, 100)      // channel 2: voice 2 sings 64
        .add(10, 0x81, 64, 0)       // note-off: not even looked at
        .add(20, 0x91, 67, 0)       // velocity 0: nothing
        .add(30, 0x92, 0x80 | 5, 1) // note 133 & 0x7F = 5 on voice 3
        .add(40, 0xA1, 64, 100)     // aftertouch
        .add(50, 0xE1, 0, 64);      // pitch bend
    run(block);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 64}, {3, 5}}), notes());
}

// Status 0x92 addresses voice 3, the one taken out of MIDI mode. The cut at 100 still happens, so
// splitting depends on the message and its channel and not on the voice's mode.
TEST_F(MidiTest, VoicesOutsideMidiModeIgnoreNoteOnsButStillSplitTheBlock) {
    setScale(3, kScaleUnison);
    MidiBlock block;
    block.add(100, 0x92, 60, 100);
    run(block);
    EXPECT_TRUE(notes().empty());
    ASSERT_EQ(2u, effect->slices.size());
    EXPECT_EQ(100, effect->slices[1].start);
}

// Both notes act between the two slices, with no empty slice between them, and the rest of the
// block is 512 - 50 = 462 samples. Both are logged; the later one stands.
TEST_F(MidiTest, TwoNoteOnsAtTheSameOffsetTheSecondWins) {
    MidiBlock block;
    block.add(50, 0x90, 60, 100).add(50, 0x90, 62, 100);
    run(block);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 60}, {1, 62}}), notes());
    EXPECT_EQ((std::vector<std::string>{"run 0+50", "midi 1 60", "midi 1 62", "run 50+462"}),
              effect->timeline);
}

// The data byte counts programs from 0. The host is told through the preset row with (program + 1)
// / 4, so program 2 is reported as 0.75.
TEST_F(MidiTest, ProgramChangesOnTheBaseChannelRecallPresets) {
    MidiBlock block;
    block.add(0, 0xC0, 2, 0);
    run(block);
    EXPECT_EQ(2, effect->getProgram());
    ASSERT_EQ(1u, test::hostLog().automations.size());
    EXPECT_EQ(kParamPreset, test::hostLog().automations[0].first);
    EXPECT_EQ(0.75f, test::hostLog().automations[0].second);

    // In turn: a channel other than the base, a program past the last one (3), a data byte out of
    // range whether it is masked (5) or not (133), and channel 16. Program 2 is current, so a
    // wrongly accepted 0 or 1 would show.
    const unsigned char ignored[][2] = {{0xC1, 1}, {0xC0, 4}, {0xC0, 0x85}, {0xCF, 0}};
    for (const auto& event : ignored) {
        MidiBlock other;
        other.add(0, event[0], event[1], 0);
        run(other);
        EXPECT_EQ(2, effect->getProgram()) << int{event[0]} << " " << int{event[1]};
    }
    // run clears the effect's log but not the host's, so this count covers the whole test: the one
    // automation is still the first program change's.
    EXPECT_EQ(1u, test::hostLog().automations.size());
}

// Samples 0 to 99 are rendered before the note is set; sample 100 is the first one rendered with
// it.
TEST_F(MidiTest, EventsSplitTheBlockAtTheirSample) {
    MidiBlock block;
    block.add(100, 0x90, 60, 100);
    run(block);
    EXPECT_EQ((std::vector<std::string>{"run 0+100", "midi 1 60", "run 100+412"}), effect->timeline);
}

// The last sample of the block is 511, so offsets 512 and 600 have no sample to cut at. They still
// act within this call, after a single full slice, and are not carried into the next block.
TEST_F(MidiTest, EventsAtOrPastTheEndActAfterTheAudio) {
    MidiBlock block;
    block.add(512, 0x90, 61, 100).add(600, 0xC0, 1, 0);
    run(block);
    ASSERT_GE(effect->timeline.size(), 2u);
    EXPECT_EQ("run 0+512", effect->timeline[0]);
    EXPECT_EQ("midi 1 61", effect->timeline[1]);
    EXPECT_EQ(1, effect->getProgram());
    EXPECT_EQ(1u, effect->slices.size());
}

// No empty "run 0+0" may come before the notes.
TEST_F(MidiTest, EventsAtOffsetZeroActBeforeTheFirstSample) {
    MidiBlock block;
    block.add(0, 0x90, 60, 100).add(0, 0x91, 62, 100);
    run(block);
    EXPECT_EQ((std::vector<std::string>{"midi 1 60", "midi 2 62", "run 0+512"}), effect->timeline);
}

// When the event at 100 is reached, audio up to 200 is already rendered. It acts there without a
// slice of its own, and the next slice runs from 200 to the event at 300.
TEST_F(MidiTest, OutOfOrderEventsActAtOnce) {
    MidiBlock block;
    block.add(200, 0x90, 60, 100).add(100, 0x90, 62, 100).add(300, 0x90, 64, 100);
    run(block);
    EXPECT_EQ((std::vector<std::string>{"run 0+200", "midi 1 60", "midi 1 62", "run 200+100", "midi 1 64",
                                        "run 300+212"}),
              effect->timeline);
}

// The event at 200 is well formed but follows the negative one, so it neither sets a note nor
// cuts: the remaining 412 samples are one slice.
TEST_F(MidiTest, ANegativeOffsetEndsTheScan) {
    MidiBlock block;
    block.add(100, 0x90, 60, 100).add(-5, 0x90, 62, 100).add(200, 0x90, 64, 100);
    run(block);
    EXPECT_EQ((std::vector<std::string>{"run 0+100", "midi 1 60", "run 100+412"}), effect->timeline);
}

// An ignored event that cut the block would show as a slice ending at its offset, such as "run
// 0+100" for the note-off. With the base at 1, channel 5 is 4 above it and has no voice.
TEST_F(MidiTest, IrrelevantEventsDoNotSplit) {
    MidiBlock block;
    block
        .add(100, 0x80, 60, 0)   // note-off
        .add(150, 0xB0, 7, 100)  // volume
        .add(200, 0x94, 60, 100) // channel 5: no voice
        .addOther(kVstSysExType, 250)
        .addNull()
        .add(300, 0xB0, 126, 0); // controller 126 splits and does nothing
    run(block);
    EXPECT_EQ((std::vector<std::string>{"run 0+300", "run 300+212"}), effect->timeline);
}

// The follow-up block goes through process and not processReplacing, so the events must be used up
// whichever of the two calls comes next.
TEST_F(MidiTest, AnEventBlockServesOnlyTheNextAudioBlock) {
    MidiBlock block;
    block.add(10, 0x90, 60, 100);
    effect->processEvents(block.events());
    effect->clearLog();
    test::StereoBuffers buffers(64);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 64);
    EXPECT_EQ(1u, notes().size());
    effect->clearLog();
    effect->process(buffers.inPtr, buffers.outPtr, 64);
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(1u, effect->slices.size());

    // A zero-length block drops its events too.
    effect->processEvents(block.events());
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 0);
    effect->clearLog();
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 64);
    EXPECT_TRUE(notes().empty());

    // A second event block before the audio adds to the first, in the order of their samples.
    MidiBlock second;
    // The first block holds offset 10, this one 5 and 30. Plain appending would give 60, 70, 72;
    // the expected order is 70, 60, 72.
    second.add(5, 0x90, 70, 100).add(30, 0x90, 72, 100);
    effect->processEvents(block.events());
    effect->processEvents(second.events());
    effect->clearLog();
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 64);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 70}, {1, 60}, {1, 72}}), notes());
}

// The single slice shows that the pending event does not even cut the block at 10.
TEST_F(MidiTest, EventsHandedOverBeforeAResumeAreDropped) {
    MidiBlock block;
    block.add(10, 0x90, 60, 100);
    effect->processEvents(block.events());
    effect->suspend();
    effect->resume();
    effect->clearLog();
    test::StereoBuffers buffers(64);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 64);
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(1u, effect->slices.size());
}

TEST_F(MidiTest, ProcessAddsOntoTheHostsBuffersAndProcessReplacingOverwrites) {
    // Two effects fed alike, one through each call, over blocks the events cut and one longer than the
    // core's slice of its mono input; the adding one's buffers start at 0.25.
    auto replacing = std::make_unique<RecordingEffect>();
    // SetUp prepared only the fixture's effect, so its scale modes are copied to the second one;
    // otherwise the note-ons would act on one effect alone.
    for (int voice = 1; voice <= 4; ++voice) {
        replacing->setParameter(voiceParam(voice, kVoiceScale),
                                effect->getParameter(voiceParam(voice, kVoiceScale)));
    }
    for (auto* e : {effect.get(), replacing.get()}) {
        e->setParameter(kParamDirectLevel, 0.3f);
        e->setParameter(voiceParam(1, kVoiceOn), 1.0f);
    }
    // Both effects carry their state from one length to the next, so they must be given the same
    // events and input in each round.
    for (int n : {32, 512, 5000}) {
        MidiBlock block;
        block.add(10, 0x90, 60, 100);
        effect->processEvents(block.events());
        replacing->processEvents(block.events());
        effect->clearLog();
        replacing->clearLog();
        test::StereoBuffers added(n, 0.2f, -0.1f, 0.25f), replaced(n, 0.2f, -0.1f, 7.0f);
        for (int i = 0; i < n; ++i) {
            // Only the left input gets the sine; the right one stays at the constant -0.1, so the
            // two inputs differ.
            added.in[0][static_cast<std::size_t>(i)] = replaced.in[0][static_cast<std::size_t>(i)] =
                0.4f * std::sin(0.03f * static_cast<float>(i));
        }
        effect->process(added.inPtr, added.outPtr, n);
        replacing->processReplacing(replaced.inPtr, replaced.outPtr, n);
        ASSERT_EQ(effect->timeline, replacing->timeline) << n;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                // The comparison is exact, so the two calls must compute the same samples and
                // differ only in how they store them.
                ASSERT_EQ(added.out[c][k], 0.25f + replaced.out[c][k]) << n << " " << c << " " << i;
            }
        }
        // The output was filled with 7, so a last sample of 7 would mean the block was not written
        // to its end.
        EXPECT_NE(replaced.out[0][static_cast<std::size_t>(n - 1)], 7.0f);
    }
}

} // namespace
} // namespace tolvane
