// The core's only way to the editor. The editor that createHarmonizerEditor makes is owned by the shell
// that asked for it; without an editor the factory answers null and every call on the link is skipped.
#pragma once

namespace tolvane {

class HarmonizerControl;

class HarmonizerEditorLink {
public:
    virtual ~HarmonizerEditorLink() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual void postUpdate() = 0;
    virtual bool presetChanged() = 0;
    virtual bool presetNameChanged(int program) = 0;
    virtual void showInputLevel(int step) = 0;
};

HarmonizerEditorLink* createHarmonizerEditor(HarmonizerControl& control);

} // namespace tolvane
