/*
 * Checks how a stream of pitches becomes MIDI note-ons, note-offs and pitch bends, for one
 * follower, for several sharing a buffer, and for a lead with four harmony voices. A pitch path,
 * either a formula of the sample time or the output of the pitch tracker, goes into a follower one
 * sample at a time; the follower writes events into a block buffer, and the tests compare their
 * bytes and times. Event offsets count from the start of a block, so each block's events have to
 * be read before the buffer is cleared for the next. Notes outlive the block: a note begun in one
 * block may end in a later one.
 */
#include "NoteFollower.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// One millisecond is 44.1 samples at this rate; the timing checks below count it as 44 whole
// samples.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// One event with its time counted from the start of the run, so that expectations do not depend on
// the block size.
struct Heard {
    std::int64_t time;
    // The status byte, with the kind in the high four bits and the channel from 0 in the low four,
    // then the two data bytes.
    std::uint8_t bytes[3];
};

// Runs a pitch path through a follower in blocks, collecting the events with their absolute times.
template <typename Path>
std::vector<Heard> follow(NoteFollower& f, std::int64_t samples, Path path, int block = 256) {
    // One buffer serves the whole run, so its events are copied into heard before the next clear()
    // drops them.
    MidiOutBuffer out;
    std::vector<Heard> heard;
    for (std::int64_t start = 0; start < samples; start += block) {
        out.clear();
        // The second condition cuts the last block short: 5000 samples in blocks of 256 end with a
        // block of 136.
        for (int i = 0; i < block && start + i < samples; ++i) {
            // Starts at 0 for each sample, so a path that returns false without writing a pitch
            // does not pass on the one before.
            double pitch = 0.0;
            const bool voiced = path(start + i, pitch);
            // The follower gets the time twice: the absolute sample for its own timing and the
            // place in the block for the event's offset.
            f.update(out, start + i, i, voiced, pitch);
        }
        for (int e = 0; e < out.count(); ++e) {
            heard.push_back({start + out[e].offset, {out[e].bytes[0], out[e].bytes[1], out[e].bytes[2]}});
        }
    }
    return heard;
}

// Writes the notes as text, such as "+60 -60 +61 " with a space after each. Bends are skipped and
// the channel is dropped, so one string comparison checks the order of the notes.
std::string notesOf(const std::vector<Heard>& heard) {
    std::string s;
    for (const Heard& h : heard) {
        const int kind = h.bytes[0] & 0xF0;
        if (kind == 0x90) s += "+" + std::to_string(h.bytes[1]) + " ";
        if (kind == 0x80) s += "-" + std::to_string(h.bytes[1]) + " ";
    }
    return s;
}

// Joins the 14-bit wheel value from its two 7-bit halves, low half first. The shift binds tighter
// than the or: data bytes 0 and 80 give 80 * 128 = 10240.
int bendOf(const Heard& h) {
    return h.bytes[1] | h.bytes[2] << 7;
}

TEST(NoteFollower, NewNoteOnlyPastTheHysteresisAndBendsCarryTheCents) {
    // 60.2, up to 60.75 (same note), 60.81 (61), back to 60.25 (still 61), then nothing.
    const struct {
        // The first sample past the segment; a negative pitch marks silence.
        std::int64_t until;
        double pitch;
    } path[] = {{1000, 60.2}, {2000, 60.75}, {3000, 60.81}, {4000, 60.25}, {5000, -1.0}};
    NoteFollower f;
    f.setSampleRate(kRate);
    // Channels count from 0 here, so every expected status byte ends in 2.
    f.setChannel(2);
    const std::vector<Heard> heard = follow(f, 5000, [&](std::int64_t t, double& pitch) {
        for (const auto& p : path) {
            if (t < p.until) {
                pitch = p.pitch;
                return p.pitch > 0.0;
            }
        }
        return false;
    });
    EXPECT_EQ(notesOf(heard), "+60 -60 +61 -61 ");
    // Each row holds the status byte, the time, and the wheel value or the note number. The bend
    // comes before its note-on, so a note starts in tune, and the old note ends before the wheel
    // moves for the new one. Bends are measured from the sounding note: 60.81 is 0.19 below 61,
    // and 60.25, still held by 61, is 0.75 below it.
    const std::vector<std::vector<int>> expected = {
        {0xE2, 0, NoteFollower::bendValue(0.2)},      {0x92, 0, 60},
        {0xE2, 1000, NoteFollower::bendValue(0.75)},  {0x82, 2000, 60},
        {0xE2, 2000, NoteFollower::bendValue(-0.19)}, {0x92, 2000, 61},
        {0xE2, 3000, NoteFollower::bendValue(-0.75)}, {0x82, 4000, 61}};
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].bytes[0], expected[i][0]) << i;
        EXPECT_EQ(heard[i].time, expected[i][1]) << i;
        // Note-offs are compared by status and time here; their note numbers are covered by the
        // string above.
        if ((heard[i].bytes[0] & 0xF0) == 0xE0) {
            EXPECT_EQ(bendOf(heard[i]), expected[i][2]) << i;
        } else if ((heard[i].bytes[0] & 0xF0) == 0x90) {
            EXPECT_EQ(heard[i].bytes[1], expected[i][2]) << i;
        }
    }
}

TEST(NoteFollower, BendValuesSpanTwoSemitonesEitherWay) {
    const struct {
        double semitones;
        int value;
    } cases[] = {{0.0, 8192}, {2.0, 16383}, {-2.0, 0}, {0.5, 10240}, {-0.25, 7168}, {3.0, 16383}, {-9.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(NoteFollower::bendValue(c.semitones), c.value) << c.semitones;
}

TEST(NoteFollower, VibratoBendsWithoutRetriggerAtMostOnceAMillisecond) {
    NoteFollower f;
    f.setSampleRate(kRate);
    const std::int64_t n = static_cast<std::int64_t>(2 * kRate);
    const std::vector<Heard> heard = follow(f, n, [](std::int64_t t, double& pitch) {
        // A swing of 0.45 semitones stays within the hysteresis around 64, so a single note-on
        // must last the full two seconds.
        pitch = 64.0 + 0.45 * std::sin(2.0 * kPi * 5.5 * static_cast<double>(t) / kRate);
        return true;
    });
    EXPECT_EQ(notesOf(heard), "+64 ");
    // Far enough before the start that the first bend passes the spacing check.
    std::int64_t last = -1000;
    int bends = 0;
    for (const Heard& h : heard) {
        if ((h.bytes[0] & 0xF0) != 0xE0) continue;
        ++bends;
        EXPECT_GE(h.time - last, 44) << "at " << h.time;
        last = h.time;
        // The swing of 0.45 semitones is about 1843 wheel steps; 0.46 allows about 1884, which
        // leaves room for rounding.
        EXPECT_NEAR(bendOf(h), 8192, 0.46 / 2.0 * 8192);
    }
    EXPECT_GT(bends, 400); // the wheel follows the vibrato
    // One bend for each of 2000 milliseconds, and the first.
    EXPECT_LE(bends, 2001);
}

TEST(NoteFollower, AStepWaitsForTheNextValueOnlyWithTheGlideGuard) {
    // A pitch that steps once and then stays: with the guard (a tracked voice) the step may be a glide
    // the tracker lost, so the note changes only when 60 ms pass with no new value; without it (a
    // harmony voice) at once. Without bends, only notes.
    for (const bool guard : {true, false}) {
        NoteFollower f;
        f.setSampleRate(kRate);
        f.setBends(false);
        f.setGlideGuard(guard);
        const std::vector<Heard> heard = follow(f, 6000, [](std::int64_t t, double& pitch) {
            pitch = t < 1500 ? 67.3 : 69.1;
            return true;
        });
        EXPECT_EQ(notesOf(heard), "+67 -67 +69 ");
        ASSERT_EQ(heard.size(), 3u);
        // The third event is the note-on of 69. The wait is 60 milliseconds of 44 samples each,
        // 2640 samples, so with the guard it comes at 4140.
        EXPECT_EQ(heard[2].time, guard ? 1500 + 60 * 44 : 1500);
    }
}

// A follower updated only when its pitch changes and at the times dueAt() names sends exactly what one
// updated at every sample sends: what the core relies on when it replays the tracker's reports.
TEST(NoteFollower, UpdatesAtNewPitchesAndWhenDueSendWhatEverySampleSends) {
    struct Case {
        const char* what;
        bool bends;
        double (*pitch)(std::int64_t t); // < 0 unvoiced; held between values as a tracker holds them
    };
    // The integer divisions hold each value for a while, as a tracker does. The glide moves 0.1
    // semitone every 90 samples and stops at 64.5 after 4050; the fast estimates change every 15
    // samples, about three times within a millisecond, so some bends must wait until they are due.
    const Case cases[] = {
        {"a step the glide guard holds back", true, [](std::int64_t t) { return t < 1500 ? 67.3 : 69.1; }},
        {"the same without bends", false, [](std::int64_t t) { return t < 1500 ? 67.3 : 69.1; }},
        {"a fast glide in steps", true,
         [](std::int64_t t) { return 60.0 + 0.1 * static_cast<double>(std::min<std::int64_t>(t / 90, 45)); }},
        {"estimates faster than a bend a millisecond", true,
         [](std::int64_t t) { return 64.0 + 0.3 * std::sin(static_cast<double>(t / 15) * 0.7); }},
        {"a note, a gap, a note", true,
         [](std::int64_t t) {
             return t < 2000 ? 62.2 : t < 2600 ? -1.0 : 57.6 + 0.001 * static_cast<double>(t / 200);
         }},
    };
    for (const Case& c : cases) {
        NoteFollower every, sparse;
        for (NoteFollower* f : {&every, &sparse}) {
            f->setSampleRate(kRate);
            f->setBends(c.bends);
        }
        const std::vector<Heard> want = follow(every, 12000, [&c](std::int64_t t, double& pitch) {
            pitch = c.pitch(t);
            return pitch >= 0.0;
        });
        MidiOutBuffer out;
        std::vector<Heard> got;
        // Neither a pitch nor the -1 of silence, so the first sample always reaches the follower.
        double last = -2.0;
        for (std::int64_t t = 0; t < 12000; ++t) {
            const double pitch = c.pitch(t);
            // Exact comparison works because a held pitch is computed from the same integers and
            // comes out identical. dueAt() is asked again at every sample, since any update may
            // move it.
            if (pitch == last && t != sparse.dueAt()) continue;
            last = pitch;
            out.clear();
            // In silence this passes 0 while the other follower is given -1, so equal output also
            // shows that the pitch does not matter when unvoiced.
            sparse.update(out, t, 0, pitch >= 0.0, pitch >= 0.0 ? pitch : 0.0);
            for (int e = 0; e < out.count(); ++e)
                got.push_back({t, {out[e].bytes[0], out[e].bytes[1], out[e].bytes[2]}});
        }
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].time, want[k].time) << c.what << ", event " << k;
            // Copied into vectors because arrays would be compared by address and not by content.
            EXPECT_EQ(std::vector<int>(got[k].bytes, got[k].bytes + 3),
                      std::vector<int>(want[k].bytes, want[k].bytes + 3))
                << c.what << ", event " << k;
        }
    }
}

TEST(MidiOutBuffer, WhenFullBendsAndNoteOnsGiveWayAndEveryNoteOffIsKept) {
    // Five followers (the lead and four harmony voices) leaping a whole tone every 8 samples: far more
    // events than a block holds.
    NoteFollower voices[5];
    for (int v = 0; v < 5; ++v) {
        voices[v].setSampleRate(kRate);
        voices[v].setChannel(v);
    }
    MidiOutBuffer out;
    // The note sounding on each channel as a receiver of the stream would see it, -1 for none. It
    // is carried from block to block, so pairs split across a block boundary are checked too.
    int sounding[16];
    for (int& s : sounding) s = -1;
    int refused = 0;
    for (int block = 0; block < 4; ++block) {
        out.clear();
        for (int i = 0; i < 4096; ++i) {
            const std::int64_t t = block * 4096 + i;
            for (int v = 0; v < 5; ++v) {
                // The fourth block is silent, which makes every follower end its note.
                const bool voiced = block < 3;
                voices[v].update(out, t, i, voiced, 60.0 + 3 * v + ((t / 8) % 2 ? 2.0 : 0.0));
            }
        }
        ASSERT_LE(out.count(), MidiOutBuffer::kCapacity);
        refused += out.refused();
        // The stream alone keeps every channel's notes paired: no note-on over a sounding note, no
        // note-off of a note not sounding.
        for (int e = 0; e < out.count(); ++e) {
            const int ch = out[e].bytes[0] & 0x0F;
            const int kind = out[e].bytes[0] & 0xF0;
            if (kind == 0x90) {
                EXPECT_EQ(sounding[ch], -1) << "block " << block << " event " << e;
                sounding[ch] = out[e].bytes[1];
            } else if (kind == 0x80) {
                EXPECT_EQ(sounding[ch], out[e].bytes[1]) << "block " << block << " event " << e;
                sounding[ch] = -1;
            }
        }
        // The follower's own idea of its note must match the stream: a note-on that the buffer
        // refused may not be taken as sounding, or a later note-off would have no partner.
        for (int v = 0; v < 5; ++v) EXPECT_EQ(sounding[v], voices[v].note()) << "block " << block;
    }
    // Without a refusal the buffer never filled up and the checks above would prove nothing about
    // a full one.
    EXPECT_GT(refused, 0);
    // After the last block's silence nothing sounds, in the stream or in the buffer's count.
    for (int v = 0; v < 5; ++v) EXPECT_EQ(sounding[v], -1);
    EXPECT_EQ(out.sounding(), 0);
}

TEST(NoteFollower, TheLeadOfASungPhraseIsItsMelody) {
    signals::SyntheticVoiceOptions o;
    o.seed = 7;
    o.noteCount = 14;
    // Forty cents of vibrato is too little to cross into a neighbouring note, so each sung note
    // should give one note-on.
    o.vibratoCents = 40.0;
    const signals::SyntheticVoice voice(o);
    PitchTrack tracker;
    tracker.init(static_cast<float>(kRate));
    NoteFollower lead;
    lead.setSampleRate(kRate);
    // Kept between estimates: the tracker reports a new one at some samples only, and the last
    // state holds until then.
    bool locked = false;
    const std::vector<float>& x = voice.samples();
    std::vector<float> tracked(x.size(), 0.0f); // the tracker's note where it holds one
    const std::vector<Heard> heard =
        follow(lead, static_cast<std::int64_t>(x.size()), [&](std::int64_t t, double& pitch) {
            // The path moves the tracker on by one sample per call, so it relies on follow()
            // asking for each sample once and in order.
            if (tracker.process(x[static_cast<std::size_t>(t)]))
                locked = !tracker.unvoiced && tracker.note > 0.0f;
            pitch = tracker.note;
            tracked[static_cast<std::size_t>(t)] = locked ? tracker.note : 0.0f;
            return locked;
        });
    std::vector<Heard> ons;
    for (const Heard& h : heard) {
        if ((h.bytes[0] & 0xF0) == 0x90) ons.push_back(h);
    }
    const auto& notes = voice.notes();
    ASSERT_EQ(ons.size(), notes.size()) << notesOf(heard);
    for (std::size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(ons[k].bytes[1], static_cast<int>(notes[k].midiNote)) << "note " << k;
        // The note begins with the tracker's first estimate within 30 cents of it, or after a glide with
        // the estimate after it, a period later, that shows the pitch has settled. The tracker's own delay
        // behind the voice is printed.
        std::size_t arrival = static_cast<std::size_t>(notes[k].onset);
        // Searches from the note's onset for the first sample where the tracker is locked within
        // 0.3 semitones of the sung note.
        while (arrival < x.size() &&
               !(tracked[arrival] > 0.0f && std::fabs(tracked[arrival] - notes[k].midiNote) < 0.3))
            ++arrival;
        // The length of one cycle in samples: about 100 for A at 440 Hz.
        const double period = kRate / signals::midiToHz(notes[k].midiNote);
        const double late = static_cast<double>(ons[k].time) - static_cast<double>(arrival);
        std::printf(
            "note %zu: %d, %.1f periods after the tracker came within 30 cents, %.1f after the voice\n", k,
            ons[k].bytes[1], late / period, static_cast<double>(ons[k].time - notes[k].steady) / period);
        // One period for the estimate that confirms the pitch has settled, and a tenth of slack.
        // An earlier note-on passes as well.
        EXPECT_LE(late, 1.1 * period) << "note " << k;
    }
}

TEST(MidiOutVoices, HarmonyVoicesCountChannelsOnFromTheLeadPast16) {
    const struct {
        int lead;
        int channels[5];
    } cases[] = {{1, {1, 2, 3, 4, 5}}, {14, {14, 15, 16, 1, 2}}, {16, {16, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        MidiOutVoices out;
        out.setSampleRate(kRate);
        // The lead channel counts from 1 to 16, unlike the channel in the status byte, hence the +
        // 1 and - 1 below. With lead 14 the third harmony voice wraps from 16 to 1.
        out.setLeadChannel(c.lead);
        out.beginBlock();
        const bool on[4] = {true, true, true, true};
        const double pitch[4] = {64.0, 67.0, 71.0, 76.0};
        out.update(0, 0, true, 60.0, on, pitch);
        std::vector<int> channels;
        // Comparing the list in order also requires the lead's note-on first and then the harmony
        // voices in turn.
        for (int e = 0; e < out.events().count(); ++e) {
            if ((out.events()[e].bytes[0] & 0xF0) == 0x90)
                channels.push_back((out.events()[e].bytes[0] & 0x0F) + 1);
        }
        EXPECT_EQ(channels, std::vector<int>(c.channels, c.channels + 5)) << "lead " << c.lead;
        // Only the lead bends.
        for (int e = 0; e < out.events().count(); ++e) {
            if ((out.events()[e].bytes[0] & 0xF0) == 0xE0) {
                EXPECT_EQ(out.events()[e].bytes[0] & 0x0F, c.lead - 1);
            }
        }
    }
}

TEST(MidiOutVoices, AChannelChangeOrStopEndsTheNotesWhereTheySound) {
    MidiOutVoices out;
    out.setSampleRate(kRate);
    const bool on[4] = {true, false, false, false};
    const double pitch[4] = {64.0, 0.0, 0.0, 0.0};
    out.beginBlock();
    out.update(0, 0, true, 60.0, on, pitch);
    // Empties the events of the first update but leaves its two notes sounding, so the count of 5
    // below covers the channel change and the second update alone.
    out.beginBlock();
    // The 7 is the offset in the block at which the old notes end, before the update at 8 starts
    // them again.
    out.setLeadChannel(3, 7);
    out.update(8, 8, true, 60.0, on, pitch);
    // Off on channels 1 and 2 at 7, then a bend and both notes again on channels 3 and 4 at 8.
    const char* expected[] = {"80 3C @7", "81 40 @7", "E2 .. @8", "92 3C @8", "93 40 @8"};
    ASSERT_EQ(out.events().count(), 5);
    for (int e = 0; e < 5; ++e) {
        char text[16];
        const MidiOutEvent& m = out.events()[e];
        std::snprintf(text, sizeof text, "%02X %02X @%d", m.bytes[0], m.bytes[1], m.offset);
        // Replaces the text for a bend, whose wheel value is not compared here.
        if ((m.bytes[0] & 0xF0) == 0xE0)
            std::snprintf(text, sizeof text, "%02X .. @%d", m.bytes[0], m.offset);
        EXPECT_STREQ(text, expected[e]) << e;
    }
    out.beginBlock();
    out.stopAll(3);
    ASSERT_EQ(out.events().count(), 2);
    // The notes end on channels 3 and 4, where they were moved, the lead's before the harmony's.
    EXPECT_EQ(out.events()[0].bytes[0], 0x82);
    EXPECT_EQ(out.events()[1].bytes[0], 0x83);
    EXPECT_EQ(out.events().sounding(), 0);
}

} // namespace
} // namespace tolvane
