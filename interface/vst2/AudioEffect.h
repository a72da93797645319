// Base of a plug-in effect: owns the AEffect record the host holds and turns the host's dispatcher calls
// into virtual operations. Every request is safe at any time: before effOpen, twice effOpen, with null
// pointers or out-of-range indices. The effect owns its editor and deletes it in its destructor.
#pragma once

#include "BoundedText.h"
#include "VstInterface.h"

namespace tolvane {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Everything the host asks through the record's dispatcher lands here.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}

    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // Applies the value, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Accumulating and replacing audio; the record's two process entries are different functions.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    virtual VstInt32 getProgram() { return curProgram; }
    // Receives only 0..numPrograms-1 from the host.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name);
    // Text outputs: buffers of at least kVstMaxProgNameLen bytes for program names, kParamTextLen for the
    // parameter texts; implementations write NUL-terminated texts within those bounds.
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // Only finite rates above 0 reach setSampleRate; only block sizes above 0 reach setBlockSize.
    virtual void setSampleRate(float newRate) { sampleRate = newRate; }
    virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }
    virtual void suspend() {}
    virtual void resume() {}

    // No chunk state unless a subclass has one.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);

    // Descriptor setters for the constructor of a subclass.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    // Tells the host to save and restore the state through getChunk and setChunk.
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }

    // Takes ownership; a previous editor is deleted. Null removes the editor and the editor flag.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    AEffect* getAeffect() { return &cEffect; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstInt32 getNumPrograms() const { return numPrograms; }
    VstInt32 getNumParams() const { return numParams; }
    audioMasterCallback getAudioMaster() const { return hostCallback; }

    // Calls the host, or answers 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // The instance behind a record the host hands back; null for a foreign or null record.
    static AudioEffect* fromAeffect(AEffect* effect);

protected:
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffEditor* editor = nullptr;
    audioMasterCallback hostCallback;
    AEffect cEffect;

private:
    void setFlag(VstInt32 flag, bool state);
    bool opened = false;
    bool deletingEditor = false;
};

// Preset names travel in the host's buffers whatever format carries them.
static_assert(kVstMaxProgNameLen == kProgramNameCapacity, "preset name room");

// Bound for parameter names, labels and display texts (NUL included): long enough for every text of the
// parameter table, short enough for the hosts that pass small buffers.
constexpr std::size_t kParamTextLen = 24;

} // namespace tolvane
