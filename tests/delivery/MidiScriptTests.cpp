/*
 * Feeds short MIDI scripts to parseMidiScript and checks the events that come out, or the error
 * text when a script is refused. Each call gets the script, a sample rate, and its own empty event
 * list and error string.
 */
#include "MidiScript.h"

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

TEST(MidiScript, ReadsEventsAtSamplesOrSecondsInTimeOrder) {
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiScript("# comment\n"
                                "100 on 1 60 100\n"
                                "0.5s program 3 2   # half a second at 48 kHz\n"
                                "50 off 16 60\n"
                                "100 cc 2 126 0\n",
                                48000.0, events, error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    // At 48000 Hz, 0.5s becomes frame 24000. The script's fourth line comes first here, and the
    // two events at 100 keep their script order.
    const long frames[] = {50, 100, 100, 24000};
    // The status byte's low half is the channel less one: off on channel 16 gives 0x8F. Bytes the
    // script leaves out are expected as 0.
    const uint8_t bytes[][3] = {{0x8F, 60, 0}, {0x90, 60, 100}, {0xB1, 126, 0}, {0xC2, 2, 0}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, frames[i]) << i;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(events[i].bytes[b], bytes[i][b]) << i << "/" << b;
        }
    }
}

TEST(MidiScript, ReadsWindowsLineEnds) {
    std::vector<ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(parseMidiScript("0 on 1 60 100\r\n10 off 1 60\r\n", 44100.0, events, error)) << error;
    ASSERT_EQ(events.size(), 2u);
    // The carriage return directly follows the last value, so it must not count as part of that
    // number.
    EXPECT_EQ(events[1].frame, 10);
    EXPECT_EQ(events[1].bytes[0], 0x80);
}

TEST(MidiScript, NamesTheLineAndTheFault) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"x on 1 60 100", "line 1: \"x\" is not a sample position"},
        {"0 on 1 60 100\n10 hold 1 60", "line 2: unknown event type \"hold\""},
        {"0 on 17 60 100", "line 1: channel \"17\" is not 1..16"},
        {"0 on 1 128 100", "line 1: \"128\" is not a MIDI data value 0..127"},
        {"0 on 1 60", "line 1: on takes a channel and 2 value(s)"},
        {"0 program 1 2 3", "line 1: program takes a channel and 1 value(s)"},
        {"-5 on 1 60 100", "line 1: \"-5\" is not a sample position"},
        {"0", "line 1: an event type"},
    };
    for (const auto& c : cases) {
        std::vector<ScheduledMidi> events;
        std::string error;
        EXPECT_FALSE(parseMidiScript(c.text, 44100.0, events, error)) << c.text;
        // A substring match, so the message may say more than the text listed.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

} // namespace
} // namespace tolvane::host
