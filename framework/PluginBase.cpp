/*
 * Holds the presets and the next block's MIDI, and guards the call into processBlock. Parameter
 * writes go through storeValue into the current preset, while a program change moves the current
 * index and then hands each stored value to recallParameter. MIDI is gathered by addMidiEvents,
 * held for processBlock and dropped when processAudio ends. Since the event list belongs to the
 * audio thread, resume only raises an atomic flag, which that thread honours at its next call.
 */
#include "PluginBase.h"

#include <cmath>

namespace tolvane {

// The descriptor is kept by reference and must outlive this object, as must its table, which every
// program points to. Negative counts become 0, so the loops below run empty.
PluginBase::PluginBase(const PluginInfo& descriptor)
    : info(descriptor), numPrograms(descriptor.numPrograms > 0 ? descriptor.numPrograms : 0),
      numParams(descriptor.numParams > 0 ? descriptor.numParams : 0) {
    events.clear();
    programs.resize(static_cast<std::size_t>(numPrograms));
    for (Program& program : programs) {
        program.name = "Init";
        program.table = info.paramTable;
        program.values.resize(static_cast<std::size_t>(numParams));
        for (std::int32_t i = 0; i < numParams; ++i) {
            program.values[static_cast<std::size_t>(i)] =
                static_cast<float>(info.paramTable[i].defaultValue());
        }
    }
}

PluginBase::~PluginBase() = default;

float PluginBase::programValue(std::int32_t program, std::int32_t index) const {
    if (!validProgram(program) || !validParam(index)) {
        return 0.0f;
    }
    return programs[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(index)];
}

// The reference leads into the preset itself, so a later rename or copy changes the text behind
// it.
const std::string& PluginBase::programName(std::int32_t program) const {
    static const std::string none;
    return validProgram(program) ? programs[static_cast<std::size_t>(program)].name : none;
}

const ParamInfo* PluginBase::paramInfo(std::int32_t index) const {
    return validParam(index) ? &info.paramTable[index] : nullptr;
}

void PluginBase::setParameter(std::int32_t index, float value) {
    storeValue(curProgram, index, value);
}

float PluginBase::getParameter(std::int32_t index) {
    return programValue(curProgram, index);
}

void PluginBase::setParameterAutomated(std::int32_t index, float value) {
    setParameter(index, value);
    announceParameter(index, value);
}

bool PluginBase::buffersUsable(float** inputs, float** outputs) const {
    // The pointer arrays must exist even for a channel count of 0.
    if (inputs == nullptr || outputs == nullptr) {
        return false;
    }
    for (std::int32_t i = 0; i < info.numInputs; ++i) {
        if (inputs[i] == nullptr) {
            return false;
        }
    }
    for (std::int32_t i = 0; i < info.numOutputs; ++i) {
        if (outputs[i] == nullptr) {
            return false;
        }
    }
    return true;
}

void PluginBase::takeDropRequest() {
    // The relaxed load keeps the usual case cheap; the exchange takes the request once and pairs
    // with the release store in resume.
    if (dropEvents.load(std::memory_order_relaxed) && dropEvents.exchange(false, std::memory_order_acq_rel)) {
        events.clear();
    }
}

void PluginBase::addMidiEvents(const MidiEvent* list, int length) {
    // Comes before the add, or the drop would take the new events along with the stale ones.
    takeDropRequest();
    events.add(list, length);
}

// A missing channel pointer skips processBlock and leaves the outputs unwritten, yet the events
// are dropped all the same.
void PluginBase::processAudio(float** inputs, float** outputs, std::int32_t sampleFrames) {
    takeDropRequest();
    if (buffersUsable(inputs, outputs)) {
        processBlock(inputs, outputs, sampleFrames);
    }
    // The events of one or more lists serve exactly one audio block.
    events.clear();
}

void PluginBase::recallParameter(std::int32_t, std::int32_t) {}

void PluginBase::selectProgram(std::int32_t program) {
    curProgram = program;
}

void PluginBase::setProgram(std::int32_t program) {
    if (!validProgram(program)) {
        return;
    }
    selectProgram(program);
    // Every value read from preset `program` itself: the current program may change under a recall
    // running on the other thread, and a recall writes into no preset.
    for (std::int32_t i = 0; i < numParams; ++i) {
        recallParameter(program, i);
    }
}

void PluginBase::setProgramName(const char* name) {
    if (name != nullptr && validProgram(curProgram)) {
        programs[static_cast<std::size_t>(curProgram)].name = name;
    }
}

bool PluginBase::copyProgram(std::int32_t destination) {
    if (!validProgram(destination) || !validProgram(curProgram)) {
        return false;
    }
    if (destination != curProgram) {
        // Takes along the name, the values and the entries under unknown symbols.
        programs[static_cast<std::size_t>(destination)] = programs[static_cast<std::size_t>(curProgram)];
    }
    return true;
}

void PluginBase::setSampleRate(float rate) {
    if (std::isfinite(rate) && rate > 0.0f) {
        sampleRate = rate;
    }
}

void PluginBase::setBlockSize(std::int32_t size) {
    if (size > 0) {
        blockSize = size;
    }
}

// Calls repeated before the audio thread's next call amount to one drop.
void PluginBase::resume() {
    // Events handed over before the plug-in was switched off belong to no block any more. The list is the
    // audio thread's, which may be inside a block right now: it drops them itself.
    dropEvents.store(true, std::memory_order_release);
}

} // namespace tolvane
