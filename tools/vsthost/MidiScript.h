// A small text list of MIDI events at sample positions, one event a line:
//   <frame> on <channel> <note> <velocity>
//   <frame> off <channel> <note> [<velocity>]
//   <frame> program <channel> <program>
//   <frame> cc <channel> <controller> <value>
// <frame> is a sample count from the start of the file, or seconds with an "s" suffix ("1.5s").
// Channels are 1..16; '#' starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::host {

struct ScheduledMidi {
    long frame = 0;
    uint8_t bytes[3] = {0, 0, 0};
};

// Events come back sorted by frame, keeping the file's order at equal frames.
// On failure the message names the line and what was wrong there.
bool parseMidiScript(const std::string& text, double sampleRate, std::vector<ScheduledMidi>& events,
                     std::string& error);
// A file that begins as a Standard MIDI File does is read as one (MidiFile.h).
bool readMidiScript(const std::string& path, double sampleRate, std::vector<ScheduledMidi>& events,
                    std::string& error);

} // namespace tolvane::host
