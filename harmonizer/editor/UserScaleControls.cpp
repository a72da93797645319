/*
 * Draws the note grid and its keyboard strip, and runs the mouse drag that changes a marker's
 * note. A press picks one marker of the column, then a loop inside the mouse call turns pointer
 * heights into notes until the button is released. Each new note is stored in the marker, passed
 * to the keyboard display and reported to the listener, in that order. Markers and display only
 * mark themselves dirty, so the idle call inside the loop is what gets them repainted during a
 * drag.
 */
#include "UserScaleControls.h"

#include "EditorTables.h"
#include "toolkit/CDrawContext.h"

#include <cstdlib>

namespace tolvane {

namespace {
// Bitmaps are reference counted: each take in a constructor needs its one release in the
// destructor, because several controls may hold the same picture.
void take(CBitmap* bitmap) {
    if (bitmap) bitmap->remember();
}
void release(CBitmap*& bitmap) {
    if (bitmap) bitmap->forget();
    bitmap = nullptr;
}
// The page background is a full-window picture: take the source at the view's own position.
void drawPageBackground(CControl& view, CBitmap* background, CDrawContext* context) {
    if (background) background->draw(context, view.getViewSize(), view.getViewSize().topLeft());
}
} // namespace

KeyboardNoteDisplay::KeyboardNoteDisplay(const CRect& area, CControlListener* owner, int viewTag,
                                         CBitmap* page, CBitmap* blackKey, CBitmap* whiteKey)
    : CControl(area, owner, viewTag, page), blackKeyBitmap(blackKey), whiteKeyBitmap(whiteKey) {
    take(blackKeyBitmap);
    take(whiteKeyBitmap);
}

KeyboardNoteDisplay::~KeyboardNoteDisplay() {
    release(blackKeyBitmap);
    release(whiteKeyBitmap);
}

void KeyboardNoteDisplay::showNote(int shown) {
    if (note != shown) {
        note = shown;
        setDirty();
    }
}

void KeyboardNoteDisplay::draw(CDrawContext* context) {
    drawPageBackground(*this, background, context);
    const int shownNote = note;
    // Both kHidden (-100) and an unset marker's 255 fail this range test, leaving just the
    // background.
    if (shownNote >= -12 && shownNote <= 23 && blackKeyBitmap && whiteKeyBitmap) {
        const KeyPosition key = keyboardPosition(shownNote);
        const int x = key.white ? 96 : 75; // fixed window columns of the two key rows
        const int w = blackKeyBitmap->getWidth();
        const int h = blackKeyBitmap->getHeight();
        // Position 0 is centred on y 245 and each further position lies 7 pixels higher: position
        // 10 with an 11-pixel bitmap gives 245 - 70 - 5 = 170.
        const int top = 245 - 7 * key.position - h / 2;
        CBitmap* bitmap = key.white ? whiteKeyBitmap : blackKeyBitmap;
        bitmap->draw(context, CRect(x, top, x + w, top + h), CPoint(0, 0));
    }
    setDirty(false);
}

UserScaleColumn::UserScaleColumn(const CRect& area, CControlListener* owner, int viewTag, CBitmap* page,
                                 CBitmap* marker0, CBitmap* marker1, CBitmap* marker2, CBitmap* marker3,
                                 CBitmap* reference, KeyboardNoteDisplay* display)
    : CControl(area, owner, viewTag, page), referenceBitmap(reference), noteDisplay(display) {
    CBitmap* bitmaps[4] = {marker0, marker1, marker2, marker3};
    for (int m = 0; m < 4; ++m) {
        markers[m].bitmap = bitmaps[m];
        take(bitmaps[m]);
    }
    take(referenceBitmap);
}

UserScaleColumn::~UserScaleColumn() {
    for (Marker& marker : markers) release(marker.bitmap);
    release(referenceBitmap);
}

void UserScaleColumn::draw(CDrawContext* context) {
    drawPageBackground(*this, background, context);
    const int left = size.left;
    // The reference goes first so that markers on the same note are drawn over it.
    if (referenceBitmap) {
        const int y = markerY(0, referenceValue);
        referenceBitmap->drawTransparent(context, CRect(left, y - 5, left + referenceBitmap->getWidth(),
                                                        y - 5 + referenceBitmap->getHeight()));
    }
    for (int m = 0; m < 4; ++m) {
        const Marker& marker = markers[m];
        if (!marker.bitmap || !marker.shown) continue;
        const int y = markerY(m, marker.value);
        // Each voice is shifted 4 pixels right of the one before, so equal notes stay
        // distinguishable: marker 2 starts at left + 12.
        const int x = left + 4 + 4 * m;
        marker.bitmap->drawTransparent(
            context, CRect(x, y - 5, x + marker.bitmap->getWidth(), y - 5 + marker.bitmap->getHeight()));
    }
    setDirty(false);
}

void UserScaleColumn::mouse(CDrawContext* context, CPoint& where) {
    if (!context || !getMouseEnabled() || !(context->getMouseButtons() & kLButton)) return;

    const int half = markers[0].bitmap ? markers[0].bitmap->getHeight() / 2 : 0;
    // Only the height is compared here, so among markers at one height the lowest index wins; the
    // loop further down then settles it by x.
    int c = -1;
    for (int m = 0; m < 4; ++m) {
        if (markers[m].shown && std::abs(where.y - markerY(m, markers[m].value)) <= half) {
            c = m;
            break;
        }
    }
    if (c < 0) c = dragMarker;
    if (c < 0 || c > 3) return;
    dragMarker = c;

    // Markers on one note sit side by side 4 pixels apart: pick by how far right the click is.
    for (int j = c + 1; j <= 3; ++j) {
        if (!markers[j].shown || markers[c].value == 255 || markers[j].value != markers[c].value) continue;
        const int dx = where.x - (size.left + 4 * c) - 4;
        bool move;
        if (j == c + 1) {
            move = dx > 4;
        } else {
            const int widthJ = markers[j].bitmap ? markers[j].bitmap->getWidth() : 0;
            const int widthC = markers[c].bitmap ? markers[c].bitmap->getWidth() : 0;
            move = std::abs(widthJ / 2) < std::abs(dx - widthC / 2);
        }
        if (move) {
            c = j;
            dragMarker = c;
        }
    }

    const int y0 = where.y;
    const int ym = markerY(c, markers[c].value);
    if (noteDisplay) noteDisplay->showNote(markers[c].value);
    beginEdit();

    CPoint pointer = where;
    for (;;) {
        const long buttons = context->getMouseButtons();
        if (!(buttons & kLButton)) break;
        shiftHeld = (buttons & kShift) != 0;
        // Movement is added to the marker's own height, so grabbing it off centre causes no jump:
        // pressed at 203 with the marker at 200, a pointer at 210 counts as 207.
        const int n = valueAtY(c, pointer.y - y0 + ym);
        const int o = markers[c].value;
        if (n != o) {
            // Set before notify so the listener can read it: 4 to 7 gives 3, clearing a note gives
            // -255, and setting an unset one gives 255.
            lastDelta = n == 255 ? -255 : o == 255 ? 255 : n - o;
            markers[c].value = n;
            if (noteDisplay) noteDisplay->showNote(n);
            notify(context);
            setDirty();
        }
        // Repaint first, then read the pointer, so the last position before the release counts.
        doIdleStuff();
        context->getMouseLocation(pointer);
        CFrame* owner = getFrame();
        if (owner && !owner->isAlive()) break;
    }

    // Both ways out of the loop are breaks, so the edit begun above is closed exactly once.
    endEdit();
    if (noteDisplay) noteDisplay->showNote(KeyboardNoteDisplay::kHidden);
    // Without this, a later press that hits no marker would fall back to the one dragged last.
    dragMarker = -1;
}

} // namespace tolvane
