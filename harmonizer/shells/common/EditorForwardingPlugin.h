// The core as the shells run it with an editor: after each change the editor must show (a parameter, a
// recalled preset's values, a preset switch, the input meter of a block) the editor link hears of it, when
// there is one. The shell that makes the editor sets the link and owns the editor.
#pragma once

#include "CorinPlugin.h"
#include "HarmonizerEditorLink.h"

#include <cstdint>

namespace tolvane {

class EditorForwardingPlugin : public CorinPlugin {
public:
    void setParameter(std::int32_t index, float value) override {
        CorinPlugin::setParameter(index, value);
        showParameter(index, value);
    }
    void setProgram(std::int32_t program) override {
        CorinPlugin::setProgram(program);
        if (editorLink != nullptr && editorLink->presetChanged()) {
            editorLink->postUpdate();
        }
    }
    // A recall shows the editor every parameter, as if each had been set.
    void recallParameter(std::int32_t program, std::int32_t index) override {
        CorinPlugin::recallParameter(program, index);
        showParameter(index, programValue(program, index));
    }
    void processBlock(float** inputs, float** outputs, std::int32_t sampleFrames) override {
        CorinPlugin::processBlock(inputs, outputs, sampleFrames);
        if (editorLink == nullptr) {
            return;
        }
        if (editorLink->listening()) {
            editorLink->showInputLevel(inputLevelStep());
        } else {
            editorLink->noteInputLevel(inputLevelStep());
        }
    }

private:
    void showParameter(std::int32_t index, float value) {
        if (editorLink == nullptr) {
            return;
        }
        if (editorLink->listening()) {
            editorLink->setParameter(index, value);
        } else {
            editorLink->noteRow(index);
        }
    }
};

} // namespace tolvane
