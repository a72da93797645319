/*
 * Turns a setParameter index and its float into a call on the plug-in. Indices in kSetters write a
 * global parameter and the switch handles the copy and solo commands; the two lookups search the
 * same table in opposite directions.
 */
#include "Vst2Commands.h"

#include "CorinPlugin.h"

namespace tolvane {
namespace {

constexpr struct {
    int setter;
    int parameter;
} kSetters[] = {{kSetTune, kParamTune},
                {kSetMidiChannel, kParamMidiChannel},
                {kSetPresetHotkey, kParamPresetHotkey},
                {kSetInputGain, kParamInputGain},
                {kSetLink, kParamLink}};

// Truncates v toward zero into out when the result lies in lo..hi; NaN and far-off values fail.
bool truncInRange(float v, int lo, int hi, int& out) {
    // For lo -1 and hi 4 the open bounds are -2 and 5, so -1.9 gives -1 and 4.9 gives 4. The test
    // comes before the cast because converting an unrepresentable float to int is undefined.
    if (!(v > static_cast<float>(lo) - 1.0f && v < static_cast<float>(hi) + 1.0f)) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

} // namespace

int globalOfSetter(std::int32_t index) {
    for (const auto& s : kSetters) {
        if (s.setter == index) {
            return s.parameter;
        }
    }
    return -1;
}

int setterOfGlobal(int parameter) {
    for (const auto& s : kSetters) {
        if (s.parameter == parameter) {
            return s.setter;
        }
    }
    return -1;
}

bool runVst2Command(CorinPlugin& plugin, std::int32_t index, float value) {
    if (index < kSetTune) {
        return false;
    }
    int n = 0;
    switch (index) {
    case kCopyFromPreset:
        if (truncInRange(value, 0, 3, n)) {
            plugin.setCopySource(n);
        }
        // True even when the value was out of range: the index is a command, so the caller must
        // not treat it as unknown.
        return true;
    case kCopyFromItem:
        if (truncInRange(value, 0, 9, n)) {
            plugin.setCopyFromItem(n);
        }
        return true;
    case kCopyToItem:
        if (truncInRange(value, 0, 9, n)) {
            plugin.setCopyToItem(n);
        }
        return true;
    case kCopyNow:
        plugin.copySelection();
        return true;
    case kSoloVoice:
        if (truncInRange(value, -1, 4, n)) {
            plugin.setSolo(n);
        }
        return true;
    default:
        break;
    }
    const int parameter = globalOfSetter(index);
    if (parameter < 0) {
        return false;
    }
    plugin.setGlobalSetting(parameter, value);
    return true;
}

} // namespace tolvane
