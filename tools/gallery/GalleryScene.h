// One of each toolkit control in a 300 x 140 frame: the gallery's window, shared by the gallery
// program and the tests that compare a real window with the headless render.
#pragma once

#include "toolkit/Toolkit.h"

namespace tolvane::gallery {

class GalleryScene : public CControlListener {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 140;

    // `parent` is the system window to embed into, or null for a headless frame.
    explicit GalleryScene(void* parent);
    ~GalleryScene() override;
    GalleryScene(const GalleryScene&) = delete;
    GalleryScene& operator=(const GalleryScene&) = delete;

    CFrame& frame() { return *frameView; }
    void valueChanged(CDrawContext* context, CControl* control) override;

    // Where the tests click.
    static constexpr CPoint kOnOffButton{92, 48};
    static constexpr CPoint kKickButton{136, 48};
    static constexpr CPoint kKnob{40, 52};
    static constexpr CPoint kMenu{200, 64};
    static constexpr CPoint kTextField{220, 44};

    int kickCount() const { return kicks; }
    COptionMenu& optionMenu() { return *menu; }

private:
    CFrame* frameView;
    CAnimKnob* knob;
    CParamDisplay* knobValue;
    COnOffButton* onOff;
    CMovieBitmap* led;
    CKickButton* kick;
    CParamDisplay* kickValue;
    CTextEdit* text;
    COptionMenu* menu;
    CParamDisplay* labels[5];
    int kicks = 0;
};

} // namespace tolvane::gallery
