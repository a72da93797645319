// The effect's only way to its editor. The editor that createHarmonizerEditor makes registers itself with
// the effect's setEditor and is owned (and deleted) by the effect; without an editor the factory answers
// null and every call on the link is skipped.
#pragma once

namespace tolvane {

class CorinEffect;

class HarmonizerEditorLink {
public:
    virtual ~HarmonizerEditorLink() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual void postUpdate() = 0;
    virtual bool presetChanged() = 0;
    virtual bool presetNameChanged(int program) = 0;
    virtual void showInputLevel(int step) = 0;
};

HarmonizerEditorLink* createHarmonizerEditor(CorinEffect& effect);

} // namespace tolvane
