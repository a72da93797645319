/*
 * Builds a frame with a knob, an on/off button, a kick button, a text field and a menu at fixed
 * pixel positions, plus the readouts and captions around them. The constructor creates the views
 * and hands them to the frame; after that, changes arrive in valueChanged, which uses the
 * control's tag to choose the readout to update. Readouts produce their text through the small
 * conversion functions, one of which reads the kick counter through a pointer into the scene. The
 * scene keeps its own view pointers until the destructor, which empties the frame before releasing
 * them.
 */
#include "GalleryScene.h"

#include <cstdio>

namespace tolvane::gallery {

namespace {

// Numbers run on from 1000, so kMenuFace is 1005, and a name inserted in the middle shifts those
// after it. The self-test in main.cpp looks up 1000 as a literal.
enum Bitmaps { kBackground = 1000, kOnOff, kKick, kKnobStrip, kLed, kMenuFace };
enum Tags { kKnobTag = 1, kOnOffTag, kKickTag, kTextTag, kMenuTag, kSubMenuTag };

// Adding 0.5 before the truncating cast rounds to the nearest whole percent: 0.126 gives 13.1 and
// prints 13%. This holds for values from zero up.
void percent(float value, char* text, std::size_t size, void*) {
    std::snprintf(text, size, "%d%%", int(value * 100.f + 0.5f));
}

// Ignores the control's value and prints the int behind data, which must still exist whenever the
// display draws.
void count(float, char* text, std::size_t size, void* data) {
    std::snprintf(text, size, "%d", *static_cast<const int*>(data));
}

void label(float, char* text, std::size_t size, void* data) {
    std::snprintf(text, size, "%s", static_cast<const char*>(data));
}

CParamDisplay* makeLabel(const CRect& r, const char* text, CFont font, CHoriTxtAlign align, CColor colour) {
    auto* d = new CParamDisplay(r, nullptr, CParamDisplay::kNoFrame);
    d->setTransparency(true);
    d->setFont(font);
    d->setFontColor(colour);
    d->setHoriAlign(align);
    // Only the pointer is passed on, so the text must outlive the display; the callers use string
    // literals. The cast just fits the void* parameter, since label reads the text and does not
    // write it.
    d->setStringConvert(label, const_cast<char*>(text));
    return d;
}

} // namespace

GalleryScene::GalleryScene(void* parent) {
    frameView = new CFrame(CRect(0, 0, kWidth, kHeight), parent, nullptr);
    auto* background = new CBitmap(kBackground);
    frameView->setBackground(background);
    background->forget();

    auto* strip = new CBitmap(kKnobStrip);
    knob = new CAnimKnob(CRect(24, 36, 56, 68), this, kKnobTag, 31, 32, strip, CPoint(16, 16));
    knob->setValue(0.5f);
    strip->forget();
    knobValue = new CParamDisplay(CRect(16, 74, 64, 86));
    knobValue->setFont(kNormalFontVerySmall);
    knobValue->setFontColor(kYellowCColor);
    knobValue->setStringConvert(percent);
    // Knob and readout are not linked, so both get the same starting value here; later changes go
    // through valueChanged.
    knobValue->setValue(0.5f);

    auto* onOffBitmap = new CBitmap(kOnOff);
    onOff = new COnOffButton(CRect(80, 36, 104, 60), this, kOnOffTag, onOffBitmap);
    onOffBitmap->forget();
    auto* ledBitmap = new CBitmap(kLed);
    led = new CMovieBitmap(CRect(86, 72, 98, 84), nullptr, -1, 2, 12, ledBitmap);
    led->setTransparency(true);
    ledBitmap->forget();

    auto* kickBitmap = new CBitmap(kKick);
    kick = new CKickButton(CRect(124, 36, 148, 60), this, kKickTag, 24, kickBitmap);
    kickBitmap->forget();
    kickValue = new CParamDisplay(CRect(120, 72, 152, 84));
    kickValue->setFont(kNormalFontVerySmall);
    kickValue->setFontColor(kYellowCColor);
    // Points into this object, which works because the scene cannot be copied and kickValue is
    // released in its destructor.
    kickValue->setStringConvert(count, &kicks);

    text = new CTextEdit(CRect(168, 38, 282, 50), this, kTextTag, "440.0 Hz");
    text->setFont(kNormalFontVerySmall);
    text->setFontColor(kYellowCColor);

    auto* face = new CBitmap(kMenuFace);
    menu = new COptionMenu(CRect(168, 58, 258, 70), this, kMenuTag, face, face, 0);
    face->forget();
    menu->setFont(kNormalFontVerySmall);
    menu->setFontColor(kYellowCColor);
    // These three entries, "-" included, put "Modes" at row 3, the index main.cpp uses to find the
    // sub-menu.
    for (const char* e : {"Major", "Minor", "-"}) menu->addEntry(e);
    auto* modes = new COptionMenu(CRect(168, 58, 258, 70), this, kSubMenuTag);
    for (const char* e : {"Dorian", "Phrygian", "Lydian"}) modes->addEntry(e);
    menu->addEntry(modes, "Modes");
    modes->forget();
    menu->addEntry("Chromatic");

    const CColor white = kWhiteCColor;
    labels[0] = makeLabel(CRect(12, 6, 290, 20), "TOLVANE TOOLKIT GALLERY", kNormalFontBig, kLeftText, white);
    labels[1] = makeLabel(CRect(12, 104, 68, 116), "KNOB", kNormalFontVerySmall, kCenterText, white);
    labels[2] = makeLabel(CRect(72, 104, 112, 116), "ON/OFF", kNormalFontVerySmall, kCenterText, white);
    labels[3] = makeLabel(CRect(116, 104, 156, 116), "KICK", kNormalFontVerySmall, kCenterText, white);
    labels[4] = makeLabel(CRect(160, 104, 290, 116), "TEXT  MENU", kNormalFontVerySmall, kCenterText, white);

    for (CView* v : std::initializer_list<CView*>{knob, knobValue, onOff, led, kick, kickValue, text, menu})
        frameView->addView(v);
    for (CParamDisplay* l : labels) frameView->addView(l);
    frameView->idle();
}

GalleryScene::~GalleryScene() {
    // The frame lets go of its views first, then the scene drops them, and the frame itself goes
    // last.
    frameView->removeAll();
    for (CView* v : std::initializer_list<CView*>{knob, knobValue, onOff, led, kick, kickValue, text, menu})
        v->forget();
    for (CParamDisplay* l : labels) l->forget();
    frameView->forget();
}

void GalleryScene::valueChanged(CDrawContext*, CControl* control) {
    switch (control->getTag()) {
    case kKnobTag:
        knobValue->setValue(control->getValue());
        break;
    case kOnOffTag:
        led->setValue(control->getValue());
        break;
    case kKickTag:
        // Counts presses only: a value of 1 followed by 0 adds one kick.
        if (control->getValue() >= 0.5f) {
            ++kicks;
            // The display's own value never changes, only the counter it prints, so the redraw has
            // to be requested.
            kickValue->setDirty();
        }
        break;
    default:
        break;
    }
}

} // namespace tolvane::gallery
