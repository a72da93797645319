// Reusable base of a plug-in described by a PluginInfo and its parameter table, knowing no plug-in format:
// the presets as arrays of normalised values with their names, the current preset, the host's rate and
// block size, the MIDI events of the next audio block, and one processBlock that writes the outputs.
// A shell per format translates its host's calls into these and answers the host's inquiries from the
// descriptor and the table.
#pragma once

#include "MidiEvents.h"
#include "ParamInfo.h"
#include "PluginInfo.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

// One preset: a name of any length and one normalised value per parameter.
struct Program {
    std::string name;
    std::vector<float> values;
    const ParamInfo* table;
    // Values a restored state held under symbols this build does not know: kept to be saved again.
    std::vector<std::pair<std::string, float>> unknown;
};

class PluginBase {
public:
    explicit PluginBase(const PluginInfo& descriptor);
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // Stores the value, clamped to 0..1, in the current preset; other indices are ignored.
    virtual void setParameter(std::int32_t index, float value);
    // The current preset's value; 0.0 outside the table.
    virtual float getParameter(std::int32_t index);
    // A change the plug-in makes on its own behalf (a MIDI program change, an editor control): applied, then
    // announced to the host.
    virtual void setParameterAutomated(std::int32_t index, float value);
    // Makes program current and re-applies its values in index order through recallParameter.
    virtual void setProgram(std::int32_t program);
    virtual std::int32_t getProgram() { return curProgram; }
    virtual void setProgramName(const char* name);
    // Overwrites destination with a copy of the current preset; false outside the presets.
    bool copyProgram(std::int32_t destination);
    // Only finite rates above 0 and block sizes above 0 are taken.
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(std::int32_t size);
    virtual void resume();
    virtual void suspend() {}

    // The next audio block's MIDI, merged by offset with what a shell handed over before.
    void addMidiEvents(const MidiEvent* list, int length);
    // Runs processBlock when every channel pointer is there, then drops the block's events.
    void processAudio(float** inputs, float** outputs, std::int32_t sampleFrames);
    // Called with valid channel pointers for numInputs and numOutputs channels; overwrites the outputs.
    virtual void processBlock(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    // One stored value of preset `program` taking effect after a recall; it stores nothing, so that a
    // recall racing another one or a host's change never writes into a preset. Nothing by default.
    virtual void recallParameter(std::int32_t program, std::int32_t index);

    // Read access for shells, the editor and tests: the whole stored name, a stored value (0.0 outside the
    // store), the table row of a parameter (null outside 0..numParams-1).
    const std::string& programName(std::int32_t program) const;
    float programValue(std::int32_t program, std::int32_t index) const;
    const ParamInfo* paramInfo(std::int32_t index) const;
    const PluginInfo& pluginInfo() const { return info; }
    float getSampleRate() const { return sampleRate; }
    std::int32_t getBlockSize() const { return blockSize; }

protected:
    // Tells the host of a change the plug-in made itself; a format without such a call ignores it.
    virtual void announceParameter(std::int32_t, float) {}

    bool validParam(std::int32_t index) const { return index >= 0 && index < numParams; }
    bool validProgram(std::int32_t program) const { return program >= 0 && program < numPrograms; }
    // Writes into preset program, clamped to 0..1; ignored outside the store.
    void storeValue(std::int32_t program, std::int32_t index, float value) {
        if (validProgram(program) && validParam(index)) {
            programs[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(index)] =
                clampNormalized(value);
        }
    }

    // Filled, walked and cleared by the audio thread alone.
    MidiEventList events;
    std::vector<Program> programs;
    const PluginInfo& info;
    const std::int32_t numPrograms;
    const std::int32_t numParams;
    // Hosts recall programs from the audio and the user-interface thread alike.
    std::atomic<std::int32_t> curProgram{0};
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 1024;

private:
    // Set by resume on whatever thread switches the plug-in on; the audio thread drops the held events.
    std::atomic<bool> dropEvents{false};
    void takeDropRequest();
    // The one write of the current program index, a single integer that either thread may read.
    void selectProgram(std::int32_t program);
    bool buffersUsable(float** inputs, float** outputs) const;
};

} // namespace tolvane
