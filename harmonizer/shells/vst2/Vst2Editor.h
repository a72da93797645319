// The editor behind the VST 2.x editor calls: the dispatcher's rectangle, window and key records become
// ShellCore's editor calls. The effect owns this adapter (AudioEffect::setEditor); the core owns the
// editor.
#pragma once

#include "AEffEditor.h"
#include "ShellCore.h"
#include "VstInterface.h"

namespace tolvane {

class Vst2Editor final : public AEffEditor {
public:
    Vst2Editor(AudioEffect* owner, ShellCore& core);
    ~Vst2Editor() override;

    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool isOpen() const override;
    int onKeyDown(VstKeyCode& key) override;
    int onKeyUp(VstKeyCode& key) override;
    bool setKnobMode(int mode) override;

private:
    ShellCore& core;
    ERect rect{};
};

} // namespace tolvane
