/*
 * Joins the host's AudioEffectX calls to the plug-in core: requests known to both sides end in one
 * override that forwards to the core by qualified name. Audio enters through process or
 * processReplacing, goes to the core and comes back in processEngine, which overwrites or adds;
 * the block's MIDI goes to the host afterwards. News of a recall travels separately:
 * hostValuesStale is raised where a preset change is noticed, and the dispatcher takes the flag on
 * a later editor idle or chunk request, asks for a display update and, for one kind of host, sends
 * the differing rows.
 */
#include "CorinEffect.h"

#include "HarmonizerEditorLink.h"
#include "Vst2Editor.h"
#include "toolkit/AEffGUIEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tolvane {

// programsAreChunks makes the host save and restore through getChunk and setChunk. The scratch
// vectors get their full size here, so that the adding path allocates nothing while audio runs.
CorinEffect::CorinEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, corinPluginInfo.numPrograms, corinPluginInfo.numParams), ShellCore(nullptr),
      addingLeft(kAddingRoom), addingRight(kAddingRoom) {
    const PluginInfo& descriptor = pluginInfo();
    setNumInputs(descriptor.numInputs);
    setNumOutputs(descriptor.numOutputs);
    setUniqueID(descriptor.uniqueID);
    canMono(true);
    canProcessReplacing(true);
    programsAreChunks(true);
    makeEditor();
    // The AudioEffect base owns the adapter; the core owns the editor.
    if (hasEditor()) {
        setEditor(new Vst2Editor(this, *this));
    }
    // Gives tellAutomateOnlyHost a baseline: without the starting values its first call would
    // compare against zeros.
    valuesHostHeard.resize(static_cast<std::size_t>(descriptor.numParams));
    for (VstInt32 i = 0; i < descriptor.numParams; ++i) {
        valuesHostHeard[static_cast<std::size_t>(i)] = CorinPlugin::getParameter(i);
    }
}

CorinEffect::~CorinEffect() = default;

// Goes one of three ways: a command, the preset row or an ordinary value. An index from kSetTune
// up that runVst2Command declines falls through to the core like any other.
void CorinEffect::setParameter(VstInt32 index, float value) {
    // The host's rows lie below every command: automation pays one compare.
    if (index >= kSetTune && runVst2Command(*this, index, value)) {
        if (editorLink != nullptr) {
            // A setter shows as the parameter it writes; the other commands show nothing of their own.
            const int global = globalOfSetter(index);
            editorLink->setParameter(global >= 0 ? global : index, value);
        }
        return;
    }
    if (index == kParamPreset) {
        // The host wrote the preset row, but the values a recall brings are news to it: told on its next
        // editor idle, as for a recall made in the editor.
        const VstInt32 before = getProgram();
        ShellCore::setParameter(index, value);
        // A write that leaves the program as it was raises no flag, so it causes no display
        // update.
        if (getProgram() != before) {
            hostValuesStale.store(true, std::memory_order_relaxed);
        }
        return;
    }
    ShellCore::setParameter(index, value);
}

// One override answers both the host's call and the core's. The qualified name reaches the core's
// version; a plain one would call this method again without end.
float CorinEffect::getParameter(VstInt32 index) {
    return CorinPlugin::getParameter(index);
}

void CorinEffect::setParameterAutomated(VstInt32 index, float value) {
    CorinPlugin::setParameterAutomated(index, value);
}

// The automation call carries this one row only. A preset change alters other rows too, so it also
// raises the flag for the dispatcher.
void CorinEffect::announceParameter(std::int32_t index, float value) {
    callHost(audioMasterAutomate, index, 0, nullptr, value);
    if (index == kParamPreset) {
        hostValuesStale.store(true, std::memory_order_relaxed);
    }
}

VstIntPtr CorinEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // The exchange reads and clears the flag in one step, so a recall arriving during the update
    // raises it again for the next idle. The opcode is tested first, as an unrelated request would
    // otherwise clear the flag with nothing sent.
    if ((opcode == effEditIdle || opcode == effGetChunk) && hostValuesStale.exchange(false)) {
        updateDisplay();
        tellAutomateOnlyHost();
    }
    // An engine switch automated on the audio thread is made ready on the host's GUI thread.
    if ((opcode == effEditIdle || opcode == effIdle || opcode == effGetChunk) && enginePreparationPending()) {
        prepareEngine();
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void CorinEffect::tellAutomateOnlyHost() {
    if (hostCache == HostCache::unknown) {
        // The vendor string MusE's instances answer; hosts fill at most 64 bytes.
        char vendor[256] = {};
        // The buffer starts zeroed, so a host that writes nothing leaves an empty string and
        // counts as rereads. The verdict is kept in hostCache, and the host is asked just once.
        callHost(audioMasterGetVendorString, 0, 0, vendor);
        vendor[sizeof vendor - 1] = '\0';
        hostCache = std::strcmp(vendor, "MusE") == 0 ? HostCache::followsAutomate : HostCache::rereads;
    }
    if (hostCache != HostCache::followsAutomate) {
        return;
    }
    for (std::size_t i = 0; i < valuesHostHeard.size(); ++i) {
        const auto index = static_cast<VstInt32>(i);
        const float value = CorinPlugin::getParameter(index);
        // Storing the value after the send keeps the next call from repeating it: three differing
        // rows give three bracketed edits, and a second call straight after gives none.
        if (value != valuesHostHeard[i]) {
            beginEdit(index);
            callHost(audioMasterAutomate, index, 0, nullptr, value);
            endEdit(index);
            valuesHostHeard[i] = value;
        }
    }
}

void CorinEffect::beginParameterEdit(std::int32_t index) {
    // Only indices the host knows: the editor's own tags stay inside.
    if (index >= 0 && index < AudioEffect::numParams) {
        beginEdit(index);
    }
}

// Uses the same range test as beginParameterEdit, so an edit whose start reached the host also has
// its end passed on.
void CorinEffect::endParameterEdit(std::int32_t index) {
    if (index >= 0 && index < AudioEffect::numParams) {
        endEdit(index);
    }
}

void CorinEffect::setProgram(VstInt32 program) {
    ShellCore::setProgram(program);
}

// The cast selects the const char* overload below, where the work is done; without it this method
// would call itself.
void CorinEffect::setProgramName(char* name) {
    setProgramName(static_cast<const char*>(name));
}

void CorinEffect::setProgramName(const char* name) {
    CorinPlugin::setProgramName(name);
    if (editorLink != nullptr && editorLink->presetNameChanged(CorinPlugin::getProgram())) {
        editorLink->postUpdate();
    }
}

void CorinEffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    CorinPlugin::setSampleRate(rate);
}

void CorinEffect::setBlockSize(VstInt32 size) {
    AudioEffectX::setBlockSize(size);
    CorinPlugin::setBlockSize(size);
}

// Goes through this class's own setters, so that both bases hear of the change. A block size of
// zero or less is skipped, while the rate is still applied.
void CorinEffect::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float rate) {
    if (newBlockSize > 0) {
        setBlockSize(newBlockSize);
    }
    setSampleRate(rate);
}

void CorinEffect::resume() {
    CorinPlugin::resume();
    // The harmonizer takes MIDI; the wish is repeated at every resume.
    wantEvents(1);
}

// The flag tells processEngine to add for the length of this call. It must be down again before
// the next processReplacing, whose output would otherwise be mixed onto whatever the host's
// buffers hold.
void CorinEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    adding = true;
    processAudio(inputs, outputs, sampleFrames);
    adding = false;
    sendMidiOut();
}

void CorinEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processAudio(inputs, outputs, sampleFrames);
    sendMidiOut();
}

void CorinEffect::processEngine(int count, const float* input, float* left, float* right) {
    if (!adding) {
        ShellCore::processEngine(count, input, left, right);
        return;
    }
    // Works in pieces no longer than the scratch: a count of kAddingRoom + 10 gives one full
    // piece, then one of 10. Input and both outputs advance together by done.
    for (int done = 0; done < count;) {
        const int n = count - done < kAddingRoom ? count - done : kAddingRoom;
        // Nothing is added where the engine writes nothing.
        std::fill_n(addingLeft.begin(), n, 0.0f);
        std::fill_n(addingRight.begin(), n, 0.0f);
        ShellCore::processEngine(n, input + done, addingLeft.data(), addingRight.data());
        for (int i = 0; i < n; ++i) {
            left[done + i] += addingLeft[static_cast<std::size_t>(i)];
            right[done + i] += addingRight[static_cast<std::size_t>(i)];
        }
        done += n;
    }
}

// The events and their list are members, so the pointers stay valid through the host's call and no
// memory is allocated per block. A block without MIDI makes no call.
void CorinEffect::sendMidiOut() {
    const MidiOutBuffer& out = midiOutEvents();
    const int count = out.count();
    if (count == 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        VstMidiEvent& e = outEvents[i];
        // Clears what an earlier block left, so that the fields not set below, the fourth MIDI
        // byte among them, are zero.
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        e.deltaFrames = out[i].offset;
        for (int b = 0; b < 3; ++b) {
            e.midiData[b] = static_cast<char>(out[i].bytes[b]);
        }
        outList.events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    outList.numEvents = count;
    callHost(audioMasterProcessEvents, 0, 0, &outList);
}

VstInt32 CorinEffect::processEvents(VstEvents* block) {
    // Copied out of the host's list at once, so that nothing points into it once the call has returned.
    MidiEvent list[MidiEventList::kCapacity];
    // The copy runs while the arguments are evaluated, so list is filled before addMidiEvents
    // reads it.
    addMidiEvents(list, copyMidiEvents(block, list, MidiEventList::kCapacity));
    return 1;
}

void CorinEffect::getProgramName(char* name) {
    copyBoundedText(name, programName(CorinPlugin::getProgram()).c_str(), kProgramNameCapacity);
}

// An index without a row gets an empty text, so the host does not show what its buffer held
// before.
void CorinEffect::getParameterLabel(VstInt32 index, char* label) {
    const ParamInfo* row = paramInfo(index);
    copyBoundedText(label, row != nullptr ? row->unit : "", kParamTextLen);
}

void CorinEffect::getParameterDisplay(VstInt32 index, char* text) {
    // The value the host reads back, so that the core's own getParameter rule shows in the text.
    copyBoundedText(text, paramInfo(index) != nullptr ? valueText(index, getParameter(index)).c_str() : "",
                    kParamTextLen);
}

void CorinEffect::getParameterName(VstInt32 index, char* text) {
    const ParamInfo* row = paramInfo(index);
    copyBoundedText(text, row != nullptr ? row->name : "", kParamTextLen);
}

bool CorinEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (index < 0 || index >= AudioEffect::numPrograms) {
        return false;
    }
    copyBoundedText(text, programName(index).c_str(), kProgramNameCapacity);
    return true;
}

bool CorinEffect::copyProgram(VstInt32 destination) {
    return CorinPlugin::copyProgram(destination);
}

// Only pin 0 is described. With two channels it carries the stereo flag, which stands for the
// pair, and index 1 gets false.
bool CorinEffect::pinProperties(VstInt32 index, VstPinProperties* properties, const char* direction,
                                VstInt32 count) {
    if (index != 0 || properties == nullptr) {
        return false;
    }
    // Only label and flags: hosts disagree on the size of the record's tail.
    std::snprintf(properties->label, kVstMaxLabelLen, "%s %1d %s", pluginInfo().effectName, index + 1,
                  direction);
    properties->flags = kVstPinIsActive | (count > 1 ? kVstPinIsStereo : 0);
    return true;
}

bool CorinEffect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, properties, "In", pluginInfo().numInputs);
}

bool CorinEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, properties, "Out", pluginInfo().numOutputs);
}

VstInt32 CorinEffect::getPlugCategory() {
    return pluginInfo().plugCategory;
}

bool CorinEffect::getEffectName(char* name) {
    copyBoundedText(name, pluginInfo().effectName, kVstMaxEffectNameLen);
    return true;
}

bool CorinEffect::getVendorString(char* text) {
    copyBoundedText(text, pluginInfo().vendor, kVstMaxVendorStrLen);
    return true;
}

bool CorinEffect::getProductString(char* text) {
    copyBoundedText(text, pluginInfo().product, kVstMaxProductStrLen);
    return true;
}

VstInt32 CorinEffect::getVendorVersion() {
    return pluginInfo().vendorVersion;
}

VstIntPtr CorinEffect::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    // The range is checked before the value is narrowed to int. A percentage outside 1 to 10000
    // falls through to the test below and returns 0.
    if (index == kChooseScale && value > 0 && value <= 10000) {
        chooseEditorScale(static_cast<int>(value));
        return 1;
    }
    AEffGUIEditor* editorObject = toolkitEditor();
    // The factor's range is written as a negated test so that a NaN is refused too. An accepted
    // opt of 1.25 becomes 125 percent.
    if (index != kScaleRequest || value != kScaleFactor || editorObject == nullptr ||
        !(opt > 0.0f && opt < 100.0f)) {
        return 0;
    }
    // An open window follows at its next idle, and the host hears of its new size then.
    editorObject->setScale(static_cast<int>(std::lround(opt * 100.0f)));
    return 1;
}

// Answers 1 for yes and -1 for no; a null or unknown text also gets -1. The channel layouts follow
// the descriptor: with two inputs and two outputs, "2in2out" is affirmed and the other three are
// denied.
VstInt32 CorinEffect::canDo(char* text) {
    if (text == nullptr) {
        return -1;
    }
    const PluginInfo& d = pluginInfo();
    const auto is = [text](const char* entry) { return std::strcmp(text, entry) == 0; };
    const auto answer = [](bool yes) -> VstInt32 { return yes ? 1 : -1; };
    if (is("sendVstEvents") || is("sendVstMidiEvent")) {
        // The lead and the harmony as notes, while "midi out" is on; silent otherwise.
        return answer(true);
    }
    if (is("receiveVstEvents") || is("receiveVstMidiEvent") || is("plugAsChannelInsert") ||
        is("plugAsSend")) {
        return answer(true);
    }
    if (is("1in1out")) {
        return answer(d.numInputs == 1 && d.numOutputs == 1);
    }
    if (is("1in2out")) {
        return answer(d.numInputs == 1 && d.numOutputs == 2);
    }
    if (is("2in1out")) {
        return answer(d.numInputs == 2 && d.numOutputs == 1);
    }
    if (is("2in2out")) {
        return answer(d.numInputs == 2 && d.numOutputs == 2);
    }
    return -1;
}

} // namespace tolvane
