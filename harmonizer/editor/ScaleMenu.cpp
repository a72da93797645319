/*
 * Draws a bounded caption on the menu's face in place of the current entry, and opens the pop-up
 * with a temporary last entry selected.
 */
#include "ScaleMenu.h"

#include "BoundedText.h"

namespace tolvane {

ScaleMenu::ScaleMenu(const CRect& area, CControlListener* owner, int menuTag, CBitmap* face,
                     CBitmap* faceClicked, int menuStyle)
    : COptionMenu(area, owner, menuTag, face, faceClicked, menuStyle) {}

ScaleMenu::~ScaleMenu() = default;

void ScaleMenu::setCaption(const char* text) {
    char next[kCaptionSize];
    copyBoundedText(next, text, kCaptionSize);
    for (std::size_t i = 0; i < kCaptionSize; ++i) caption[i] = next[i];
    caption[kCaptionSize - 1] = '\0';
    setDirty();
}

void ScaleMenu::draw(CDrawContext* context) {
    // Drawing works from a local copy, so the text cannot change while it is being drawn.
    char shown[kCaptionSize];
    copyBoundedText(shown, caption, kCaptionSize);
    drawText(context, shown);
    setDirty(false);
}

void ScaleMenu::mouse(CDrawContext* context, CPoint& where) {
    if (!addEntry("a")) return; // full: the plain menu would show a real entry as current, so do nothing
    const int last = getNbEntries() - 1;
    setCurrent(last, true);
    setEntry(last, "-");
    COptionMenu::mouse(context, where);
    // The temporary entry was added last, so taking it away leaves the numbers of the real entries
    // as they were.
    removeEntry(getNbEntries() - 1);
    setDirty();
}

} // namespace tolvane
