// Base of an editor drawn with this toolkit. It keeps the effect, the editor rectangle and the
// frame, redraws dirty views when the host's idle arrives after postUpdate, and routes keys to
// the frame (a text field being edited, an open menu) before the host may use them.
#pragma once

#include "AEffEditor.h"
#include "VstInterface.h"

namespace tolvane {

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    // Registers the editor with the effect (effect->setEditor(this)), which then owns it.
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // Hands out `rect`, valid as long as the editor lives; answers true.
    bool getRect(ERect** rect) override;
    // Records the host's window. A subclass creates its frame on it.
    bool open(void* parent) override;
    void close() override;
    // Clears the update flag, calls update and lets the frame redraw its dirty views. Between
    // host idles the frame's platform events are pumped here as well.
    void idle() override;
    virtual void update() {}
    virtual void postUpdate() { updateFlag = true; }
    bool isUpdatePending() const { return updateFlag; }
    // Keys first reach the frame's focus view; answers 1 when used, 0 when not, -1 without frame.
    int onKeyDown(VstKeyCode& key) override;
    int onKeyUp(VstKeyCode& key) override;
    // Stores the host's knob mode for all knobs; answers true.
    bool setKnobMode(int mode) override;
    static int getKnobMode() { return knobMode; }
    virtual bool onWheel(float distance);
    virtual void setParameter(int index, float value);
    // Redraws everything (all views dirty) at once.
    virtual void draw(ERect* rect);
    // Pumps the window's events and redraws what is dirty: the repaint step of modal drags.
    virtual void doIdleStuff();

    // Begin and end of a user edit of parameter `index`: sent to the effect, and through it to
    // the host, for host parameter indices only.
    virtual void beginEdit(int index);
    virtual void endEdit(int index);

    CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    bool updateFlag = false;

private:
    static int knobMode;
};

} // namespace tolvane
