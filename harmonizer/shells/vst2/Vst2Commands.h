// The editor's commands as a VST 2.x host reaches them: setParameter indices past the host's 96 rows,
// which hosts and their recorded sessions may send. The five setters carry a normalised value; the
// others a plain number in the float. They run the core's typed commands.
#pragma once

#include <cstdint>

namespace tolvane {

class CorinPlugin;

enum : int {
    kSetTune = 149,
    kSetMidiChannel = 150,
    kSetPresetHotkey = 151,
    kSetInputGain = 152,
    kSoloVoice = 158,
    kSetLink = 159,
    kCopyNow = 160,
    kCopyFromPreset = 161,
    kCopyFromItem = 162,
    kCopyToItem = 163,
};

// The global parameter a setter index writes, or -1.
int globalOfSetter(std::int32_t index);
// The setter index of a global parameter, or -1.
int setterOfGlobal(int parameter);

// Runs the command of `index` on the core; false, with nothing done, for an index that is no command.
bool runVst2Command(CorinPlugin& plugin, std::int32_t index, float value);

} // namespace tolvane
