// The user-scale grid of the second page: one column per scale step with a draggable marker per
// harmony voice, and the keyboard strip that lights the key of the marker being dragged.
#pragma once

#include "toolkit/CControl.h"

#include <cstdint>

namespace tolvane {

class KeyboardNoteDisplay : public CControl {
public:
    static constexpr int kHidden = -100;

    // Takes references to both key bitmaps; the background is the full-window page picture.
    KeyboardNoteDisplay(const CRect& area, CControlListener* owner, int viewTag, CBitmap* page,
                        CBitmap* blackKey, CBitmap* whiteKey);
    ~KeyboardNoteDisplay() override;

    void draw(CDrawContext* context) override;

    // -12..23 lights that key; anything else shows nothing. Marks the display dirty on a change.
    void showNote(int shown);
    int getNote() const { return note; }

    CBitmap* blackKeyBitmap;
    CBitmap* whiteKeyBitmap;

private:
    int note = kHidden;
};

class UserScaleColumn : public CControl {
public:
    struct Marker {
        int value = 255; // note -12..23 relative to C, or 255 = unset
        CBitmap* bitmap = nullptr;
        bool shown = true;
    };

    // Takes references to the marker and reference bitmaps (null ones are skipped). The note
    // display is borrowed and must outlive the column.
    UserScaleColumn(const CRect& area, CControlListener* owner, int viewTag, CBitmap* page, CBitmap* marker0,
                    CBitmap* marker1, CBitmap* marker2, CBitmap* marker3, CBitmap* reference,
                    KeyboardNoteDisplay* noteDisplay);
    ~UserScaleColumn() override;

    void draw(CDrawContext* context) override;
    // Modal drag of the marker under the pointer until the button is released; the listener
    // hears of every change of note, and the drag is one edit of the column's tag.
    void mouse(CDrawContext* context, CPoint& where) override;

    bool shiftHeld = false;
    std::int32_t dragMarker = -1;
    std::int32_t lastDelta = 0;
    std::int32_t step = 0;
    Marker markers[4];
    CBitmap* referenceBitmap = nullptr;
    std::int32_t referenceValue = 0;
    KeyboardNoteDisplay* noteDisplay;
};

} // namespace tolvane
