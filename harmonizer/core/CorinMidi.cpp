// CorinPlugin's MIDI rules: which events of a block act (notes of voices in MIDI mode, program changes
// of the first voice's channel), and what they do.
#include "CorinPlugin.h"

#include <atomic>
#include <cstdint>

namespace tolvane {

int CorinPlugin::midiVoiceOffset(unsigned char status) const {
    const int channel = (status & 0x0F) + 1;
    const int base = midiBaseChannel;
    const int c = channel < base ? channel + 16 : channel;
    const int d = c - base;
    return d >= 0 && d <= 3 ? d : -1;
}

std::int32_t CorinPlugin::nextMidiEventTime() {
    while (events.next()) {
        const MidiEvent* event = events.current();
        const auto status = static_cast<unsigned char>(event->midiData[0]);
        const auto d1 = static_cast<signed char>(event->midiData[1]);
        if (midiVoiceOffset(status) < 0) {
            continue;
        }
        switch (status & 0xF0) {
        case 0x90:
            return event->deltaFrames;
        case 0xB0:
            if (d1 == 126) {
                return event->deltaFrames;
            }
            break;
        case 0xC0:
            if (d1 >= 0 && d1 <= 3) {
                return event->deltaFrames;
            }
            break;
        default:
            break;
        }
    }
    return -1;
}

void CorinPlugin::handleMidiEvent() {
    const MidiEvent* event = events.current();
    if (event == nullptr) {
        return;
    }
    const auto status = static_cast<unsigned char>(event->midiData[0]);
    const auto d1 = static_cast<signed char>(event->midiData[1]);
    const int velocity = event->midiData[2] & 0x7F;
    const int d = midiVoiceOffset(status);
    if (d < 0) {
        return;
    }
    if ((status & 0xF0) == 0x90 && velocity != 0 && midiVoiceMode[d].load()) {
        sendControl(EngineControl::midi, static_cast<float>(d + 1), static_cast<float>(d1 & 0x7F));
        // The voice may have left MIDI mode on another thread between the check and the note. Looking
        // again with a read-modify-write orders it against that thread's exchange: either this one still
        // sees MIDI, and then the other thread clears the note after this one set it, or it sees the mode
        // off and clears the note itself.
        bool stillMidi = true;
        if (!midiVoiceMode[d].compare_exchange_strong(stillMidi, true)) {
            sendControl(EngineControl::midi, static_cast<float>(d + 1), -1.0f);
        }
    } else if (d == 0 && (status & 0xF0) == 0xC0 && d1 >= 0 && d1 <= 3) {
        setParameterAutomated(kParamPreset,
                              static_cast<float>(corinParamTable[kParamPreset].normalizedValue(d1)));
    }
}

} // namespace tolvane
