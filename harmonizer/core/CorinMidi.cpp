// CorinPlugin's MIDI rules: which events of a block act (notes of voices in MIDI mode, program changes
// of the first voice's channel; in chord mode the notes and the sustain pedal of that channel), and what
// they do.
#include "CorinPlugin.h"

#include "CorinKeyboard.h"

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
        if (isChordEvent(*event)) {
            return event->deltaFrames;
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
    if (d < 0 || chordEvent(*event)) {
        return;
    }
    if ((status & 0xF0) == 0x90 && velocity != 0 && midiVoiceMode[d].load()) {
        // In chord mode the voices take the chord's notes alone.
        if (!keyboard->chordOn) {
            sendMidiNote(d, d1 & 0x7F);
        }
    } else if (d == 0 && (status & 0xF0) == 0xC0 && d1 >= 0 && d1 <= 3) {
        setParameterAutomated(kParamPreset,
                              static_cast<float>(corinParamTable[kParamPreset].normalizedValue(d1)));
    }
}

void CorinPlugin::sendMidiNote(int d, int note) {
    sendControl(EngineControl::midi, static_cast<float>(d + 1), static_cast<float>(note));
    // The voice may have left MIDI mode on another thread between the check and the note. Looking again
    // with a read-modify-write orders it against that thread's exchange: either this one still sees MIDI,
    // and then the other thread clears the note after this one set it, or it sees the mode off and clears
    // the note itself.
    bool stillMidi = true;
    if (!midiVoiceMode[d].compare_exchange_strong(stillMidi, true)) {
        sendControl(EngineControl::midi, static_cast<float>(d + 1), -1.0f);
    }
}

// Chord mode: the notes held on the MIDI channel form one chord, and the harmony voices in MIDI mode take
// its notes with voice leading.
bool CorinPlugin::isChordEvent(const MidiEvent& event) const {
    if (!keyboard->chordOn || midiVoiceOffset(event.midiData[0]) != 0) {
        return false;
    }
    const int kind = event.midiData[0] & 0xF0;
    return kind == 0x90 || kind == 0x80 || (kind == 0xB0 && (event.midiData[1] & 0x7F) == 64);
}

bool CorinPlugin::chordEvent(const MidiEvent& event) {
    if (!isChordEvent(event)) {
        return false;
    }
    CorinKeyboard& k = *keyboard;
    // Events at or past the block's end act after its audio.
    const std::int32_t at = event.deltaFrames < 0          ? 0
                            : event.deltaFrames > k.frames ? k.frames
                                                           : event.deltaFrames;
    const std::int64_t now = k.clock + at;
    // A change that came due first takes effect before this event joins the next one.
    bool changed = k.chord.advanceTo(now);
    changed = k.chord.midi(now, event.midiData, 3, (event.midiData[0] & 0x0F) + 1) || changed;
    chordStep(now, changed);
    return true;
}

void CorinPlugin::chordStep(std::int64_t now, bool notesChanged) {
    CorinKeyboard& k = *keyboard;
    notesChanged = k.chord.advanceTo(now) || notesChanged;
    bool anyNote = false;
    for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
        anyNote = anyNote || k.chord.note(v) != ChordVoicing::kSilent;
    }
    if (notesChanged) {
        for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
            const int note = k.chord.note(v);
            if ((k.voices >> v & 1u) != 0 && note != ChordVoicing::kSilent && note != k.sentNote[v]) {
                k.sentNote[v] = note;
                sendMidiNote(v, note);
            }
        }
    }
    const float level = k.chord.level(now);
    for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
        float want = 1.0f;
        if ((k.voices >> v & 1u) != 0) {
            want = anyNote && k.chord.note(v) == ChordVoicing::kSilent ? 0.0f : level;
        }
        if (k.voiceLevel[v].load(std::memory_order_relaxed) != want) {
            k.voiceLevel[v].store(want, std::memory_order_relaxed);
            applyVoiceMix(v + 1);
        }
    }
}

} // namespace tolvane
