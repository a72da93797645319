// Standard MIDI Files: the reader (formats 0 and 1, tempo changes, running status, SMPTE divisions) and
// the writer of format 1 at 480 ticks a quarter note and 120 BPM, so that a tick is 1/960 s exactly.
// Standard library only (the fuzz target builds it without the rest of the host).
#pragma once

#include "MidiScript.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::host {

// True when the bytes begin as a Standard MIDI File does ("MThd").
bool isMidiFile(const std::uint8_t* data, std::size_t size);

// The file's channel messages at sample positions, sorted by frame; at equal frames track by track, each
// track in its own order. Meta events and system exclusive messages are read past. A broken file is
// refused whole: the message begins "byte N: " with the offset where reading stopped, then the reason.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, double sampleRate,
                   std::vector<ScheduledMidi>& events, std::string& error);

constexpr int kMidiFileTicksPerQuarter = 480;
constexpr double kMidiFileTicksPerSecond = 960.0; // at the written 120 BPM

// A format-1 file: a tempo track, then one track per MIDI channel used, lowest channel first, each
// event at the tick nearest its frame. Events other than channel messages are left out.
std::vector<std::uint8_t> writeMidiFile(const std::vector<ScheduledMidi>& events, double sampleRate);

} // namespace tolvane::host
