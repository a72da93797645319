/*
 * Gives each control a value, a way to draw that value as one image out of a bitmap strip, and a
 * reaction to the mouse. A press sets the value, then reports it through notify, with beginEdit
 * and endEdit around the change. Kick buttons and knobs stay inside mouse for the whole press:
 * they pump the frame themselves and poll the buttons until release. CControl holds what they
 * share: listener, tag, limits, background reference and the test for whether a redraw is due.
 * CParamDisplay shows its value as text instead.
 */
#include "toolkit/Controls.h"
#include "toolkit/CControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolvane {

namespace {

// Frame of a strip of `frames` images for a value 0..1, nearest frame.
int frameFor(float v, int frames) {
    // Written as a negated comparison so that a NaN also gives frame 0 and never reaches the
    // conversion to int below.
    if (frames <= 1 || !(v > 0.f)) return 0;
    if (v >= 1.f) return frames - 1;
    // Adding a half before floor rounds to the nearest frame: with 5 frames, 0.4 gives 0.4 * 4 +
    // 0.5 = 2.1, so frame 2. The first and last frames cover half as much of the range as the ones
    // between.
    return std::min(frames - 1, int(std::floor(v * float(frames - 1) + 0.5f)));
}

void blitFace(CBitmap* bitmap, CDrawContext* context, const CRect& size, const CPoint& offset,
              bool transparent) {
    if (bitmap == nullptr) return;
    if (transparent)
        bitmap->drawTransparent(context, size, offset);
    else
        bitmap->draw(context, size, offset);
}

// The frame to pump during a modal loop: the context's, which stays valid even if the
// listener detaches the control meanwhile.
bool pumpModal(CDrawContext* context) {
    // Without a context or a frame the result is false, which ends the caller's loop at once
    // instead of spinning on a state that cannot change.
    CFrame* f = context ? context->getFrame() : nullptr;
    if (f == nullptr) return false;
    f->doIdleStuff();
    // Asked after the idle work, because events handled there can close the window.
    return f->isAlive();
}

} // namespace

// ---- CControl

CControl::CControl(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap)
    : CView(rect), listener(l), tag(t) {
    // Goes through the setter so that the reference the destructor gives back is really taken.
    setBackground(bitmap);
}

CControl::~CControl() {
    if (background) background->forget();
}

void CControl::bounceValue() {
    // The lower limit is applied last, so vmin wins if the two limits ever cross.
    if (value > vmax) value = vmax;
    if (value < vmin) value = vmin;
}

// Marking dirty also moves oldValue to a number that differs from value: normally -1, but 0 when
// value is itself -1, as in an empty option menu. Clearing makes the two equal again.
void CControl::setDirty(bool d) {
    CView::setDirty(d);
    if (d)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

// Comparing with oldValue means that code which only writes value still gets a redraw, without
// calling setDirty.
bool CControl::isDirty() const {
    return dirty || value != oldValue;
}

// Null removes the background. Setting the bitmap already in use returns early and leaves its
// reference count alone.
void CControl::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    CView::setDirty(true);
}

void CControl::beginEdit() {
    if (frame) frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame) frame->endEdit(tag);
}

void CControl::doIdleStuff() {
    if (frame) frame->doIdleStuff();
}

// The listener reads the value from the control it is handed, so value must be written before this
// call.
void CControl::notify(CDrawContext* context) {
    if (listener) listener->valueChanged(context, this);
}

// ---- COnOffButton

COnOffButton::COnOffButton(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap)
    : CControl(rect, l, t, bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background) {
        // The bitmap holds two images of equal height, off above on: a bitmap 40 high is read from
        // row 0 when off and from row 20 when on.
        const int off = value >= 0.5f ? background->getHeight() / 2 : 0;
        blitFace(background, context, size, CPoint(0, off), transparency);
    }
    CView::setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint&) {
    if (!mouseEnabled || !(context->getMouseButtons() & kLButton)) return;
    beginEdit();
    // The result is exactly 0 or 1 whatever was stored before: 0.7 counts as on and becomes 0.
    value = value >= 0.5f ? 0.f : 1.f;
    notify(context);
    endEdit();
}

// ---- CKickButton

CKickButton::CKickButton(const CRect& rect, CControlListener* l, int t, int imageHeight, CBitmap* bitmap,
                         const CPoint& off)
    : CControl(rect, l, t, bitmap), heightOfOneImage(imageHeight), offset(off) {}

void CKickButton::draw(CDrawContext* context) {
    if (background) {
        const int off = value >= 0.5f ? heightOfOneImage : 0;
        // offset shifts both images alike, so several buttons can share one bitmap.
        blitFace(background, context, size, CPoint(offset.x, offset.y + off), transparency);
    }
    CView::setDirty(false);
}

void CKickButton::mouse(CDrawContext* context, CPoint&) {
    if (!mouseEnabled || !(context->getMouseButtons() & kLButton)) return;
    // Held for the whole press, wherever the pointer goes: one press is one 1 and one 0.
    beginEdit();
    value = 1.f;
    notify(context);
    // The body is empty because pumpModal does the work: it lets the frame take in events, after
    // which the buttons are read afresh.
    while (pumpModal(context) && (context->getMouseButtons() & kLButton)) {
    }
    // Reached after a release and also after the frame has died, so a listener that was told 1 is
    // told 0 as well.
    value = 0.f;
    notify(context);
    endEdit();
}

// ---- CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& rect, CControlListener* l, int t, int frames, int imageHeight,
                           CBitmap* bitmap, const CPoint& off)
    : CControl(rect, l, t, bitmap), subPixmaps(frames), heightOfOneImage(imageHeight), offset(off) {}

int CMovieBitmap::frameIndex() const {
    return frameFor(value, subPixmaps);
}

void CMovieBitmap::draw(CDrawContext* context) {
    // With 10 frames of height 30, value 1 picks frame 9 and reads from offset.y + 270.
    if (background)
        blitFace(background, context, size, CPoint(offset.x, offset.y + frameIndex() * heightOfOneImage),
                 transparency);
    CView::setDirty(false);
}

// ---- CAnimKnob

CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* l, int t, int frames, int imageHeight,
                     CBitmap* bitmap, const CPoint& off)
    : CControl(rect, l, t, bitmap), subPixmaps(frames), heightOfOneImage(imageHeight), offset(off) {}

int CAnimKnob::frameIndex() const {
    return frameFor(value, subPixmaps);
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background)
        blitFace(background, context, size, CPoint(0, frameIndex() * heightOfOneImage), transparency);
    CView::setDirty(false);
}

void CAnimKnob::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled) return;
    long buttons = context->getMouseButtons();
    if (!(buttons & kLButton)) return;
    // Control or a double click resets the value instead of starting a drag; the default is
    // clamped in case it lies outside the limits.
    if (buttons & (kControl | kDoubleClick)) {
        beginEdit();
        value = defaultValue;
        bounceValue();
        notify(context);
        endEdit();
        return;
    }
    beginEdit();
    int lastY = where.y;
    float current = value;
    // Each step moves by the pointer's travel since the last one, so Shift may change mid-drag.
    while (pumpModal(context)) {
        buttons = context->getMouseButtons();
        CPoint p;
        context->getMouseLocation(p);
        const float range = float(kDragRange) * ((buttons & kShift) ? kFineFactor : 1.f);
        // Moving up raises the value, and kDragRange pixels cover the span from vmin to vmax.
        // Travel beyond a limit is discarded, so the value moves as soon as the pointer turns
        // back.
        current = std::clamp(current + float(lastY - p.y) * (vmax - vmin) / range, vmin, vmax);
        lastY = p.y;
        // Turns of the loop without a change stay silent, so a knob held still sends nothing.
        if (current != value) {
            value = current;
            notify(context);
        }
        // Tested after the move is applied, so travel up to the point of release still counts.
        if (!(buttons & kLButton)) break;
    }
    endEdit();
}

// Over a range of 0..1 a distance of 1 moves the value by 0.01, or by 0.001 with Shift. At a limit
// no edit is opened, but the wheel still counts as handled.
bool CAnimKnob::onWheel(CDrawContext* context, const CPoint&, float distance) {
    if (!mouseEnabled) return false;
    const float step = (context->getMouseButtons() & kShift) ? 0.001f : 0.01f;
    const float next = std::clamp(value + distance * step * (vmax - vmin), vmin, vmax);
    if (next != value) {
        beginEdit();
        value = next;
        notify(context);
        endEdit();
    }
    return true;
}

// ---- CParamDisplay

CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* bitmap, int s)
    : CControl(rect, nullptr, 0, bitmap), style(s) {}

// The text can change while the value does not, hence the explicit setDirty. Only the pointer
// userData is kept, so what it points to must live as long as the converter is installed.
void CParamDisplay::setStringConvert(StringConvert convert, void* userData) {
    stringConvert = convert;
    stringConvertData = userData;
    setDirty();
}

// A face passed in replaces the background for this call. The plain fill and its border appear
// only when there is no bitmap at all and the control is not transparent.
void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* face) {
    if (style & kNoDrawStyle) return;
    if (face == nullptr) face = background;
    if (face) {
        blitFace(face, context, size, CPoint(0, 0), transparency);
    } else if (!transparency) {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & kNoFrame)) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }
    if (!(style & kNoTextStyle) && text && *text) {
        context->setFont(font);
        context->setFontColor(fontColor);
        context->drawString(text, textArea(), false, horiAlign);
    }
}

void CParamDisplay::draw(CDrawContext* context) {
    // Zeroed first, so a converter that writes nothing leaves an empty text.
    char text[kMaxTextLength + 1] = {};
    if (stringConvert)
        stringConvert(value, text, sizeof text, stringConvertData);
    else
        std::snprintf(text, sizeof text, "%.2f", double(value));
    // Ends the text even if a converter filled the whole buffer.
    text[kMaxTextLength] = 0;
    drawText(context, text);
    CView::setDirty(false);
}

} // namespace tolvane
