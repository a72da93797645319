// The MIDI events of the next audio block, copied out of the host's event lists: nothing here points
// into a host's block once processEvents has returned, so a host may free or reuse its list at once.
// Only the audio thread fills, walks and clears the store.
#pragma once

#include "VstInterface.h"

namespace tolvane {

class EventCursor {
public:
    // Events one audio block can carry; a host's further events in that block are dropped.
    static constexpr int kCapacity = 512;

    // Empties the store, then takes the block's MIDI events (null: none).
    void reset(const VstEvents* block);
    // Adds the block's MIDI events to those held, merged by sample offset (ties keep the earlier list
    // first), so that two lists before one audio block both count.
    void add(const VstEvents* block);
    void clear();
    // Advances to the next MIDI event; false once the store is used up.
    bool next();
    // The event at the cursor, or null before the first and after the last.
    const VstEvent* current() const;
    int size() const { return count; }

private:
    VstMidiEvent store[kCapacity] = {};
    VstMidiEvent earlier[kCapacity] = {}; // the held events while a second list is merged in
    int count = 0;
    int index = -1;
};

} // namespace tolvane
