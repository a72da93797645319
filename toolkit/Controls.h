// Stock controls: buttons, knob, frame strip, text display and text field.
#pragma once

#include "toolkit/CControl.h"

#include <cstddef>

namespace tolvane {

// Texts of displays, fields and menu entries hold at most this many characters.
constexpr std::size_t kMaxTextLength = 255;

// Two frames stacked in the bitmap: the top one at value 0, the bottom one at value 1. A click
// toggles the value and tells the listener.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int tag, CBitmap* background);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
};

// Momentary: 1 from the press (listener told) until the release, which sets 0 and tells the
// listener again. Frames of `heightOfOneImage` stacked in the bitmap, frame 0 released.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

private:
    int heightOfOneImage;
    CPoint offset;
};

// Shows frame round(value * (subPixmaps - 1)) of a vertical strip; value clamped to 0..1.
class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    int frameIndex() const;

protected:
    int subPixmaps;
    int heightOfOneImage;
    CPoint offset;
};

// A knob drawn as a frame of a strip. Dragging up raises the value (200 pixels for the whole
// range, ten times finer with Shift); Ctrl-click (or a double click) sets the default value.
// The drag is reported to the effect as one edit (begin/end of the tag).
class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    int frameIndex() const;

    static constexpr int kDragRange = 200;
    static constexpr float kFineFactor = 10.f;

protected:
    int subPixmaps;
    int heightOfOneImage;
    CPoint offset;
    long lastClickTime = -1;
};

// Draws a text over its background (bitmap, or back colour and frame): the value's text through
// the string converter when one is set, else the value as "%.2f".
class CParamDisplay : public CControl {
public:
    // Fills `text` (room for `size` bytes, NUL included) for `value`.
    using StringConvert = void (*)(float value, char* text, std::size_t size, void* userData);

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int style = 0);

    void draw(CDrawContext* context) override;

    void setFont(CFont f) {
        font = f;
        setDirty();
    }
    CFont getFont() const { return font; }
    void setFontColor(const CColor& color) {
        fontColor = color;
        setDirty();
    }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color) {
        backColor = color;
        setDirty();
    }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color) {
        frameColor = color;
        setDirty();
    }
    CColor getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign align) {
        horiAlign = align;
        setDirty();
    }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle(int s) {
        style = s;
        setDirty();
    }
    int getStyle() const { return style; }
    void setStringConvert(StringConvert convert, void* userData = nullptr);

    // Style bits.
    static constexpr int kNoFrame = 1 << 0;     // no outline when drawn without bitmap
    static constexpr int kNoTextStyle = 1 << 1; // background only
    static constexpr int kNoDrawStyle = 1 << 2; // nothing at all

protected:
    // Background, then `text` in font and colour with the alignment, inside textArea.
    void drawText(CDrawContext* context, const char* text, CBitmap* face = nullptr);
    // Where the text goes: the whole control unless part of its face is taken (a menu's arrow).
    virtual CRect textArea() const { return size; }

    CFont font = kSystemFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    int style;
    StringConvert stringConvert = nullptr;
    void* stringConvertData = nullptr;
};

// A text field. A click starts editing in place (caret shown); typed characters, Backspace,
// Delete, Left, Right, Home and End edit; Enter or a click elsewhere commits and tells the
// listener when the text changed; Escape restores the text from before. The stored text is drawn
// through the text-edit converter when one is set.
class CTextEdit : public CParamDisplay {
public:
    // Fills `text` (room for `size` bytes, NUL included) from the stored text `stored`.
    using TextEditConvert = void (*)(const char* stored, char* text, std::size_t size, void* userData);

    CTextEdit(const CRect& size, CControlListener* listener, int tag, const char* text = nullptr,
              CBitmap* background = nullptr, int style = 0);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    int onKeyDown(KeyCode& key) override;
    void looseFocus(CDrawContext* context) override;

    // Stores at most kMaxTextLength characters; a null text stores "".
    void setText(const char* text);
    const char* getText() const { return text; }
    void getText(char* out, std::size_t capacity) const;
    void setTextEditConvert(TextEditConvert convert, void* userData = nullptr);

    bool isEditing() const { return editing; }
    int getCaret() const { return caret; }
    // Ends editing: keeps the typed text and tells the listener when it changed (commit), or
    // puts the old text back (cancel).
    void commit(CDrawContext* context);
    void cancel();

private:
    void startEditing();

    char text[kMaxTextLength + 1] = {};
    char textBeforeEdit[kMaxTextLength + 1] = {};
    TextEditConvert editConvert = nullptr;
    void* editConvertData = nullptr;
    bool editing = false;
    int caret = 0;
};

} // namespace tolvane
