// A recording host callback and an effect that records its engine traffic, for the shell's unit tests.
#pragma once

#include "BankState.h"
#include "CoreTestSupport.h"
#include "CorinEffect.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace test {

// What the effect told the host. One log at a time; the tests run on one thread.
struct HostLog {
    VstIntPtr version = 2400;
    std::vector<std::pair<int, float>> automations;
    int wantMidiCalls = 0;
    std::vector<int> beginEdits;
    std::vector<int> endEdits;
    int updateDisplays = 0;
    // Answered to audioMasterGetVendorString when not empty.
    std::string vendor;
};

HostLog& hostLog();
VstIntPtr TOLVANE_VSTCALL recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt);

class RecordingEffect : public Recording<CorinEffect> {
public:
    RecordingEffect() : Recording<CorinEffect>(recordingHost) {}
};

// Host-style MIDI event block holding any number of events.
class MidiBlock {
public:
    MidiBlock& add(int deltaFrames, unsigned char status, unsigned char d1, unsigned char d2);
    MidiBlock& addOther(int type, int deltaFrames);
    MidiBlock& addNull();
    VstEvents* events();

private:
    std::vector<VstMidiEvent> midi;
    std::vector<bool> isNull;
    std::vector<unsigned char> storage;
};

// A version 1 chunk holds the rows the first builds had.
PresetState firstRows(PresetState preset);
BankState firstRows(BankState bank);

} // namespace test
} // namespace tolvane
