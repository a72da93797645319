/*
 * Plays the host's side of the plug-in interface for the shell tests. The callback answers the
 * effect's requests and writes what it is told into one shared log, which outlives each test, so a
 * test that reads it resets it first. MIDI events are collected by value and turned into the
 * host's pointer list only on request. The row trimming cuts a state down to what a version 1
 * chunk can hold.
 */
#include "ShellTestSupport.h"

#include <cstdio>

namespace tolvane {
namespace test {

HostLog& hostLog() {
    static HostLog log;
    return log;
}

VstIntPtr TOLVANE_VSTCALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                                        float opt) {
    HostLog& log = hostLog();
    switch (opcode) {
    case audioMasterVersion:
        return log.version;
    case audioMasterAutomate:
        log.automations.emplace_back(index, opt);
        return 0;
    case audioMasterWantMidi:
        ++log.wantMidiCalls;
        return 1;
    case audioMasterBeginEdit:
        log.beginEdits.push_back(index);
        return 1;
    case audioMasterEndEdit:
        log.endEdits.push_back(index);
        return 1;
    case audioMasterUpdateDisplay:
        ++log.updateDisplays;
        return 1;
    case audioMasterGetVendorString:
        if (log.vendor.empty()) {
            return 0;
        }
        // At most 63 characters and the terminating NUL are written; a longer name is cut.
        std::snprintf(static_cast<char*>(ptr), 64, "%s", log.vendor.c_str());
        return 1;
    default:
        return 0;
    }
}

MidiBlock& MidiBlock::add(int deltaFrames, unsigned char status, unsigned char d1, unsigned char d2) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(d1);
    event.midiData[2] = static_cast<char>(d2);
    midi.push_back(event);
    isNull.push_back(false);
    return *this;
}

MidiBlock& MidiBlock::addOther(int type, int deltaFrames) {
    VstMidiEvent event{};
    event.type = type;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    // The bytes of a real note on (note 60, velocity 100) under another type: an effect that
    // skipped the type check would play it.
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = 60;
    event.midiData[2] = 100;
    midi.push_back(event);
    isNull.push_back(false);
    return *this;
}

MidiBlock& MidiBlock::addNull() {
    // The blank event keeps midi and isNull the same length, so an index means the same event in
    // both.
    midi.push_back(VstMidiEvent{});
    isNull.push_back(true);
    return *this;
}

VstEvents* MidiBlock::events() {
    const std::size_t n = midi.size();
    storage.assign(sizeof(VstEvents) + n * sizeof(VstEvent*), 0);
    auto* block = reinterpret_cast<VstEvents*>(storage.data());
    block->numEvents = static_cast<VstInt32>(n);
    // The list really is numEvents long, past the two entries the record declares.
    for (std::size_t i = 0; i < n; ++i) {
        // The entries point into midi, so the block holds good only until the next add or events
        // call.
        VstEvent* event = isNull[i] ? nullptr : reinterpret_cast<VstEvent*>(&midi[i]);
        std::memcpy(storage.data() + offsetof(VstEvents, events) + i * sizeof(VstEvent*), &event,
                    sizeof event);
    }
    return block;
}

PresetState firstRows(PresetState preset) {
    preset.values.resize(kVersion1Rows);
    return preset;
}

BankState firstRows(BankState bank) {
    for (PresetState& preset : bank.presets) {
        preset = firstRows(preset);
    }
    return bank;
}

} // namespace test
} // namespace tolvane
