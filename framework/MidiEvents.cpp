/*
 * Builds short note messages and keeps the next block's events ordered by frame offset. Adding
 * merges an already ordered list into the held one and rewinds the cursor, so lists go in before
 * the walk with next starts.
 */
#include "MidiEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {

MidiEvent noteEvent(std::int32_t frame, int channel, int key, bool on, double velocity) {
    const double v = std::isfinite(velocity) ? std::clamp(velocity, 0.0, 1.0) : 0.0;
    // A velocity of 0.001 rounds to 0 but is raised to 1, or the note-on would set no note.
    const int byte = on && v > 0.0 ? std::clamp(static_cast<int>(std::lround(v * 127.0)), 1, 127) : 0;
    return {frame,
            {static_cast<unsigned char>((on ? 0x90 : 0x80) | (channel & 0x0F)),
             static_cast<unsigned char>(key & 0x7F), static_cast<unsigned char>(byte)}};
}

void MidiEventList::clear() {
    count = 0;
    index = -1;
}

void MidiEventList::add(const MidiEvent* list, int length) {
    if (list == nullptr || length <= 0) {
        return;
    }
    const int held = count;
    std::memcpy(earlier, store, sizeof(MidiEvent) * static_cast<std::size_t>(held));
    int a = 0;
    int b = 0;
    int out = 0;
    // At capacity the latest offsets fall away, whichever list they came from.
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
