#include "ShellTestSupport.h"

#include <cstdio>

namespace tolvane {
namespace test {

HostLog& hostLog() {
    static HostLog log;
    return log;
}

VstIntPtr TOLVANE_VSTCALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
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
    default:
        return 0;
    }
}

std::array<float, 4> RecordingEffect::gains(int slot) const {
    static const char* const names[4] = {"pri_gain_l", "pri_gain_r", "sec_gain_l", "sec_gain_r"};
    std::array<float, 4> result{-1.0f, -1.0f, -1.0f, -1.0f};
    for (const EngineControl& control : controls) {
        for (int k = 0; k < 4; ++k) {
            if (control.name == names[k] && control.a == static_cast<float>(slot)) {
                result[static_cast<std::size_t>(k)] = control.b;
            }
        }
    }
    return result;
}

std::vector<EngineControl> RecordingEffect::controlsNamed(const char* name) const {
    std::vector<EngineControl> result;
    for (const EngineControl& control : controls) {
        if (control.name == name) {
            result.push_back(control);
        }
    }
    return result;
}

void RecordingEffect::setEngineControl(const char* name, float a, float b) {
    controls.push_back({name, a, b});
    char line[96];
    std::snprintf(line, sizeof line, "%s %g %g", name, static_cast<double>(a), static_cast<double>(b));
    timeline.emplace_back(line);
    CorinEffect::setEngineControl(name, a, b);
}

void RecordingEffect::setEngineScale(int voice, const int offsets[12]) {
    EngineScale scale{voice, {}};
    std::memcpy(scale.offsets.data(), offsets, sizeof(int) * 12);
    scales.push_back(scale);
    CorinEffect::setEngineScale(voice, offsets);
}

void RecordingEffect::processEngine(int count, const float* input, float* left, float* right,
                                    bool accumulate) {
    const int start = static_cast<int>(input - monoBuffer.data());
    slices.push_back({start, count, accumulate});
    timeline.push_back("run " + std::to_string(start) + "+" + std::to_string(count));
    CorinEffect::processEngine(count, input, left, right, accumulate);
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
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = 60;
    event.midiData[2] = 100;
    midi.push_back(event);
    isNull.push_back(false);
    return *this;
}

MidiBlock& MidiBlock::addNull() {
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
        VstEvent* event = isNull[i] ? nullptr : reinterpret_cast<VstEvent*>(&midi[i]);
        std::memcpy(storage.data() + offsetof(VstEvents, events) + i * sizeof(VstEvent*), &event,
                    sizeof event);
    }
    return block;
}

StereoBuffers::StereoBuffers(int frames, float inLeft, float inRight, float outFill) {
    const auto n = static_cast<std::size_t>(frames > 0 ? frames : 1);
    in[0].assign(n, inLeft);
    in[1].assign(n, inRight);
    out[0].assign(n, outFill);
    out[1].assign(n, outFill);
    for (int c = 0; c < 2; ++c) {
        inPtr[c] = in[c].data();
        outPtr[c] = out[c].data();
    }
}

} // namespace test
} // namespace tolvane
