/*
 * Gathers the MIDI records of one or more host lists into one fixed store ordered by deltaFrames,
 * then walks them. A merge puts the cursor back before the first event, so the walk starts with
 * next() and reads current() while next() answers true.
 */
#include "EventCursor.h"

#include <cstring>

namespace tolvane {

namespace {

// The host's list is numEvents long, past the two entries the record declares.
VstInt32 listLength(const VstEvents* block) { return block != nullptr && block->numEvents > 0 ? block->numEvents : 0; }

const VstEvent* listEntry(const VstEvents* block, VstInt32 i) {
    const VstEvent* const* list = block->events;
    return list[i];
}

bool isMidi(const VstEvent* event) { return event != nullptr && event->type == kVstMidiType; }

} // namespace

void EventCursor::clear() {
    count = 0;
    index = -1;
}

void EventCursor::reset(const VstEvents* block) {
    clear();
    add(block);
}

void EventCursor::add(const VstEvents* block) {
    const VstInt32 length = listLength(block);
    if (length == 0) {
        return;
    }
    const int held = count;
    // The merge writes into store from its start, so the held events are read from a copy.
    std::memcpy(earlier, store, sizeof(VstMidiEvent) * static_cast<std::size_t>(held));
    int a = 0;
    VstInt32 b = 0;
    int out = 0;
    // Skips entries that are not MIDI, so that b always names the next MIDI event of the new list.
    const auto skip = [&] {
        while (b < length && !isMidi(listEntry(block, b))) {
            ++b;
        }
    };
    skip();
    while (out < kCapacity && (a < held || b < length)) {
        const VstEvent* incoming = b < length ? listEntry(block, b) : nullptr;
        // Held offsets 0 and 64 merged with new offsets 0 and 32 give held 0, new 0, new 32, held
        // 64. Only the two heads are compared, so each list must already be in time order.
        if (a < held && (incoming == nullptr || earlier[a].deltaFrames <= incoming->deltaFrames)) {
            store[out++] = earlier[a++];
        } else {
            std::memcpy(&store[out++], incoming, sizeof(VstMidiEvent));
            ++b;
            skip();
        }
    }
    count = out;
    index = -1;
}

bool EventCursor::next() {
    if (index >= count) {
        return false;
    }
    ++index;
    return index < count;
}

const VstEvent* EventCursor::current() const {
    if (index < 0 || index >= count) {
        return nullptr;
    }
    return reinterpret_cast<const VstEvent*>(&store[index]);
}

} // namespace tolvane
