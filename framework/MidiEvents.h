// MIDI events for the next audio block in a form no plug-in format owns: a frame offset and the three bytes
// of a short message. A shell copies its host's events in, so that nothing points into a host's lists once
// the shell's call has returned; the block processing walks them. Only the audio thread fills, walks and
// clears a list.
#pragma once

#include <cstdint>

namespace tolvane {

struct MidiEvent {
    std::int32_t deltaFrames = 0; // offset within the next audio block
    unsigned char midiData[3] = {0, 0, 0};
};

// A typed note event (a format's note-on or note-off, velocity 0..1) as MIDI bytes: channel 0..15, key
// 0..127. A note-on's velocity rounds to 1..127 and one of 0 (or not a number) stays 0, a note-on that,
// as in MIDI, sets no note; a note-off carries velocity 0.
MidiEvent noteEvent(std::int32_t frame, int channel, int key, bool on, double velocity);

class MidiEventList {
public:
    // Events one audio block can carry; further events in that block are dropped.
    static constexpr int kCapacity = 512;

    void clear();
    // Adds a list to the events held, merged by offset (ties keep the held events first), so that two lists
    // before one audio block both count.
    void add(const MidiEvent* list, int length);
    // Advances to the next event; false once the list is used up.
    bool next();
    // The event at the cursor, or null before the first and after the last.
    const MidiEvent* current() const { return index >= 0 && index < count ? &store[index] : nullptr; }
    int size() const { return count; }

private:
    MidiEvent store[kCapacity] = {};
    MidiEvent earlier[kCapacity] = {}; // the held events while a second list is merged in
    int count = 0;
    int index = -1;
};

} // namespace tolvane
