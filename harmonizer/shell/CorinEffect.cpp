#include "CorinEffect.h"

#include "HarmonizerEditorLink.h"

namespace tolvane {

CorinEffect::CorinEffect(audioMasterCallback audioMaster) : CorinPlugin(audioMaster) {
    // The editor registers itself with setEditor; the effect owns it from then on.
    editorLink = createHarmonizerEditor(*this);
}

CorinEffect::~CorinEffect() {
    // The editor itself goes with the AudioEffect base.
    editorLink = nullptr;
}

void CorinEffect::setParameter(VstInt32 index, float value) {
    CorinPlugin::setParameter(index, value);
    if (editorLink != nullptr) {
        editorLink->setParameter(index, value);
    }
}

void CorinEffect::recallParameter(VstInt32 program, VstInt32 index) {
    CorinPlugin::recallParameter(program, index);
    // A recall shows the editor every parameter, as if each had been set.
    if (editorLink != nullptr) {
        editorLink->setParameter(index, programValue(program, index));
    }
}

void CorinEffect::setProgram(VstInt32 program) {
    PluginBase::setProgram(program);
    if (editorLink != nullptr && editorLink->presetChanged()) {
        editorLink->postUpdate();
    }
}

void CorinEffect::setProgramName(char* name) {
    PluginBase::setProgramName(name);
    if (editorLink != nullptr && editorLink->presetNameChanged(getProgram())) {
        editorLink->postUpdate();
    }
}

void CorinEffect::processBlock(float** inputs, float** outputs, VstInt32 sampleFrames, bool replacing) {
    CorinPlugin::processBlock(inputs, outputs, sampleFrames, replacing);
    if (editorLink != nullptr) {
        editorLink->showInputLevel(inputLevelStep());
    }
}

} // namespace tolvane
