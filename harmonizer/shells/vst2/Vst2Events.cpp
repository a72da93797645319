/*
 * Copies the MIDI records of a host list into the caller's array in list order, skipping null
 * entries and other types and stopping at capacity.
 */
#include "Vst2Events.h"

namespace tolvane {

int copyMidiEvents(const VstEvents* block, MidiEvent* out, int capacity) {
    if (block == nullptr || out == nullptr) {
        return 0;
    }
    // The host's list is numEvents long, past the two entries the record declares.
    const VstEvent* const* entries = block->events;
    int count = 0;
    for (VstInt32 i = 0; i < block->numEvents && count < capacity; ++i) {
        const VstEvent* event = entries[i];
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MidiEvent& copy = out[count++];
        copy.deltaFrames = midi->deltaFrames;
        // The cast keeps status bytes such as 0x90 positive where plain char is signed.
        for (int b = 0; b < 3; ++b) {
            copy.midiData[b] = static_cast<unsigned char>(midi->midiData[b]);
        }
    }
    return count;
}

} // namespace tolvane
