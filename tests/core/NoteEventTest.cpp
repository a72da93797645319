/*
 * Checks that noteEvent() turns a typed note into the three bytes of a MIDI message: a note-on or
 * note-off status with the channel in its low four bits, the key, and a velocity scaled from 0..1
 * to 0..127.
 */
#include "MidiEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

// The rounding every format's typed notes share: any velocity above 0 sounds, 0 and what is not a
// number set no note.
TEST(NoteEvent, RoundsVelocityAsMidiDoes) {
    struct Case {
        bool on;
        double velocity;
        int status;
        int byte;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {true, 0.0, 0x90, 0},
        {true, 1.0, 0x90, 127},
        {true, 0.5, 0x90, 64},
        {true, 1e-6, 0x90, 1},
        {true, 1.5, 0x90, 127},
        {true, -0.2, 0x90, 0},
        {true, nan, 0x90, 0},
        {true, inf, 0x90, 0},
        {false, 0.8, 0x80, 0},
        {false, nan, 0x80, 0},
        {true, 100.0 / 127.0, 0x90, 100},
    };
    for (const Case& c : cases) {
        // 0.5 * 127 = 63.5 rounds up to 64, while 1e-6 is lifted to 1, because MIDI reads a
        // note-on of velocity 0 as a note-off.
        const MidiEvent e = noteEvent(17, 0, 60, c.on, c.velocity);
        EXPECT_EQ(17, e.deltaFrames);
        EXPECT_EQ(c.status, e.midiData[0]) << c.velocity;
        EXPECT_EQ(60, e.midiData[1]);
        EXPECT_EQ(c.byte, e.midiData[2]) << c.on << " " << c.velocity;
    }
}

TEST(NoteEvent, KeepsChannelAndKeyInTheirBits) {
    // 0x90 + 15 = 0x9F; the note-off below is 0x80 + 9.
    const MidiEvent e = noteEvent(0, 15, 127, true, 1.0);
    EXPECT_EQ(0x9F, e.midiData[0]);
    EXPECT_EQ(127, e.midiData[1]);
    const MidiEvent off = noteEvent(3, 9, 0, false, 0.0);
    EXPECT_EQ(0x89, off.midiData[0]);
    EXPECT_EQ(0, off.midiData[1]);
}

} // namespace
} // namespace tolvane
