// Reusable base of an effect described by a PluginInfo and its parameter table: presets as arrays of
// normalised values, the host's inquiries answered from the descriptor and the table, MIDI events kept for
// the next audio block, and both process calls funnelled into processBlock.
#pragma once

#include "AudioEffectX.h"
#include "EventCursor.h"
#include "ParamInfo.h"
#include "PluginInfo.h"

#include <atomic>
#include <string>
#include <vector>

namespace tolvane {

// One preset: a name of any length and one normalised value per parameter.
struct Program {
    std::string name;
    std::vector<float> values;
    const ParamInfo* table;
};

class PluginBase : public AudioEffectX {
public:
    PluginBase(audioMasterCallback audioMaster, const PluginInfo& descriptor);
    ~PluginBase() override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void resume() override;
    VstInt32 processEvents(VstEvents* block) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    // From the table row: the full name as label, whole steps for integer and list rows, a switch for
    // two-valued lists. Short labels and categories are the derived class's to add.
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;

    // Called with valid channel pointers for numInputs and numOutputs channels.
    virtual void processBlock(float** inputs, float** outputs, VstInt32 sampleFrames, bool replacing) = 0;
    // One stored value of preset `program` taking effect after a recall; it stores nothing, so that a
    // recall racing another one or a host's change never writes into a preset. Nothing by default.
    virtual void recallParameter(VstInt32 program, VstInt32 index);

    // Read access for the editor and tests: the whole stored name, a stored value (0.0 outside the store),
    // the table row of a parameter (null outside 0..numParams-1).
    const std::string& programName(VstInt32 program) const;
    float programValue(VstInt32 program, VstInt32 index) const;
    const ParamInfo* paramInfo(VstInt32 index) const;
    const PluginInfo& pluginInfo() const { return info; }

protected:
    bool validParam(VstInt32 index) const { return index >= 0 && index < numParams; }
    bool validProgram(VstInt32 program) const { return program >= 0 && program < numPrograms; }
    // Writes into preset program, clamped to 0..1; ignored outside the store.
    void storeValue(VstInt32 program, VstInt32 index, float value);

    // Filled, walked and cleared by the audio thread alone.
    EventCursor events;
    std::vector<Program> programs;
    const PluginInfo& info;

private:
    // Set by resume on whatever thread switches the effect on; the audio thread drops the held events.
    std::atomic<bool> dropEvents{false};
    void takeDropRequest();
    // The one write of the current program index, a single integer that either thread may read.
    void selectProgram(VstInt32 program);
    bool pinProperties(VstInt32 index, VstPinProperties* properties, const char* direction, VstInt32 count);
    bool buffersUsable(float** inputs, float** outputs) const;
};

} // namespace tolvane
