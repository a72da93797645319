/*
 * Checks the reading and writing of Standard MIDI Files, mostly on byte arrays assembled in
 * memory. Small builders put header and track chunks together, parseMidiFile turns the bytes into
 * events placed at sample frames for a given rate, and expectEvents compares those with a
 * hand-computed list. A table of damaged files checks that a refusal gives a byte offset with its
 * reason and leaves no events behind. The writer is checked by parsing its own output again, and
 * the seed files on disk must parse too.
 */
#include "MidiFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 14-byte MThd chunk with big-endian fields. Format and track count get only their low
// byte, so both must stay below 256. The division is written whole: 0xE728 becomes the bytes E7
// 28.
Bytes header(unsigned format, unsigned tracks, unsigned division) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            static_cast<std::uint8_t>(format),
            0,
            static_cast<std::uint8_t>(tracks),
            static_cast<std::uint8_t>(division >> 8),
            static_cast<std::uint8_t>(division)};
}

// Puts the four-character tag and the big-endian length before the body. The length is taken from
// the real size, so a test that needs a wrong length has to spell out the chunk's bytes itself.
// After a 14-byte header, the first chunk's body starts at byte 22.
Bytes chunk(const char* tag, const Bytes& body) {
    Bytes out(tag, tag + 4);
    const auto n = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A two-byte message, such as a program change, is expected with 0 as its third byte.
struct Expected {
    long frame;
    std::uint8_t bytes[3];
};

void expectEvents(const std::vector<ScheduledMidi>& events, const std::vector<Expected>& expected) {
    // Stops before the loop when the counts differ, since the loop indexes both lists by the same
    // i. A failed ASSERT leaves only this function, so the calling test goes on.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << "event " << i;
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(events[i].bytes[b], expected[i].bytes[b]) << "event " << i << "/" << b;
    }
}

// Delta time 0, then the end-of-track meta event with an empty body.
const Bytes kEnd = {0, 0xFF, 0x2F, 0};

// Variable-length delta times carry seven bits a byte: 0x81 0x40 is 1 * 128 + 64 = 192 ticks, and
// 0x82 0x38 is 2 * 128 + 56 = 312. The tempo is in microseconds a quarter, 0x07A120 = 500000 and
// 0x0F4240 = 1000000. The tempo change sits in a track of its own yet has to time the notes of the
// other two.
TEST(MidiFile, FormatOneFollowsTheTempoMapAcrossTracksWithRunningStatus) {
    // 96 ticks a quarter. Tempo track: 120 BPM, at tick 192 (one second) 60 BPM.
    const Bytes tempo =
        join({{0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}, {0x81, 0x40, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}, kEnd});
    // Melody on channel 2, running status after the first note-on; a text meta event between.
    const Bytes melody = join({{0, 0x91, 60, 100},
                               {96, 60, 0}, // tick 96: 0.5 s
                               {0, 0xFF, 0x01, 2, 'h', 'i'},
                               {0x81, 0x10, 64, 90}, // tick 240: 1 s + 48 ticks at 60 BPM = 1.5 s
                               {0, 0xC1, 5},
                               {96, 0x81, 64, 0}, // tick 336: 2.5 s
                               kEnd});
    // A second track with an event at the same tick as the melody's first: it comes after it.
    const Bytes other = join({{0, 0x92, 50, 80}, {0x82, 0x38, 0x82, 50, 0}, kEnd}); // tick 312: 2.25 s
    const Bytes file =
        join({header(1, 3, 96), chunk("MTrk", tempo), chunk("MTrk", melody), chunk("MTrk", other)});
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), 48000.0, events, error)) << error;
    // Events are merged by time; at equal times the earlier track comes first, and within a track
    // the file's order holds. The note-on with velocity 0 stays a note-on and is not rewritten as
    // a note-off. Tick 312 is 120 ticks past the tempo change, 1.25 s at 60 BPM, so 2.25 s * 48000
    // = frame 108000.
    expectEvents(events, {{0, {0x91, 60, 100}},
                          {0, {0x92, 50, 80}},
                          {24000, {0x91, 60, 0}},
                          {72000, {0x91, 64, 90}},
                          {72000, {0xC1, 5, 0}},
                          {108000, {0x82, 50, 0}},
                          {120000, {0x81, 64, 0}}});
}

// Delta times count even before messages that give no event, and the sum is what places the next
// one: the two deltas of 10 put the last note at tick 20, frame 2000.
TEST(MidiFile, FormatZeroReadsEveryChannelMessageAndPassesOverTheRest) {
    const Bytes track = join({{0, 0xF0, 3, 0x7E, 0x01, 0xF7}, // system exclusive
                              {0, 0xE0, 0x00, 0x40},          // pitch bend, centre
                              {10, 0xD3, 77},                 // channel pressure: one data byte
                              {0, 0xB0, 64, 127},
                              {0, 0xA0, 60, 30},
                              {0, 0xF7, 1, 0x10}, // a system exclusive continuation
                              {10, 0x8F, 61, 5},
                              kEnd,
                              {0, 0x90, 1, 1}}); // after the end of the track: not read
    // The unknown chunk before the track is skipped by its length, and does not count as the one
    // track the header announces. Its odd length of 3 also shows that chunks are not padded.
    const Bytes file = join({header(0, 1, 480), chunk("XFIH", {1, 2, 3}), chunk("MTrk", track)});
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), 96000.0, events, error)) << error;
    // 120 BPM by default: 960 ticks a second, 100 samples a tick at 96 kHz.
    expectEvents(events, {{0, {0xE0, 0x00, 0x40}},
                          {1000, {0xD3, 77, 0}},
                          {1000, {0xB0, 64, 127}},
                          {1000, {0xA0, 60, 30}},
                          {2000, {0x8F, 61, 5}}});
}

// The division's high byte is a negative frame rate: 0xE7 is -25 as a signed byte, and 0x28 is 40
// ticks a frame. The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, one second, so the note falls
// on frame 44100. The tempo event is there to show that it does not stretch that second.
TEST(MidiFile, SmpteDivisionCountsTicksInSeconds) {
    // 25 frames a second of 40 ticks: a millisecond a tick; tempo changes count for nothing.
    const Bytes track =
        join({{0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}, {0x87, 0x68, 0x90, 60, 1}, kEnd}); // tick 1000
    const Bytes file = join({header(0, 1, 0xE728), chunk("MTrk", track)});
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), 44100.0, events, error)) << error;
    expectEvents(events, {{44100, {0x90, 60, 1}}});
}

// One damaged file. The first member also becomes the test's name, so it must stay unique in the
// table; the last one is the beginning of the expected error, not all of it.
struct Broken {
    const char* what;
    Bytes file;
    const char* message;
};

class MidiFileRefusal : public ::testing::TestWithParam<Broken> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Broken's namespace. It
// makes a failure show the case's name instead of the contents of the struct.
void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.what;
}

TEST_P(MidiFileRefusal, NamesTheByteAndTheReasonAndGivesNoEvents) {
    const Broken& b = GetParam();
    // Starts with one entry, so the final check proves that a refusal clears the list and does not
    // merely leave it untouched.
    std::vector<ScheduledMidi> events(1);
    std::string error;
    EXPECT_FALSE(parseMidiFile(b.file.data(), b.file.size(), 44100.0, events, error));
    // rfind with position 0 matches only at the start, so the offset and reason must open the
    // message while further detail may follow.
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
    EXPECT_TRUE(events.empty());
}

const Bytes kNote = {0, 0x90, 60, 100};

// The offsets count from the start of the file: 14 bytes of header and 8 of chunk head put the
// first track byte at 22. In the cut delta time, the note fills 22 to 25 and 0x81 is byte 26, so
// the track ends at 27. The last case has a delta of 2^25 - 1 ticks; at one tick a quarter and 120
// BPM that is 0.5 s each, about 4660 hours.
INSTANTIATE_TEST_SUITE_P(
    Table, MidiFileRefusal,
    ::testing::Values(
        Broken{"not a midi file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "byte 0: not a Standard MIDI File"},
        Broken{
            "cut header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "byte 10: the file ends inside its header"},
        Broken{"short header", join({{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96}}),
               "byte 4: a header of 4 bytes, not 6"},
        Broken{"format 2", join({header(2, 1, 96), chunk("MTrk", kEnd)}),
               "byte 8: format 2 (independent sequences)"},
        Broken{"format 0, two tracks", join({header(0, 2, 96), chunk("MTrk", kEnd), chunk("MTrk", kEnd)}),
               "byte 10: format 0 holds one track, not 2"},
        Broken{"no tracks", header(1, 0, 96), "byte 10: the file holds no tracks"},
        Broken{"division 0", join({header(0, 1, 0), chunk("MTrk", kEnd)}), "byte 12: a division of 0 ticks"},
        Broken{"smpte 23 fps", join({header(0, 1, 0xE928), chunk("MTrk", kEnd)}),
               "byte 12: an SMPTE division of 23"},
        Broken{"missing track", join({header(1, 2, 96), chunk("MTrk", kEnd)}),
               "byte 26: the file ends after 1 of 2 tracks"},
        Broken{"track past the end", join({header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 9}, kEnd}),
               "byte 18: a chunk of 9 bytes runs past the end of the file"},
        Broken{"long delta time",
               join({header(0, 1, 96), chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
               "byte 22: a delta time is longer than four bytes"},
        Broken{"cut delta time", join({header(0, 1, 96), chunk("MTrk", join({kNote, {0x81}}))}),
               "byte 27: the track ends inside a delta time"},
        Broken{"no running status", join({header(0, 1, 96), chunk("MTrk", {0, 60, 100})}),
               "byte 23: data byte 0x3C with no running status"},
        Broken{"status inside data", join({header(0, 1, 96), chunk("MTrk", {0, 0x90, 60, 0x80})}),
               "byte 25: status byte 0x80 inside a note-on's data"},
        Broken{"cut event", join({header(0, 1, 96), chunk("MTrk", {0, 0xB0, 7})}),
               "byte 25: the track ends inside a control change"},
        Broken{"meta past its track", join({header(0, 1, 96), chunk("MTrk", {0, 0xFF, 0x03, 9, 'a'})}),
               "byte 23: meta event 0x03 of 9 bytes runs past the end of its track"},
        Broken{"sysex past its track", join({header(0, 1, 96), chunk("MTrk", {0, 0xF0, 5, 1})}),
               "byte 23: a system exclusive message of 5 bytes"},
        Broken{"tempo of two bytes", join({header(0, 1, 96), chunk("MTrk", {0, 0xFF, 0x51, 2, 1, 1})}),
               "byte 23: a tempo change of 2 bytes, not 3"},
        Broken{"tempo 0", join({header(0, 1, 96), chunk("MTrk", {0, 0xFF, 0x51, 3, 0, 0, 0})}),
               "byte 23: a tempo of 0 microseconds"},
        Broken{"system realtime", join({header(0, 1, 96), chunk("MTrk", join({kNote, {0, 0xF8}}))}),
               "byte 27: system message 0xF8 does not belong in a file"},
        Broken{"days long", join({header(0, 1, 1), chunk("MTrk", {0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60, 1})}),
               "byte 26: an event 4660 hours in"}),
    [](const ::testing::TestParamInfo<Broken>& param) {
        std::string name = param.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "format 0,
        // two tracks" becomes "format_0__two_tracks". The cast is needed because isalnum is
        // undefined for negative char values.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// With 480 ticks a quarter at 120 BPM there are 960 ticks a second. Frame 100 at 48 kHz is
// therefore exactly tick 2, and the round trip can be compared without any tolerance.
TEST(MidiFile, WritesFormatOneAtATickOf960thSecondThatReadsBackTheSame) {
    // Frames on whole ticks at 48 kHz (50 samples a tick), channels 1 and 3, out of order.
    std::vector<ScheduledMidi> in;
    const Expected sent[] = {{100, {0x90, 60, 100}}, {0, {0x92, 48, 90}},     {150, {0xE0, 0x10, 0x41}},
                             {48000, {0x80, 60, 0}}, {480000, {0x82, 48, 0}}, {600, {0xC0, 3, 0}},
                             {600, {0xF0, 1, 2}}}; // not a channel message: left out
    for (const Expected& e : sent) {
        ScheduledMidi m;
        m.frame = e.frame;
        for (int b = 0; b < 3; ++b) m.bytes[b] = e.bytes[b];
        in.push_back(m);
    }
    const Bytes file = writeMidiFile(in, 48000.0);
    // The next check copies the first 14 bytes, which must exist.
    ASSERT_GE(file.size(), 14u);
    // Three tracks for events on two channels: the tempo track counts as well.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header(1, 3, 480));
    // The tempo track begins with 120 BPM.
    EXPECT_EQ(Bytes(file.begin() + 22, file.begin() + 29), Bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}));
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), 48000.0, events, error)) << error;
    expectEvents(events, {{0, {0x92, 48, 90}},
                          {100, {0x90, 60, 100}},
                          {150, {0xE0, 0x10, 0x41}},
                          {600, {0xC0, 3, 0}},
                          {48000, {0x80, 60, 0}},
                          {480000, {0x82, 48, 0}}});
    // At a rate that is no multiple of 960 an event lands on the nearest tick.
    const Bytes odd = writeMidiFile({in[0]}, 44100.0);
    // Frame 100 is tick 2.18 at 45.94 samples a tick; it is written as tick 2 and reads back near
    // frame 92, within half a tick. The list still holds the six events from before, so the size
    // of 1 also shows that a successful parse replaces the old contents.
    ASSERT_TRUE(parseMidiFile(odd.data(), odd.size(), 44100.0, events, error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(static_cast<double>(events[0].frame), 100.0, 44100.0 / 960.0 / 2.0);
}

TEST(MidiFile, TheFuzzSeedsRead) {
    const std::string folder = std::string(TOLVANE_SOURCE_DIR) + "/fuzz/corpus-midi";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    int read = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test comes first because size() - 4 would wrap around for the entries "." and
        // "..", and substr would then throw.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".mid") continue;
        std::ifstream f(folder + "/" + name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<ScheduledMidi> events;
        std::string error;
        // EXPECT rather than ASSERT inside the loop, so one bad seed neither hides the others nor
        // skips closedir.
        EXPECT_TRUE(parseMidiFile(bytes.data(), bytes.size(), 44100.0, events, error))
            << name << ": " << error;
        EXPECT_FALSE(events.empty()) << name;
        ++read;
    }
    closedir(dir);
    // Without this, an empty folder would pass with nothing read.
    EXPECT_GE(read, 2);
}

} // namespace
} // namespace tolvane::host
