// The 2.x extension of AudioEffect: events, pins, names, capabilities and edit gestures.
#pragma once

#include "AudioEffect.h"

namespace tolvane {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool string2parameter(VstInt32 index, char* text);
    // Fills a zeroed record; false when the parameter has no properties to offer.
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
    // Names into buffers of kVstMaxProgNameLen bytes.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool copyProgram(VstInt32 destination);
    // Write the label (kVstMaxLabelLen bytes) and the flags only: never the reserved tail.
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    // Only finite rates above 0 arrive; a block size of 0 or less is passed on as the current one.
    virtual void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newRate);
    // Effect name into kVstMaxEffectNameLen bytes, vendor and product into 64.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text);
    // A host's own request (index and value name it); 0 when not understood.
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }

    // Asks the host for MIDI (audioMasterWantMidi).
    void wantEvents(VstInt32 filter = 1);
    // Bracket a user gesture on a parameter (audioMasterBeginEdit / audioMasterEndEdit).
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);
    bool updateDisplay();
    bool sizeWindow(VstInt32 width, VstInt32 height);
};

} // namespace tolvane
