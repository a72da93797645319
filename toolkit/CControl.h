// Controls: views with a tag, a float value and a listener that hears about user changes.
#pragma once

#include "toolkit/CView.h"

namespace tolvane {

class CControl;

class CControlListener {
public:
    // A control's value was changed by the user. `context` answers the modifier keys.
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    // The control takes its own reference to `background` (may be null).
    CControl(const CRect& size, CControlListener* listener = nullptr, int tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float v) { value = v; }
    virtual float getValue() const { return value; }
    void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    // Keeps the value within min..max.
    void bounceValue();

    void setTag(int t) { tag = t; }
    int getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }

    // A control is redrawn when marked dirty or when its value differs from the value it last
    // drew; setDirty(false) records the drawn value.
    void setDirty(bool d = true) override;
    bool isDirty() const override;

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Begin and end of an edit of this control's tag, through the frame to the effect.
    void beginEdit();
    void endEdit();

    // Lets the frame repaint during a modal drag (pumps the window's events).
    void doIdleStuff();

    // The frame drew the control showing `drawnValue`.
    void markDrawn(float drawnValue) {
        dirty = false;
        oldValue = drawnValue;
    }

protected:
    // Tells the listener, if any.
    void notify(CDrawContext* context);

    CControlListener* listener;
    int tag;
    float value = 0.f;
    float oldValue = 1.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float defaultValue = 0.5f;
    CBitmap* background = nullptr;
};

} // namespace tolvane
