// Base of a plug-in's editor as the effect's dispatcher sees it. The effect owns its editor
// (AudioEffect::setEditor) and deletes it in its destructor.
#pragma once

namespace tolvane {

class AudioEffect;
struct ERect;
struct VstKeyCode;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* owner) : effect(owner) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // effEditGetRect: *rect points at a rectangle that stays valid while the editor lives.
    virtual bool getRect(ERect** rect) = 0;
    // effEditOpen: parent is the host's window (HWND on Windows, an X11 Window id on Linux).
    virtual bool open(void* parent) {
        systemWindow = parent;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle() {}
    virtual bool isOpen() const { return systemWindow != nullptr; }
    // effEditKeyDown / effEditKeyUp: 1 when the key was used, 0 or -1 when the host may use it.
    virtual int onKeyDown(VstKeyCode&) { return 0; }
    virtual int onKeyUp(VstKeyCode&) { return 0; }
    // effSetEditKnobMode
    virtual bool setKnobMode(int) { return false; }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace tolvane
