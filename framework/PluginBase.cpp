#include "PluginBase.h"

#include <cstdio>
#include <cstring>

namespace tolvane {

PluginBase::PluginBase(audioMasterCallback audioMaster, const PluginInfo& descriptor)
    : AudioEffectX(audioMaster, descriptor.numPrograms, descriptor.numParams), info(descriptor) {
    events.clear();
    setNumInputs(info.numInputs);
    setNumOutputs(info.numOutputs);
    setUniqueID(info.uniqueID);
    if (info.flags & kInfoCanMono) {
        canMono(true);
    }
    if (info.flags & kInfoCanReplacing) {
        canProcessReplacing(true);
    }
    if (info.flags & kInfoIsSynth) {
        isSynth(true);
    }
    programs.resize(static_cast<std::size_t>(numPrograms));
    for (Program& program : programs) {
        program.name = "Init";
        program.table = info.paramTable;
        program.values.resize(static_cast<std::size_t>(numParams));
        for (VstInt32 i = 0; i < numParams; ++i) {
            program.values[static_cast<std::size_t>(i)] = static_cast<float>(info.paramTable[i].defaultValue());
        }
    }
}

PluginBase::~PluginBase() = default;

void PluginBase::storeValue(VstInt32 program, VstInt32 index, float value) {
    if (validProgram(program) && validParam(index)) {
        programs[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(index)] = clampNormalized(value);
    }
}

float PluginBase::programValue(VstInt32 program, VstInt32 index) const {
    if (!validProgram(program) || !validParam(index)) {
        return 0.0f;
    }
    return programs[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(index)];
}

const std::string& PluginBase::programName(VstInt32 program) const {
    static const std::string none;
    return validProgram(program) ? programs[static_cast<std::size_t>(program)].name : none;
}

const ParamInfo* PluginBase::paramInfo(VstInt32 index) const {
    return validParam(index) ? &info.paramTable[index] : nullptr;
}

void PluginBase::setParameter(VstInt32 index, float value) { storeValue(curProgram, index, value); }

float PluginBase::getParameter(VstInt32 index) { return programValue(curProgram, index); }

bool PluginBase::buffersUsable(float** inputs, float** outputs) const {
    if (inputs == nullptr || outputs == nullptr) {
        return false;
    }
    for (VstInt32 i = 0; i < info.numInputs; ++i) {
        if (inputs[i] == nullptr) {
            return false;
        }
    }
    for (VstInt32 i = 0; i < info.numOutputs; ++i) {
        if (outputs[i] == nullptr) {
            return false;
        }
    }
    return true;
}

void PluginBase::takeDropRequest() {
    if (dropEvents.load(std::memory_order_relaxed) && dropEvents.exchange(false, std::memory_order_acq_rel)) {
        events.clear();
    }
}

void PluginBase::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    takeDropRequest();
    if (buffersUsable(inputs, outputs)) {
        processBlock(inputs, outputs, sampleFrames, false);
    }
    // The events of one or more lists serve exactly one audio block.
    events.clear();
}

void PluginBase::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    takeDropRequest();
    if (buffersUsable(inputs, outputs)) {
        processBlock(inputs, outputs, sampleFrames, true);
    }
    events.clear();
}

void PluginBase::recallParameter(VstInt32, VstInt32) {}

void PluginBase::selectProgram(VstInt32 program) { curProgram = program; }

void PluginBase::setProgram(VstInt32 program) {
    if (!validProgram(program)) {
        return;
    }
    selectProgram(program);
    // Every value read from preset `program` itself: the current program may change under a recall
    // running on the other thread, and a recall writes into no preset.
    for (VstInt32 i = 0; i < numParams; ++i) {
        recallParameter(program, i);
    }
}

void PluginBase::setProgramName(char* name) {
    if (name != nullptr && validProgram(curProgram)) {
        programs[static_cast<std::size_t>(curProgram)].name = name;
    }
}

void PluginBase::getProgramName(char* name) {
    copyBoundedText(name, programName(curProgram).c_str(), kVstMaxProgNameLen);
}

void PluginBase::getParameterLabel(VstInt32 index, char* label) {
    copyBoundedText(label, validParam(index) ? info.paramTable[index].unit : "", kParamTextLen);
}

void PluginBase::getParameterDisplay(VstInt32 index, char* text) {
    if (validParam(index)) {
        // The value the host reads back, so that a derived class's own getParameter rule shows in the text.
        info.paramTable[index].formatValue(getParameter(index), text, kParamTextLen);
    } else {
        copyBoundedText(text, "", kParamTextLen);
    }
}

void PluginBase::getParameterName(VstInt32 index, char* text) {
    copyBoundedText(text, validParam(index) ? info.paramTable[index].name : "", kParamTextLen);
}

void PluginBase::resume() {
    // Events handed over before the effect was switched off belong to no block any more. The store is
    // the audio thread's, which may be inside a block right now: it drops them itself.
    dropEvents.store(true, std::memory_order_release);
    if (info.flags & kInfoWantsEvents) {
        wantEvents(1);
    }
}

VstInt32 PluginBase::processEvents(VstEvents* block) {
    takeDropRequest();
    events.add(block);
    return 1;
}

bool PluginBase::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!validProgram(index)) {
        return false;
    }
    copyBoundedText(text, programs[static_cast<std::size_t>(index)].name.c_str(), kVstMaxProgNameLen);
    return true;
}

bool PluginBase::copyProgram(VstInt32 destination) {
    if (!validProgram(destination) || !validProgram(curProgram)) {
        return false;
    }
    if (destination != curProgram) {
        programs[static_cast<std::size_t>(destination)] = programs[static_cast<std::size_t>(curProgram)];
    }
    return true;
}

bool PluginBase::pinProperties(VstInt32 index, VstPinProperties* properties, const char* direction,
                               VstInt32 count) {
    if (index != 0 || properties == nullptr) {
        return false;
    }
    // Only label and flags: hosts disagree on the size of the record's tail.
    std::snprintf(properties->label, kVstMaxLabelLen, "%s %1d %s", info.effectName, index + 1, direction);
    properties->flags = kVstPinIsActive | (count > 1 ? kVstPinIsStereo : 0);
    return true;
}

bool PluginBase::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, properties, "In", info.numInputs);
}

bool PluginBase::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, properties, "Out", info.numOutputs);
}

VstInt32 PluginBase::getPlugCategory() { return info.plugCategory; }

bool PluginBase::getEffectName(char* name) {
    copyBoundedText(name, info.effectName, kVstMaxEffectNameLen);
    return true;
}

bool PluginBase::getVendorString(char* text) {
    copyBoundedText(text, info.vendor, kVstMaxVendorStrLen);
    return true;
}

bool PluginBase::getProductString(char* text) {
    copyBoundedText(text, info.product, kVstMaxProductStrLen);
    return true;
}

VstInt32 PluginBase::getVendorVersion() { return info.vendorVersion; }

bool PluginBase::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
    if (!validParam(index) || properties == nullptr) {
        return false;
    }
    const ParamInfo& row = info.paramTable[index];
    copyBoundedText(properties->label, row.name, kVstMaxLabelLen);
    if ((row.kind == ParamKind::integer || row.kind == ParamKind::list) && row.max > row.min) {
        // The plain range is given for display only: hosts that see the min/max flag take it as the range of
        // the values they write, and setParameter takes normalised values. The step is one plain unit, in
        // plain units and in normalised ones.
        const float steps = row.max - row.min;
        properties->flags |= kVstParameterUsesIntStep | kVstParameterUsesFloatStep;
        properties->minInteger = static_cast<VstInt32>(row.min);
        properties->maxInteger = static_cast<VstInt32>(row.max);
        properties->stepInteger = 1;
        properties->largeStepInteger = steps >= 10.0f ? 10 : 1;
        properties->stepFloat = 1.0f / steps;
        properties->smallStepFloat = properties->stepFloat;
        properties->largeStepFloat = static_cast<float>(properties->largeStepInteger) / steps;
        if (row.kind == ParamKind::list && steps == 1.0f) {
            properties->flags |= kVstParameterIsSwitch;
        }
    }
    return true;
}

VstInt32 PluginBase::canDo(char* text) {
    if (text == nullptr) {
        return -1;
    }
    const auto is = [text](const char* entry) { return std::strcmp(text, entry) == 0; };
    const auto answer = [](bool yes) -> VstInt32 { return yes ? 1 : -1; };
    if (is("sendVstEvents") || is("sendVstMidiEvent")) {
        return answer(info.flags & kInfoSendsEvents);
    }
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) {
        return answer(info.flags & kInfoReceivesEvents);
    }
    if (is("plugAsChannelInsert")) {
        return answer(info.flags & kInfoChannelInsert);
    }
    if (is("plugAsSend")) {
        return answer(info.flags & kInfoSend);
    }
    if (is("1in1out")) {
        return answer(info.numInputs == 1 && info.numOutputs == 1);
    }
    if (is("1in2out")) {
        return answer(info.numInputs == 1 && info.numOutputs == 2);
    }
    if (is("2in1out")) {
        return answer(info.numInputs == 2 && info.numOutputs == 1);
    }
    if (is("2in2out")) {
        return answer(info.numInputs == 2 && info.numOutputs == 2);
    }
    return -1;
}

} // namespace tolvane
