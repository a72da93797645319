/*
 * Keeps one block's MIDI events in a fixed array ordered by offset, merging new lists in and
 * walking them with a cursor.
 */
#include "MidiEvents.h"

#include <cstring>

namespace tolvane {

void MidiEventList::clear() {
    count = 0;
    index = -1;
}

void MidiEventList::add(const MidiEvent* list, int length) {
    if (list == nullptr || length <= 0) {
        return;
    }
    const int held = count;
    // The merge fills store from its start, so it reads the held events from this copy; both
    // inputs must already be sorted.
    std::memcpy(earlier, store, sizeof(MidiEvent) * static_cast<std::size_t>(held));
    int a = 0;
    int b = 0;
    int out = 0;
    while (out < kCapacity && (a < held || b < length)) {
        if (a < held && (b >= length || earlier[a].deltaFrames <= list[b].deltaFrames)) {
            store[out++] = earlier[a++];
        } else {
            store[out++] = list[b++];
        }
    }
    count = out;
    index = -1;
}

bool MidiEventList::next() {
    if (index >= count) {
        return false;
    }
    ++index;
    return index < count;
}

} // namespace tolvane
