// The MIDI events of a host's VST 2.x event lists, read into the core's form (MidiEvents.h): copied out, so
// that nothing points into a host's block once processEvents has returned. Only the audio thread fills,
// walks and clears a cursor.
#pragma once

#include "MidiEvents.h"
#include "VstInterface.h"

namespace tolvane {

// The MIDI events of the block (other types are passed over), up to capacity; answers how many.
int copyMidiEvents(const VstEvents* block, MidiEvent* out, int capacity);

class EventCursor {
public:
    // Events one audio block can carry; a host's further events in that block are dropped.
    static constexpr int kCapacity = MidiEventList::kCapacity;

    // Empties the store, then takes the block's MIDI events (null: none).
    void reset(const VstEvents* block);
    // Adds the block's MIDI events to those held, merged by sample offset (ties keep the earlier list
    // first), so that two lists before one audio block both count.
    void add(const VstEvents* block);
    void clear() { list.clear(); }
    // Advances to the next MIDI event; false once the store is used up.
    bool next();
    // The event at the cursor as the host's record, or null before the first and after the last.
    const VstEvent* current() const {
        return list.current() != nullptr ? reinterpret_cast<const VstEvent*>(&shown) : nullptr;
    }
    int size() const { return list.size(); }

private:
    MidiEventList list;
    VstMidiEvent shown = {};
};

} // namespace tolvane
