// Chord mode through the core: the notes held on the MIDI channel form one chord that the harmony voices in
// MIDI mode take with voice leading, in host blocks of 64 frames at 44.1 kHz (a chord gathers 882 frames,
// a fade lasts 2205).
#include "CorinKeyboard.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using test::MidiBlock;
using test::RecordingEffect;

// Plays scripted MIDI events into a fresh effect block by block and compares, at chosen frames,
// the note last sent to each voice and its chord level. The cases sit in kSequences, and one
// parameterized test walks each of them, carrying the position, the next event and the last notes
// from check to check, so events and checks must both be listed in ascending time. A separate test
// reads the gains of a spare voice before, during and after chord mode. Both reset the shared host
// log before they build their effect.
constexpr int kBlock = 64;
// Lies outside the MIDI note range 0 to 127, so it can't be mistaken for a note that was sent.
constexpr int kNone = -1;

struct Event {
    int at; // frames from the start
    unsigned char status;
    unsigned char d1;
    unsigned char d2;
};

// The voices' notes (the last MIDI note sent to each, kNone before any) and chord levels once the blocks
// up to `at` (a multiple of the block) have run.
struct Check {
    int at;
    std::array<int, 4> notes;
    std::array<float, 4> levels;
};

// The initializers in kSequences are positional, so the order of these fields matters; swapping
// silent and fade would still compile.
struct Sequence {
    std::string name;
    int midiVoices; // harmony voices 1..midiVoices in MIDI mode; the rest on Unison
    bool silent;    // "chord spare" Silent
    bool fade;      // "chord release" Fade
    std::vector<Event> events;
    std::vector<Check> checks;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Sequence.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

// Also expected of voices outside MIDI mode and of voices that have no note yet.
constexpr std::array<float, 4> kFull = {1.0f, 1.0f, 1.0f, 1.0f};

Event on(int at, int note) {
    return {at, 0x90, static_cast<unsigned char>(note), 100};
}
Event off(int at, int note) {
    return {at, 0x80, static_cast<unsigned char>(note), 0};
}
// Controller 64 is the sustain pedal; 127 presses it and 0 lifts it.
Event pedal(int at, bool down) {
    return {at, 0xB0, 64, static_cast<unsigned char>(down ? 127 : 0)};
}

// setParameter takes a normalized value, so the list index goes through the row's own table entry
// first.
void setList(RecordingEffect& effect, int row, int value) {
    effect.setParameter(row, static_cast<float>(corinParamTable[row].normalizedValue(value)));
}

class ChordMode : public ::testing::TestWithParam<Sequence> {};

TEST_P(ChordMode, VoicesTakeTheChordsNotesWithVoiceLeading) {
    const Sequence& s = GetParam();
    test::hostLog() = test::HostLog{};
    auto effect = std::make_unique<RecordingEffect>();
    for (int voice = 1; voice <= 4; ++voice) {
        setList(*effect, voiceParam(voice, kVoiceOn), 1);
        setList(*effect, voiceParam(voice, kVoiceScale), voice <= s.midiVoices ? kScaleMidi : kScaleUnison);
    }
    setList(*effect, kParamMidiMode, 1);
    setList(*effect, kParamChordSpare, s.silent ? 1 : 0);
    setList(*effect, kParamChordRelease, s.fade ? 1 : 0);

    std::array<int, 4> notes = {kNone, kNone, kNone, kNone};
    std::size_t next = 0;
    int start = 0;
    for (const Check& check : s.checks) {
        // At any other frame the loop below would overrun the check: for 100 it would stop only at
        // 128.
        ASSERT_EQ(0, check.at % kBlock) << s.name;
        for (; start < check.at; start += kBlock) {
            MidiBlock block;
            // Takes the events of this block and turns their times into offsets within it: an
            // event at 700 falls in the block starting at 640 and gets offset 60. An event later
            // than the last check's blocks is not sent.
            while (next < s.events.size() && s.events[next].at < start + kBlock) {
                const Event& e = s.events[next++];
                block.add(e.at - start, e.status, e.d1, e.d2);
            }
            effect->clearLog();
            effect->processEvents(block.events());
            test::StereoBuffers buffers(kBlock, 0.1f, 0.1f);
            effect->processReplacing(buffers.inPtr, buffers.outPtr, kBlock);
            for (const auto& control : effect->controlsNamed("midi")) {
                // Voice numbers in the control count from 1. A value of 0 is skipped, so the array
                // keeps the last real note, which is why the Fade case still expects 60, 64 and 67
                // at level 0.
                if (control.b > 0.0f) {
                    notes[static_cast<std::size_t>(control.a) - 1] = static_cast<int>(control.b);
                }
            }
        }
        for (int v = 0; v < 4; ++v) {
            const std::string where =
                s.name + " at " + std::to_string(check.at) + ", voice " + std::to_string(v + 1);
            EXPECT_EQ(check.notes[static_cast<std::size_t>(v)], notes[static_cast<std::size_t>(v)]) << where;
            // The tolerance of 0.05 is about 110 frames of a 2205-frame fade, a little under two
            // blocks.
            EXPECT_NEAR(check.levels[static_cast<std::size_t>(v)],
                        effect->keyboardState().voiceLevel[v].load(), 0.05)
                << where;
        }
    }
}

// A silent spare reaches the engine as a voice without gain; out of chord mode it has its gains again.
TEST(ChordModeMix, SilentSparesHaveNoGainUntilChordModeEnds) {
    test::hostLog() = test::HostLog{};
    auto effect = std::make_unique<RecordingEffect>();
    for (int voice = 1; voice <= 2; ++voice) {
        setList(*effect, voiceParam(voice, kVoiceOn), 1);
        setList(*effect, voiceParam(voice, kVoiceScale), kScaleMidi);
    }
    // Runs a block outside chord mode to get the reference gains for the final comparison.
    effect->nextBlock();
    const std::array<float, 4> open = effect->gains(2);
    // With a reference of zero, the later checks couldn't tell a silenced voice from a restored
    // one.
    ASSERT_GT(open[0], 0.0f);
    setList(*effect, kParamMidiMode, 1);
    setList(*effect, kParamChordSpare, 1);
    const auto block = [&](MidiBlock& events) {
        effect->processEvents(events.events());
        // 1024 frames outlast the 882 of gathering, so a note at frame 0 becomes a chord within
        // this one block.
        test::StereoBuffers buffers(1024, 0.1f, 0.1f);
        effect->processReplacing(buffers.inPtr, buffers.outPtr, 1024);
    };
    MidiBlock one;
    one.add(0, 0x90, 62, 100);
    block(one);
    EXPECT_GT(effect->gains(1)[0], 0.0f);
    EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}), effect->gains(2));
    setList(*effect, kParamMidiMode, 0);
    // Even without events a block has to run, so that the gains are read after processing with
    // chord mode off.
    MidiBlock none;
    block(none);
    EXPECT_EQ(open, effect->gains(2));
}

// Checks often bracket the block in which a change is due. A note at 1000 settles at 1882, inside
// the block from 1856 to 1919, so the old chord is expected at 1856 and the new one at 1920. In
// the Fade case the release at 1000 likewise starts fading near 1882, leaving about 0.52 at 2944,
// within tolerance of 0.55, and reaching zero near 4087, before the check at 4160.
const Sequence kSequences[] = {
    {"three notes within 20 ms, the third completes the chord at once",
     3,
     false,
     false,
     {on(0, 64), on(300, 67), on(700, 60)},
     {{640, {kNone, kNone, kNone, kNone}, kFull}, {704, {60, 64, 67, kNone}, kFull}}},
    {"notes further apart than 20 ms, two changes; the voice on the chord note stays",
     3,
     false,
     false,
     {on(0, 60), on(1000, 64)},
     {{832, {kNone, kNone, kNone, kNone}, kFull},
      {896, {48, 60, 72, kNone}, kFull},
      {1856, {48, 60, 72, kNone}, kFull},
      {1920, {48, 60, 64, kNone}, kFull}}},
    {"a legato change across blocks waits 20 ms and moves least",
     3,
     false,
     false,
     {on(0, 60), on(0, 64), on(0, 67), on(2000, 65), on(2000, 69), off(2100, 64), off(2100, 67)},
     {{64, {60, 64, 67, kNone}, kFull},
      {2880, {60, 64, 67, kNone}, kFull},
      {2944, {60, 65, 69, kNone}, kFull}}},
    {"fewer notes than voices: the spares double an octave away",
     4,
     false,
     false,
     {on(0, 60), on(10, 67)},
     {{896, {48, 55, 60, 67}, kFull}}},
    {"fewer notes than voices: the spares stay silent",
     4,
     true,
     false,
     {on(0, 60), on(10, 64)},
     {{896, {60, 64, kNone, kNone}, {1.0f, 1.0f, 0.0f, 0.0f}}}},
    {"more notes than voices: the outer notes and the inner one nearest the middle",
     3,
     false,
     false,
     {on(0, 48), on(0, 60), on(0, 64), on(0, 67), on(0, 72)},
     {{896, {48, 60, 72, kNone}, kFull}}},
    {"the pedal holds released notes into the next chord; all released, Hold keeps the chord",
     3,
     false,
     false,
     {on(0, 60), on(0, 64), on(0, 67), pedal(1000, true), off(1100, 60), off(1100, 64), off(1100, 67),
      on(3000, 69), pedal(5000, false), off(5000, 69)},
     {{2944, {60, 64, 67, kNone}, kFull},
      {3840, {60, 64, 67, kNone}, kFull},
      {3904, {60, 64, 69, kNone}, kFull},
      {8000, {60, 64, 69, kNone}, kFull}}},
    {"all released with Fade: the voices fall silent over 50 ms, a new chord sounds in full",
     3,
     false,
     true,
     {on(0, 60), on(0, 64), on(0, 67), off(1000, 60), off(1000, 64), off(1000, 67), on(5000, 72)},
     {{1856, {60, 64, 67, kNone}, kFull},
      {2944, {60, 64, 67, kNone}, {0.55f, 0.55f, 0.55f, 1.0f}},
      {4160, {60, 64, 67, kNone}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {5952, {60, 72, 84, kNone}, kFull}}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ChordMode, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& param) {
                             // Test names allow only letters, digits and underscores, which the
                             // descriptive names break, so the index is used; reordering the table
                             // renumbers the tests.
                             return "Sequence" + std::to_string(param.index);
                         });

} // namespace
} // namespace tolvane
