/*
 * Steps through the host's event block in place, skipping null entries and events that are not
 * MIDI: reset points it at a block, then next moves the cursor and current reads the event there.
 */
#include "EventCursor.h"

namespace tolvane {

void EventCursor::reset(const VstEvents* newBlock) {
    block = newBlock;
    if (block != nullptr && block->numEvents > 0) {
        count = block->numEvents;
        index = -1;
    } else if (block != nullptr) {
        count = 0;
        index = -1;
    } else {
        count = 0;
        // With index equal to count, next returns before it reads block->events, which would
        // dereference the null block.
        index = 0;
    }
}

bool EventCursor::next() {
    if (index >= count) {
        return false;
    }
    // The host's list is numEvents long, past the two entries the record declares.
    const VstEvent* const* list = block->events;
    while (++index < count) {
        const VstEvent* event = list[index];
        if (event != nullptr && event->type == kVstMidiType) {
            return true;
        }
    }
    index = count;
    return false;
}

const VstEvent* EventCursor::current() const {
    if (block == nullptr || index < 0 || index >= count) {
        return nullptr;
    }
    const VstEvent* const* list = block->events;
    return list[index];
}

} // namespace tolvane
