// The effect the host instantiates: the harmonizer plus its editor, to which it forwards every change the
// editor must show. Without an editor only the harmonizer's own steps run.
#pragma once

#include "CorinPlugin.h"

namespace tolvane {

class CorinEffect : public CorinPlugin {
public:
    explicit CorinEffect(audioMasterCallback audioMaster);
    ~CorinEffect() override;

    void setParameter(VstInt32 index, float value) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    void processBlock(float** inputs, float** outputs, VstInt32 sampleFrames, bool replacing) override;
    void recallParameter(VstInt32 program, VstInt32 index) override;

    HarmonizerEditorLink* getEditorLink() const { return editorLink; }
};

} // namespace tolvane
