// The effect's state as chunks (framework/BankState.h): what hosts save with a session and give back.
#include "BankState.h"
#include "CorinEffect.h"
#include "HarmonizerEditorLink.h"

#include <algorithm>

namespace tolvane {

namespace {

// Into the preset's own storage, which keeps its place: the audio thread may read it at any time.
void storeRestored(Program& program, const std::vector<float>& values) {
    std::copy(values.begin(), values.end(), program.values.begin());
}

} // namespace

VstInt32 CorinPlugin::getChunk(void** data, bool isPreset) {
    if (data == nullptr) {
        return 0;
    }
    if (isPreset) {
        const Program& current = programs[static_cast<std::size_t>(curProgram)];
        chunkData = encodeProgram(PresetState{current.name, current.values});
    } else {
        BankState bank;
        bank.currentPreset = curProgram;
        for (const Program& program : programs) {
            bank.presets.push_back(PresetState{program.name, program.values});
        }
        chunkData = encodeBank(bank);
    }
    *data = chunkData.data();
    return static_cast<VstInt32>(chunkData.size());
}

VstInt32 CorinPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (data == nullptr || byteSize <= 0) {
        return 0;
    }
    std::string reason;
    if (isPreset) {
        PresetState program;
        if (!decodeProgram(data, static_cast<std::size_t>(byteSize), numParams, program, reason)) {
            return 0;
        }
        Program& current = programs[static_cast<std::size_t>(curProgram)];
        current.name = std::move(program.name);
        storeRestored(current, program.values);
    } else {
        BankState bank;
        if (!decodeBank(data, static_cast<std::size_t>(byteSize), numPrograms, numParams, bank, reason)) {
            return 0;
        }
        // Stored exactly as saved: the link and global rules shaped the bank before it was saved.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            programs[p].name = std::move(bank.presets[p].name);
            storeRestored(programs[p], bank.presets[p].values);
        }
        curProgram = bank.currentPreset;
    }
    applyRestoredPreset();
    return 1;
}

VstInt32 CorinEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (CorinPlugin::setChunk(data, byteSize, isPreset) == 0) {
        return 0;
    }
    if (editorLink != nullptr) {
        for (VstInt32 i = 0; i < numParams; ++i) {
            editorLink->setParameter(i, getParameter(i));
        }
        editorLink->presetChanged();
        for (VstInt32 p = 0; p < numPrograms; ++p) {
            editorLink->presetNameChanged(p);
        }
        editorLink->postUpdate();
    }
    return 1;
}

} // namespace tolvane
