// CorinPlugin's life cycle and its only ways to the engine and the editor.
#include "CorinPlugin.h"

#include "CorinBlockSlice.h"
#include "CorinEngine.h"
#include "CorinKeyboard.h"
#include "HarmonyData.h"

#include <memory>

namespace tolvane {

CorinPlugin::CorinPlugin()
    : PluginBase(corinPluginInfo), engine(std::make_unique<CorinEngine>()),
      keyboard(std::make_unique<CorinKeyboard>()) {
    monoBuffer.reserve(static_cast<std::size_t>(kMonoSlice));
    engine->init(getSampleRate());
    // Nothing here reads the shifters between blocks; the engine's bank() brings them up to date for the
    // tests and tools that do.
    engine->setPublishEveryCall(false);
    inputMeter = 0.0f;
    meterRelease = 0.999878f;
    inputGain = 1.0f;
    soloVoice = -1;
    // Runs every row of the apply table once: the engine starts with preset 1.
    setProgram(0);
    copySourceItem = 0;
    copyTargetItem = 0;
    copySourcePreset = 0;
}

CorinPlugin::~CorinPlugin() = default;

void CorinPlugin::sendControl(EngineControl control, float a, float b) {
    setEngineControl(control, a, b);
}

void CorinPlugin::setEngineControl(EngineControl control, float a, float b) {
    engine->setControl(control, a, b);
}

void CorinPlugin::setEngineScale(int voice, const int offsets[12]) {
    // Always sent: a record of the last list sent could disagree with the engine when both threads set a
    // voice's scale at once, and then hold the voice on a scale no preset has.
    engine->setScale(voice, offsets, kScaleGap);
}

void CorinPlugin::processEngine(int count, const float* input, float* left, float* right) {
    engine->process(count, input, 1, left, right, 1);
}

} // namespace tolvane
