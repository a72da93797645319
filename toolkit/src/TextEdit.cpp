/*
 * A single-line text field edited in place. A click or startEditing saves the text and takes the
 * frame's focus; keys then change `text` directly at the caret, until commit keeps the result and
 * notifies the listener or cancel restores the saved copy. Losing the focus commits. Both endings
 * clear `editing` before they release the focus, because the release calls looseFocus and so
 * commit again, which must then find nothing to do.
 */
#include "toolkit/Controls.h"

#include "toolkit/Keys.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// Cuts the text to size - 1 characters and terminates it; a null input gives an empty string, and
// a size of 0 writes nothing.
void copyText(char* out, std::size_t size, const char* in) {
    if (size == 0) return;
    std::size_t n = in ? std::strlen(in) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, in, n);
    out[n] = 0;
}

} // namespace

CTextEdit::CTextEdit(const CRect& rect, CControlListener* l, int t, const char* initial, CBitmap* bitmap,
                     int s)
    : CParamDisplay(rect, bitmap, s) {
    listener = l;
    tag = t;
    setText(initial);
}

void CTextEdit::setText(const char* newText) {
    // While the user types, a refresh from elsewhere only changes what Escape goes back to.
    char* target = editing ? textBeforeEdit : text;
    // Zero-filled: the last byte of the stored text stays 0, so a drawing that runs while another
    // thread sets the text never reads past the buffer.
    char buffer[kMaxTextLength + 1] = {};
    copyText(buffer, sizeof buffer, newText);
    // Setting the same text again causes no redraw.
    if (std::strcmp(target, buffer) == 0) return;
    std::memcpy(target, buffer, sizeof buffer);
    if (!editing) setDirty();
}

void CTextEdit::getText(char* out, std::size_t capacity) const {
    copyText(out, capacity, text);
}

void CTextEdit::setTextEditConvert(TextEditConvert convert, void* userData) {
    editConvert = convert;
    editConvertData = userData;
    setDirty();
}

void CTextEdit::draw(CDrawContext* context) {
    // During an edit the raw text is shown, not the converted one, so that the caret positions
    // match the characters on screen.
    if (editing) {
        drawText(context, text);
        // Caret: a one-pixel bar just before the character at the caret, where drawString set it.
        const int cx = CDrawContext::getCharacterX(text, std::size_t(caret), textArea(), horiAlign, font) - 1;
        const int h = CDrawContext::getFontHeight(font);
        const int top = size.top + (size.height() - h) / 2 - 1;
        context->setFrameColor(fontColor);
        context->drawLine(CPoint(cx, top), CPoint(cx, top + h + 1));
    } else if (editConvert) {
        char shown[kMaxTextLength + 1] = {};
        editConvert(text, shown, sizeof shown, editConvertData);
        // Ends the string even if the callback filled the whole buffer.
        shown[kMaxTextLength] = 0;
        drawText(context, shown);
    } else {
        drawText(context, text);
    }
    CView::setDirty(false);
}

void CTextEdit::startEditing() {
    std::memcpy(textBeforeEdit, text, sizeof text);
    editing = true;
    caret = int(std::strlen(text));
    setDirty();
    // Moving the focus makes the field that had it commit its own edit first.
    if (frame) frame->setFocusView(this);
}

void CTextEdit::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled || !(context->getMouseButtons() & kLButton)) return;
    if (!editing) {
        startEditing();
        return;
    }
    // A click inside the field being edited moves the caret to the nearest character boundary.
    const int n = int(std::strlen(text));
    int best = 0, bestDistance = -1;
    for (int c = 0; c <= n; ++c) {
        const int d = std::abs(
            CDrawContext::getCharacterX(text, std::size_t(c), textArea(), horiAlign, font) - where.x);
        // The strict comparison gives a tie to the left boundary. With boundaries at 10, 18 and
        // 26, a click at 15 has distances 5, 3 and 11 and puts the caret at 1.
        if (bestDistance < 0 || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    caret = best;
    setDirty();
}

int CTextEdit::onKeyDown(KeyCode& key) {
    if (!editing) return -1;
    const int n = int(std::strlen(text));
    switch (key.virt) {
    case kKeyReturn:
    case kKeyEnter:
        commit(nullptr);
        return 1;
    case kKeyEscape:
        cancel();
        return 1;
    case kKeyBack:
        if (caret > 0) {
            // The count includes the terminating zero: for "abc" with the caret at 2, the two
            // bytes "c" and 0 move down and leave "ac".
            std::memmove(text + caret - 1, text + caret, std::size_t(n - caret + 1));
            --caret;
        }
        break;
    case kKeyDelete:
        if (caret < n) std::memmove(text + caret, text + caret + 1, std::size_t(n - caret));
        break;
    case kKeyLeft:
        caret = caret > 0 ? caret - 1 : 0;
        break;
    case kKeyRight:
        caret = caret < n ? caret + 1 : n;
        break;
    case kKeyHome:
        caret = 0;
        break;
    case kKeyEnd:
        caret = n;
        break;
    default: {
        int c = key.character;
        if (key.virt == kKeySpace) c = ' ';
        // Takes printable ASCII while there is room; other characters are swallowed without
        // effect.
        if (c >= 32 && c < 127 && n < int(kMaxTextLength)) {
            std::memmove(text + caret + 1, text + caret, std::size_t(n - caret + 1));
            text[caret++] = char(c);
        }
        break;
    }
    }
    setDirty();
    // Every key belongs to the field while it is edited.
    return 1;
}

void CTextEdit::commit(CDrawContext* context) {
    if (!editing) return;
    editing = false;
    setDirty();
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    // Compared with textBeforeEdit, which setText may have replaced during the edit, so typing the
    // value that arrived meanwhile notifies nobody.
    if (std::strcmp(text, textBeforeEdit) != 0) {
        if (context) {
            notify(context);
        } else if (frame) {
            // The Return and Enter keys come without a drawing context, so one is made for the
            // listener.
            CDrawContext own(frame, nullptr, 0, 0);
            notify(&own);
        } else {
            CDrawContext own(nullptr, nullptr, 0, 0);
            notify(&own);
        }
    }
}

void CTextEdit::cancel() {
    if (!editing) return;
    // Restored before the focus goes, and without a notification.
    std::memcpy(text, textBeforeEdit, sizeof text);
    editing = false;
    setDirty();
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
}

void CTextEdit::looseFocus(CDrawContext* context) {
    commit(context);
}

} // namespace tolvane
