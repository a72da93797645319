#include "ChordVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane {
namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 64;
constexpr int S = ChordVoicing::kSilent;

std::int64_t at(double ms) {
    return static_cast<std::int64_t>(std::lround(ms * kRate / 1000.0));
}

struct Event {
    double ms;
    char kind; // '+' note-on, '-' note-off, 'P' pedal down, 'p' pedal up
    int note;
};

struct Check {
    double ms;
    int notes[4];
};

struct ChordCase {
    const char* name;
    unsigned voices; // voice 1 in bit 0
    ChordVoicing::Spare spare;
    double sung;
    std::vector<Event> events;
    std::vector<Check> checks;
};

void PrintTo(const ChordCase& c, std::ostream* os) {
    *os << c.name;
}

struct Change {
    std::int64_t time;
    int notes[4];
};

// Drives the voicing as the plug-in does: blocks of 64 samples, each split at its events and at the time
// a gathered change falls due; records when the voices' notes changed.
std::vector<Change> run(ChordVoicing& cv, const std::vector<Event>& events, std::int64_t until) {
    std::vector<Change> changes;
    auto record = [&](std::int64_t t) {
        Change c{t, {}};
        for (int v = 0; v < 4; ++v) c.notes[v] = cv.note(v);
        changes.push_back(c);
    };
    std::size_t next = 0;
    for (std::int64_t block = 0; block < until; block += kBlock) {
        const std::int64_t end = block + kBlock;
        for (;;) {
            const std::int64_t eventTime = next < events.size() ? at(events[next].ms) : INT64_MAX;
            const std::int64_t due = cv.pendingAt();
            if (due >= 0 && due < end && due <= eventTime) {
                if (cv.advanceTo(due)) record(due);
                continue;
            }
            if (eventTime >= end) break;
            const Event& e = events[next++];
            bool now = false;
            if (e.kind == '+') now = cv.noteOn(eventTime, e.note);
            if (e.kind == '-') now = cv.noteOff(eventTime, e.note);
            if (e.kind == 'P' || e.kind == 'p') now = cv.sustain(eventTime, e.kind == 'P');
            if (now) record(eventTime);
        }
    }
    return changes;
}

std::string notesText(const int* n) {
    std::string s;
    for (int v = 0; v < 4; ++v) s += (v ? " " : "") + (n[v] == S ? std::string("-") : std::to_string(n[v]));
    return s;
}

class ChordSequences : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordSequences, VoicesSingTheNotesExpected) {
    const ChordCase& c = GetParam();
    ChordVoicing cv;
    cv.setSampleRate(kRate);
    cv.setVoices(c.voices);
    cv.setSpare(c.spare);
    cv.setSungNote(c.sung);
    const std::vector<Change> changes = run(cv, c.events, at(1000.0));
    for (const Check& check : c.checks) {
        int notes[4] = {S, S, S, S};
        for (const Change& ch : changes) {
            if (ch.time <= at(check.ms)) std::copy(ch.notes, ch.notes + 4, notes);
        }
        EXPECT_EQ(notesText(notes), notesText(check.notes)) << "at " << check.ms << " ms";
    }
}

using Sp = ChordVoicing::Spare;

INSTANTIATE_TEST_SUITE_P(
    Table, ChordSequences,
    ::testing::Values(
        // Played by hand: one change 20 ms after the first note, not one a note.
        ChordCase{"staggered chord on four voices",
                  0xF,
                  Sp::doubled,
                  62.0,
                  {{0, '+', 60}, {6, '+', 64}, {13, '+', 67}},
                  {{19.9, {S, S, S, S}}, {20.0, {55, 60, 64, 67}}}},
        // As many notes as voices: at once, with the last of them.
        ChordCase{"full chord at once",
                  0x7,
                  Sp::doubled,
                  0.0,
                  {{0, '+', 67}, {4, '+', 60}, {9, '+', 64}},
                  {{8.9, {S, S, S, S}}, {9.0, {60, 64, 67, S}}}},
        // C to A minor: moving every voice down and keeping two cost the same (10); two stay. Then G: each
        // voice moves to the nearest note from where it is, not in voice order.
        ChordCase{"a voice that need not move does not",
                  0x7,
                  Sp::doubled,
                  0.0,
                  {{0, '+', 60},
                   {0, '+', 64},
                   {0, '+', 67},
                   {100, '-', 67},
                   {100, '+', 57},
                   {200, '-', 57},
                   {200, '-', 60},
                   {200, '-', 64},
                   {300, '+', 55},
                   {300, '+', 59},
                   {300, '+', 62}},
                  {{119.9, {60, 64, 67, S}}, {121, {60, 64, 57, S}}, {300, {59, 62, 55, S}}}},
        // Two voices equally far from the one note: voice 1 takes it.
        ChordCase{"ties keep voice order",
                  0x3,
                  Sp::silent,
                  0.0,
                  {{0, '+', 60}, {0, '+', 64}, {100, '-', 60}, {100, '-', 64}, {100, '+', 62}},
                  {{50, {60, 64, S, S}}, {121, {62, S, S, S}}}},
        // Five notes on three voices: the outer two and the inner one nearest the singer.
        ChordCase{"more notes than voices",
                  0x7,
                  Sp::doubled,
                  63.2,
                  {{0, '+', 48}, {1, '+', 55}, {2, '+', 60}, {3, '+', 64}, {4, '+', 67}},
                  {{3, {48, 55, 60, S}}, {30, {48, 64, 67, S}}}},
        ChordCase{"more notes than one voice",
                  0x1,
                  Sp::doubled,
                  66.0,
                  {{0, '+', 48}, {0, '+', 57}, {0, '+', 67}, {100, '+', 40}},
                  {{50, {67, S, S, S}}, {150, {67, S, S, S}}}},
        // Two notes on four voices: the spares an octave from the notes, on distinct pitches, nearest their
        // previous notes.
        ChordCase{"fewer notes, doubled",
                  0xF,
                  Sp::doubled,
                  0.0,
                  {{0, '+', 48}, {0, '+', 52}, {0, '+', 55}, {0, '+', 60}, {100, '-', 48}, {100, '-', 55}},
                  {{50, {48, 52, 55, 60}}, {130, {48, 52, 64, 60}}}},
        ChordCase{"fewer notes, silent",
                  0xF,
                  Sp::silent,
                  0.0,
                  {{0, '+', 48}, {0, '+', 52}, {0, '+', 55}, {0, '+', 60}, {100, '-', 48}, {100, '-', 55}},
                  {{130, {S, 52, S, 60}}}},
        // Only the voices in MIDI mode take notes, in their order.
        ChordCase{"voices 2 and 4 only",
                  0xA,
                  Sp::doubled,
                  0.0,
                  {{0, '+', 64}, {0, '+', 59}},
                  {{1, {S, 59, S, 64}}}},
        // Overlapping (legato): the new notes gather while the old are still held; no change note by note.
        ChordCase{"overlapping chords",
                  0x7,
                  Sp::doubled,
                  0.0,
                  {{0, '+', 60},
                   {0, '+', 64},
                   {0, '+', 67},
                   {200, '+', 65},
                   {205, '+', 69},
                   {212, '-', 64},
                   {214, '-', 67}},
                  {{219.9, {60, 64, 67, S}}, {220, {60, 65, 69, S}}}},
        // The pedal holds released notes in the chord (five notes: the outer two and the inner one nearest
        // the middle); lifting it drops them 20 ms later.
        ChordCase{"sustain pedal",
                  0x7,
                  Sp::silent,
                  0.0,
                  {{0, '+', 60},
                   {0, '+', 64},
                   {0, '+', 67},
                   {50, 'P', 0},
                   {100, '-', 60},
                   {100, '-', 64},
                   {100, '-', 67},
                   {300, '+', 72},
                   {300, '+', 76},
                   {400, 'p', 0}},
                  {{200, {60, 64, 67, S}}, {330, {60, 76, 67, S}}, {430, {S, 76, 72, S}}}},
        // The change of a chord begun in one block falls on its sample in a later one.
        ChordCase{"gathering across blocks",
                  0xF,
                  Sp::silent,
                  0.0,
                  {{1.0, '+', 50}},
                  {{20.9, {S, S, S, S}}, {21.0, {50, S, S, S}}}}),
    [](const ::testing::TestParamInfo<ChordCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(ChordVoicing, GatheredChangeLandsOnItsSampleWhateverTheBlocks) {
    for (int start : {0, 50, 63, 64, 1000}) {
        ChordVoicing cv;
        cv.setSampleRate(kRate);
        cv.setVoices(0x3);
        cv.setSpare(ChordVoicing::Spare::silent);
        cv.noteOn(start, 60);
        EXPECT_EQ(cv.pendingAt(), start + 882);
        EXPECT_FALSE(cv.advanceTo(start + 881));
        EXPECT_TRUE(cv.advanceTo(start + 882 + 200)); // a late call applies it as of its time
        EXPECT_EQ(cv.note(0), 60);
        EXPECT_EQ(cv.pendingAt(), -1);
    }
}

TEST(ChordVoicing, ReleasedChordHoldsOrFadesOverFiftyMilliseconds) {
    for (const auto release : {ChordVoicing::Release::hold, ChordVoicing::Release::fade}) {
        ChordVoicing cv;
        cv.setSampleRate(kRate);
        cv.setVoices(0x3);
        cv.setRelease(release);
        const std::vector<Event> events = {{0, '+', 60}, {0, '+', 67}, {100, '-', 60}, {103, '-', 67}};
        run(cv, events, at(500));
        // The voices keep the chord's notes either way.
        EXPECT_EQ(cv.note(0), 60);
        EXPECT_EQ(cv.note(1), 67);
        const bool fade = release == ChordVoicing::Release::fade;
        // The release gathers like any change: the fade starts 20 ms after the first note-off.
        EXPECT_EQ(cv.level(at(120)), 1.0f);
        EXPECT_NEAR(cv.level(at(145)), fade ? 0.5f : 1.0f, 1e-3);
        EXPECT_EQ(cv.level(at(170)), fade ? 0.0f : 1.0f);
        EXPECT_EQ(cv.level(at(900)), fade ? 0.0f : 1.0f);
        // A new chord sounds at full level.
        cv.noteOn(at(600), 62);
        cv.noteOn(at(600), 65);
        EXPECT_EQ(cv.level(at(600)), 1.0f);
        EXPECT_EQ(cv.note(0), 62);
        EXPECT_EQ(cv.note(1), 65);
    }
}

TEST(ChordVoicing, RepeatedAndOutOfRangeNotesChangeNothing) {
    ChordVoicing cv;
    cv.setSampleRate(kRate);
    cv.setVoices(0x1);
    EXPECT_TRUE(cv.noteOn(0, 60));
    EXPECT_FALSE(cv.noteOn(10, 60));
    EXPECT_FALSE(cv.noteOn(10, 128));
    EXPECT_FALSE(cv.noteOn(10, -1));
    EXPECT_FALSE(cv.noteOff(10, 61)); // never held
    EXPECT_EQ(cv.pendingAt(), -1);
    EXPECT_EQ(cv.soundingCount(), 1);
}

TEST(ChordVoicing, ReadsNotesAndThePedalFromMidiOnItsChannel) {
    ChordVoicing cv;
    cv.setSampleRate(kRate);
    cv.setVoices(0x1);
    const struct {
        unsigned char bytes[3];
        int sounding; // notes in the chord after it
    } steps[] = {
        {{0x92, 60, 100}, 1},                      // channel 3: a note
        {{0x91, 62, 100}, 1},                      // channel 2: not ours
        {{0xB2, 64, 64}, 1},                       // pedal down (64 is down)
        {{0x92, 60, 0}, 1},                        // a note-on of velocity 0 releases, the pedal holds it
        {{0xB2, 7, 0}, 1},                         // another controller
        {{0xB2, 64, 63}, 0},                       // pedal up (63 is up): the note goes
        {{0x92, 64, 1}, 1},   {{0x82, 64, 40}, 0}, // a note-off
        {{0xE2, 0, 64}, 0},                        // a bend: nothing
    };
    std::int64_t t = 0;
    for (const auto& step : steps) {
        cv.midi(t, step.bytes, 3, 3);
        EXPECT_EQ(cv.soundingCount(), step.sounding)
            << std::hex << int(step.bytes[0]) << " " << int(step.bytes[1]);
        t += 100;
    }
    const unsigned char shortMessage[] = {0x92, 61};
    EXPECT_FALSE(cv.midi(t, shortMessage, 2, 3));
    EXPECT_EQ(cv.soundingCount(), 0);
}

} // namespace
} // namespace tolvane
