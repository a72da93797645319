// The host side of the VST 2.x interface: loads a plug-in through its entry point, answers its callback,
// and drives it the way a sequencer does (open, rate and block size, resume, events and process calls).
// One instance hosts one effect; with automation recording off, the process calls may run on an audio
// thread of their own while another thread idles the editor.
#pragma once

#include "MidiScript.h"
#include "VstInterface.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::host {

// Read and write access to an effect's parameters, as the text-to-value search needs it.
class ParameterAccess {
public:
    virtual ~ParameterAccess() = default;
    virtual int parameterCount() = 0;
    virtual std::string parameterName(int index) = 0;
    virtual std::string parameterDisplay(int index) = 0;
    virtual float parameter(int index) = 0;
    virtual void setParameter(int index, float value) = 0;
};

struct AutomationRecord {
    int opcode = 0; // audioMasterAutomate, audioMasterBeginEdit or audioMasterEndEdit
    int index = 0;
    float value = 0.0f;
};

class PluginHost final : public ParameterAccess {
public:
    PluginHost() = default;
    ~PluginHost() override;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // entryName empty: VSTPluginMain, then main, as most hosts look them up.
    bool load(const std::string& path, const std::string& entryName, std::string& error);
    void unload();

    AEffect* effect() const { return effect_; }
    const std::string& entryUsed() const { return entryUsed_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Text requests with a zeroed buffer far larger than the interface allows, cut at the first NUL.
    std::string textRequest(VstInt32 opcode, VstInt32 index = 0);
    std::string effectName() { return textRequest(effGetEffectName); }
    std::string vendorString() { return textRequest(effGetVendorString); }
    std::string productString() { return textRequest(effGetProductString); }
    std::string programName() { return textRequest(effGetProgramName); }
    bool programNameIndexed(int index, std::string& name);
    std::string parameterLabel(int index) { return textRequest(effGetParamLabel, index); }
    VstIntPtr canDo(const char* text) { return dispatch(effCanDo, 0, 0, const_cast<char*>(text)); }
    bool pinProperties(bool input, int index, VstPinProperties& pin);
    void setProgram(int program);
    int program() { return static_cast<int>(dispatch(effGetProgram)); }

    int parameterCount() override { return effect_ ? effect_->numParams : 0; }
    std::string parameterName(int index) override { return textRequest(effGetParamName, index); }
    std::string parameterDisplay(int index) override { return textRequest(effGetParamDisplay, index); }
    float parameter(int index) override;
    void setParameter(int index, float value) override;

    // effSetSampleRate, effSetBlockSize, effMainsChanged(1), effStartProcess.
    void start(double sampleRate, int maxBlock);
    // effStopProcess, effMainsChanged(0).
    void stop();
    double sampleRate() const { return sampleRate_; }

    // Hands the events to the plug-in with effProcessEvents (deltaFrames relative to the block) and runs one
    // process call over them; accumulate selects the adding `process` instead of `processReplacing`
    // (the host clears the outputs first, so both give the same result from the same input).
    void processBlock(float** inputs, float** outputs, int frames, const ScheduledMidi* events,
                      int eventCount, long blockStart, bool accumulate);
    // Room for this many events a block, so that processBlock allocates nothing for blocks that hold no more.
    void reserveEvents(int count);

    // Offline (4) while rendering a file, real time (2) otherwise; reported to the plug-in on request.
    void setOfflineProcessing(bool offline) { offline_ = offline; }

    // Parameter changes and gestures the plug-in reported through its callback, oldest first.
    const std::vector<AutomationRecord>& automation() const { return automation_; }
    void clearAutomation() { automation_.clear(); }
    // Off for real-time hosting: the plug-in reports automation from the audio thread too (a MIDI program
    // change), where the record would allocate and race with the editor's reports.
    void setRecordAutomation(bool record) { recordAutomation_ = record; }

    // MIDI the plug-in sends (audioMasterProcessEvents) during processBlock, at frames counted as the
    // blocks' blockStart counts them, kept while capturing. With a capacity, room for that many is made
    // here and no more are kept (nothing allocates on the audio thread; clear them after each block);
    // without one the list grows (an offline host).
    void setCaptureOutput(bool capture, int capacity = 0) {
        captureOutput_ = capture;
        outputCapacity_ = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
        outputEvents_.clear();
        outputEvents_.reserve(outputCapacity_);
        refusedOutput_ = 0;
    }
    const std::vector<ScheduledMidi>& outputEvents() const { return outputEvents_; }
    void clearOutputEvents() {
        outputEvents_.clear();
        refusedOutput_ = 0;
    }
    // Events the plug-in sent that were not MIDI, at a frame outside their block, or past the capacity.
    int refusedOutputEvents() const { return refusedOutput_; }

    // Called when the plug-in asks to resize its editor window (audioMasterSizeWindow); true when done.
    using SizeWindowHandler = bool (*)(void* context, int width, int height);
    void setSizeWindowHandler(SizeWindowHandler handler, void* context) {
        sizeWindow_ = handler;
        sizeWindowContext_ = context;
    }

private:
    static VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    void* module_ = nullptr;
    AEffect* effect_ = nullptr;
    std::string folder_;
    std::string entryUsed_;
    double sampleRate_ = 44100.0;
    int blockSize_ = 512;
    bool running_ = false;
    std::atomic<bool> processing_{false}; // read by callbacks from any thread
    bool recordAutomation_ = true;
    bool offline_ = false;
    std::vector<AutomationRecord> automation_;
    std::vector<VstMidiEvent> midiEvents_;
    std::vector<unsigned char> eventList_; // a VstEvents header with room for every event pointer
    bool captureOutput_ = false;
    long blockStart_ = 0;
    int blockFrames_ = 0;
    std::vector<ScheduledMidi> outputEvents_;
    std::size_t outputCapacity_ = 0; // 0: unbounded
    int refusedOutput_ = 0;
    SizeWindowHandler sizeWindow_ = nullptr;
    void* sizeWindowContext_ = nullptr;
};

} // namespace tolvane::host
