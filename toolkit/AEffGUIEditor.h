// Base of an editor drawn with this toolkit: the window's rectangle, the frame while the window is open,
// open/idle/close, keys, and an update flag that the next idle turns into a redraw of the dirty views.
// It knows no plug-in format: a shell puts it behind its format's editor calls (and turns the host's
// key records into KeyCode), and the subclass routes edit gestures to whatever it edits.
#pragma once

#include "toolkit/Keys.h"

#include <cstdint>

namespace tolvane {

class CFrame;

// The window's rectangle as the editor hands it out: its size, origin at the top left.
struct EditorRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

class AEffGUIEditor {
public:
    AEffGUIEditor() = default;
    // Deletes a frame still open: a host may destroy the plug-in with the window open.
    virtual ~AEffGUIEditor();
    AEffGUIEditor(const AEffGUIEditor&) = delete;
    AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

    // Hands out `rect`, valid as long as the editor lives; answers true.
    virtual bool getRect(EditorRect** rect);
    // Asks for the window's scale in percent; answers the scale taken (an editor of one size: 100).
    // The rectangle follows at once; a window already open keeps its scale until opened again.
    virtual int setScale(int) { return 100; }
    // Of the rectangle getRect answers.
    int getWidth() {
        EditorRect* r = nullptr;
        return getRect(&r) && r != nullptr ? r->right - r->left : 0;
    }
    int getHeight() {
        EditorRect* r = nullptr;
        return getRect(&r) && r != nullptr ? r->bottom - r->top : 0;
    }
    // Records the host's window (HWND on Windows, an X11 Window id on Linux; null for a headless
    // frame). A subclass creates its frame on it.
    virtual bool open(void* parent);
    virtual void close();
    virtual bool isOpen() const { return systemWindow != nullptr; }
    // Clears the update flag, calls update and lets the frame redraw its dirty views. Between
    // host idles the frame's platform events are pumped here as well.
    virtual void idle();
    virtual void update() {}
    virtual void postUpdate() { updateFlag = true; }
    bool isUpdatePending() const { return updateFlag; }
    // Keys first reach the frame's focus view; answers 1 when used, 0 when not, -1 without frame.
    virtual int onKeyDown(KeyCode& key);
    virtual int onKeyUp(KeyCode& key);
    // Stores the host's knob mode for all knobs; answers true.
    virtual bool setKnobMode(int mode);
    static int getKnobMode() { return knobMode; }
    virtual bool onWheel(float distance);
    virtual void setParameter(int index, float value);
    // Redraws everything (all views dirty) at once.
    virtual void draw(EditorRect* rect);
    // Pumps the window's events and redraws what is dirty: the repaint step of modal drags.
    virtual void doIdleStuff();

    // Begin and end of a user edit of the control tagged `index`, from the frame's controls; what they
    // mean is the subclass's.
    virtual void beginEdit(int) {}
    virtual void endEdit(int) {}

    CFrame* getFrame() const { return frame; }

protected:
    EditorRect rect{};
    CFrame* frame = nullptr;
    void* systemWindow = nullptr;
    bool updateFlag = false;

private:
    static int knobMode;
};

} // namespace tolvane
