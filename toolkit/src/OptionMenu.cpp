/*
 * Keeps a list of text entries, some with sub-menus, and lets the user pick one from a pop-up
 * drawn as a frame overlay. A press or popUp starts a PopupSession, whose loop does not return
 * until an entry is chosen or the menu is closed. During the loop the session polls the pointer,
 * opens and closes sub-menu levels and redraws the overlay, while Escape arrives through onKeyDown
 * as a flag. The choice is stored and notified after the pop-up is gone. Sub-menus are reference
 * counted: an entry holds one reference to its own.
 */
#include "toolkit/COptionMenu.h"

#include "toolkit/Keys.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// The session's paint uses these fixed colours for the open lists; the closed control is drawn
// through drawText instead.
constexpr CColor kListBack{255, 255, 255, 255};
constexpr CColor kListText{0, 0, 0, 255};
constexpr CColor kListHighlight{40, 70, 160, 255};
constexpr CColor kListHighlightText{255, 255, 255, 255};
constexpr CColor kListSeparator{150, 150, 150, 255};
constexpr int kCheckSpace = 8; // room for the current-entry mark at the left
constexpr int kArrowSpace = 8; // room for the sub-menu arrow at the right

// Needs a non-null text; addEntry and setEntry test for that first.
std::string cut(const char* text) {
    const std::size_t n = std::min(std::strlen(text), kMaxTextLength);
    return std::string(text, n);
}

} // namespace

// One open pop-up: the chain of open lists (the menu, then each opened sub-menu), run as a modal
// loop over the frame's live pointer state.
class PopupSession {
public:
    // The context must have a frame, since it is dereferenced here; mouse and popUp check that
    // before they start a session.
    PopupSession(COptionMenu& top, CDrawContext* drawContext)
        : context(drawContext), frame(*context->getFrame()) {
        const CRect frameSize(0, 0, frame.getWidth(), frame.getHeight());
        levels.push_back(Level{&top, top.popupOrigin(frameSize), -1});
    }

    void run(const CPoint& pressPoint, bool pressHeld = true) {
        COptionMenu& top = *levels[0].menu;
        // While this is set, mouse and popUp refuse to start a second session, onKeyDown takes
        // keys, and draw uses the clicked background if there is one.
        top.poppedUp = true;
        top.escapePressed = false;
        top.setDirty();
        frame.setFocusView(&top);
        showOverlay();
        bool held = pressHeld; // the press that opened the menu is still down
        bool moved = false;    // the pointer left the press point while held
        bool wasDown = pressHeld;
        const CRect window(0, 0, frame.getWidth(), frame.getHeight());
        COptionMenu* chosenMenu = nullptr;
        int chosenIndex = -1;
        for (;;) {
            frame.doIdleStuff();
            // The idle call can run event code that ends the frame or sets escapePressed, so both
            // are tested before the pointer is read.
            if (!frame.isAlive() || top.escapePressed) break;
            const long buttons = context->getMouseButtons();
            CPoint p;
            context->getMouseLocation(p);
            const bool down = (buttons & (kLButton | kRButton)) != 0;
            // Stays true once set, so dragging away and back to the press point still counts as a
            // drag.
            if (p != pressPoint) moved = true;
            // A new press acts where its event says, and the event is used up here: a press read
            // from the polled state alone would reach the control beneath once the menu is gone.
            CPoint pressAt;
            long pressButtons = 0;
            const bool pressed = frame.takePendingPress(pressAt, pressButtons);
            if (pressed) {
                held = false;
                p = pressAt;
            }
            int level = -1, row = -1;
            locate(p, level, row);
            // Skipped when the pointer is outside the lists, so open sub-menus stay open while it
            // strays. When it does run, it may drop deeper levels, but the one under the pointer
            // remains.
            if (level >= 0) hover(level, row);
            const bool selectable = level >= 0 && row >= 0 && isSelectable(level, row);
            if (pressed) {
                if (level < 0) break; // outside every list: close, no change
                // A press on a separator, on padding or on an entry with a sub-menu falls through
                // here and leaves the menu open.
                if (selectable) {
                    chosenMenu = levels[std::size_t(level)].menu;
                    chosenIndex = row;
                    break;
                }
            } else if (held && !down) {
                // Press, drag and release picks the entry under the pointer. A plain click ends
                // with moved still false, so the menu stays open and waits for a second press.
                if (moved && selectable) {
                    chosenMenu = levels[std::size_t(level)].menu;
                    chosenIndex = row;
                    break;
                }
                held = false;
            } else if (!held && down && !wasDown && !window.pointInside(p)) {
                break; // a click elsewhere on the screen, whose event goes to another window: close
            }
            // Kept until the next pass, so that the test above sees a button going down and not
            // one merely held.
            wasDown = down;
        }
        // The pop-up is fully closed before the listener is told, so the listener finds poppedUp
        // false and may open a menu again.
        frame.clearOverlay();
        if (frame.getFocusView() == &top) frame.setFocusView(nullptr);
        top.poppedUp = false;
        top.escapePressed = false;
        top.setDirty();
        if (chosenMenu) {
            // The extra reference keeps the chosen menu alive if the listener removes it during
            // notify. It may be a sub-menu: then its own current entry changes and the top menu's
            // stays as it was.
            chosenMenu->remember();
            chosenMenu->setCurrent(chosenIndex);
            chosenMenu->setDirty();
            chosenMenu->notify(context);
            chosenMenu->forget();
        }
    }

private:
    struct Level {
        // A plain pointer that holds no reference of its own; mouse and popUp hold one on the top
        // menu for as long as the session runs.
        COptionMenu* menu;
        CPoint origin;
        // Highlighted row, or -1 for none.
        int hover;
    };

    bool isSelectable(int level, int row) const {
        const COptionMenu& m = *levels[std::size_t(level)].menu;
        return !m.isSeparator(row) && m.getSubMenu(row) == nullptr;
    }

    // Deepest open list under p, and the row there (-1 on its padding).
    void locate(const CPoint& p, int& level, int& row) const {
        level = row = -1;
        // Deepest first, because a sub-menu's list can overlap its parent's and is painted over
        // it.
        for (int l = int(levels.size()) - 1; l >= 0; --l) {
            const Level& lv = levels[std::size_t(l)];
            if (!lv.menu->listRect(lv.origin).pointInside(p)) continue;
            level = l;
            for (int i = 0; i < lv.menu->getNbEntries(); ++i)
                if (lv.menu->rowRect(lv.origin, i).pointInside(p)) row = i;
            return;
        }
    }

    void hover(int level, int row) {
        Level& lv = levels[std::size_t(level)];
        const bool sameRow = lv.hover == row;
        lv.hover = row;
        if (!sameRow) {
            // Another row closes whatever was open below this level. Shrinking leaves lv valid;
            // the push_back may move the levels, but its argument is built first and lv is not
            // used afterwards.
            levels.resize(std::size_t(level) + 1);
            COptionMenu* sub = row >= 0 ? lv.menu->getSubMenu(row) : nullptr;
            if (sub && sub->getNbEntries() > 0) levels.push_back(Level{sub, subOrigin(lv, row, *sub), -1});
            showOverlay();
        }
    }

    // Beside the entry, on the right unless that leaves the window.
    CPoint subOrigin(const Level& parent, int row, const COptionMenu& sub) const {
        const CRect list = parent.menu->listRect(parent.origin);
        const CRect entry = parent.menu->rowRect(parent.origin, row);
        const CRect own = sub.listRect(CPoint(0, 0));
        int x = list.right - 1;
        // Lists share one column where they touch. For a parent from 100 to 200 and a sub-menu 80
        // wide in a frame 250 wide, 199 + 80 is too far, so x becomes 100 - 80 + 1 = 21.
        if (x + own.width() > frame.getWidth()) x = list.left - own.width() + 1;
        x = std::max(0, x);
        // Rows start below the list's padding, so taking it off puts the sub-menu's first row
        // level with the entry.
        int y = entry.top - COptionMenu::kListPadding;
        if (y + own.height() > frame.getHeight()) y = frame.getHeight() - own.height();
        y = std::max(0, y);
        return CPoint(x, y);
    }

    void showOverlay() {
        CRect area;
        for (const Level& lv : levels) area.unite(lv.menu->listRect(lv.origin));
        // The overlay gets its own copy, since levels changes as the pointer moves and the painter
        // must not depend on it.
        std::vector<Level> snapshot = levels;
        frame.setOverlay(
            [snapshot](CDrawContext* c) {
                for (const Level& lv : snapshot) paint(c, lv);
            },
            area);
    }

    static void paint(CDrawContext* c, const Level& lv) {
        const COptionMenu& m = *lv.menu;
        const CRect list = m.listRect(lv.origin);
        c->setFillColor(kListBack);
        c->fillRect(list);
        c->setFrameColor(kListText);
        c->drawRect(list);
        c->setFont(m.getFont());
        for (int i = 0; i < m.getNbEntries(); ++i) {
            const CRect r = m.rowRect(lv.origin, i);
            if (m.isSeparator(i)) {
                c->setFrameColor(kListSeparator);
                const int y = (r.top + r.bottom) / 2;
                // drawLine draws both end points, so r.right - 3 leaves two columns free, the same
                // as at the left.
                c->drawLine(CPoint(r.left + 2, y), CPoint(r.right - 3, y));
                continue;
            }
            const bool lit = i == lv.hover;
            if (lit) {
                c->setFillColor(kListHighlight);
                c->fillRect(r);
            }
            const CColor ink = lit ? kListHighlightText : kListText;
            c->setFontColor(ink);
            CRect textRect(r.left + kCheckSpace, r.top, r.right - kArrowSpace, r.bottom);
            c->drawString(m.getEntry(i), textRect, false, kLeftText);
            if (i == m.getCurrent()) {
                c->setFillColor(ink);
                const int y = (r.top + r.bottom) / 2;
                // A 3 x 3 square centred on the row's middle, inside the space the text leaves at
                // the left.
                c->fillRect(CRect(r.left + 2, y - 1, r.left + 5, y + 2));
            }
            if (m.getSubMenu(i)) {
                // A small solid triangle pointing right.
                c->setFrameColor(ink);
                const int x = r.right - 6, y = (r.top + r.bottom) / 2;
                // Three columns of 5, 3 and 1 pixels.
                for (int k = 0; k < 3; ++k) c->drawLine(CPoint(x + k, y - 2 + k), CPoint(x + k, y + 2 - k));
            }
        }
    }

    // The order matters: members are initialised as declared, and frame is taken from context.
    CDrawContext* context;
    CFrame& frame;
    std::vector<Level> levels;
};

COptionMenu::COptionMenu(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap, CBitmap* clicked,
                         int s)
    : CParamDisplay(rect, bitmap, s) {
    listener = l;
    tag = t;
    value = -1.f;
    // Paired with the forget in the destructor.
    if (clicked) clicked->remember();
    backgroundWhenClicked = clicked;
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (backgroundWhenClicked) backgroundWhenClicked->forget();
}

bool COptionMenu::addEntry(const char* text, int index) {
    if (text == nullptr || int(entries.size()) >= kMaxEntries) return false;
    // An index outside the list means append.
    if (index < 0 || index > int(entries.size())) index = int(entries.size());
    entries.insert(entries.begin() + index, Entry{cut(text), nullptr});
    // With entry 2 current, an insertion at 1 makes it 3. The first entry added to an empty menu
    // becomes current.
    if (current >= index) ++current; // the same entry stays current
    if (current < 0) current = 0;
    value = float(current);
    setDirty();
    return true;
}

bool COptionMenu::addEntry(COptionMenu* subMenu, const char* title) {
    if (subMenu == nullptr || subMenu == this || !addEntry(title, -1)) return false;
    // The reference is taken after addEntry has succeeded, so a full menu or a null title leaves
    // none behind. The entry was appended, so it is the last one.
    subMenu->remember();
    entries.back().subMenu = subMenu;
    return true;
}

int COptionMenu::getCurrent(bool countSeparator) const {
    if (countSeparator || current < 0) return current;
    // Counts the entries before the current one that are not separators: with A, a separator, B
    // and B current, the result is 1 and not 2.
    int n = 0;
    for (int i = 0; i < current; ++i)
        if (!isSeparator(i)) ++n;
    return n;
}

bool COptionMenu::setCurrent(int index, bool countSeparator) {
    if (!countSeparator) {
        // The reverse of getCurrent: in A, separator, B, index 1 finds entry 2. An index with no
        // match becomes -1 and is refused below. Redrawing and notifying are left to the caller.
        int found = -1;
        for (int i = 0, n = 0; i < int(entries.size()); ++i) {
            if (isSeparator(i)) continue;
            if (n++ == index) {
                found = i;
                break;
            }
        }
        index = found;
    }
    if (index < 0 || index >= int(entries.size()) || isSeparator(index)) return false;
    current = index;
    value = float(current);
    return true;
}

const char* COptionMenu::getEntry(int index) const {
    if (index < 0 || index >= int(entries.size())) return nullptr;
    // The pointer is into the entry's own string, so it must not be kept across changes to the
    // entries.
    return entries[std::size_t(index)].text.c_str();
}

bool COptionMenu::getEntry(int index, char* text, std::size_t capacity) const {
    const char* e = getEntry(index);
    if (e == nullptr || text == nullptr || capacity == 0) return false;
    // One byte is kept for the terminator, so a longer entry is shortened: capacity 4 takes 3
    // characters.
    const std::size_t n = std::min(std::strlen(e), capacity - 1);
    std::memcpy(text, e, n);
    text[n] = 0;
    return true;
}

bool COptionMenu::setEntry(int index, const char* text) {
    if (text == nullptr || index < 0 || index >= int(entries.size())) return false;
    entries[std::size_t(index)].text = cut(text);
    setDirty();
    return true;
}

bool COptionMenu::removeEntry(int index) {
    if (index < 0 || index >= int(entries.size())) return false;
    if (COptionMenu* sub = entries[std::size_t(index)].subMenu) sub->forget();
    entries.erase(entries.begin() + index);
    // Removing an entry above the current one keeps the same entry current: with 3 current,
    // removing 1 makes it 2.
    if (current >= index) --current;
    value = float(current);
    setDirty();
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (Entry& e : entries)
        if (e.subMenu) e.subMenu->forget();
    entries.clear();
    current = -1;
    value = -1.f;
    setDirty();
    return true;
}

// The first of equal entries wins. Stored texts are cut to kMaxTextLength, so a longer search text
// finds nothing.
int COptionMenu::getIndex(const char* text) const {
    if (text == nullptr) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].text == text) return int(i);
    return -1;
}

COptionMenu* COptionMenu::getSubMenu(int index) const {
    if (index < 0 || index >= int(entries.size())) return nullptr;
    return entries[std::size_t(index)].subMenu;
}

bool COptionMenu::isSeparator(int index) const {
    return index >= 0 && index < int(entries.size()) && entries[std::size_t(index)].text == "-";
}

void COptionMenu::setValue(float v) {
    // The fraction is dropped, so 2.9 means entry 2. An index outside the list or on a separator
    // leaves current and value unchanged.
    const int index = int(v);
    if (index >= 0 && index < int(entries.size()) && !isSeparator(index)) {
        current = index;
        value = float(current);
    }
}

void COptionMenu::draw(CDrawContext* context) {
    const char* text = getEntry(current);
    drawText(context, text ? text : "", poppedUp && backgroundWhenClicked ? backgroundWhenClicked : nullptr);
    CView::setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled || poppedUp || entries.empty() || context->getFrame() == nullptr) return;
    if (!(context->getMouseButtons() & (kLButton | kRButton))) return;
    // Events handled in the session's loop may drop other references to this menu; this one keeps
    // it alive until run returns.
    remember();
    PopupSession(*this, context).run(where);
    forget();
}

void COptionMenu::popUp(CDrawContext* context) {
    if (!mouseEnabled || poppedUp || entries.empty() || context == nullptr || context->getFrame() == nullptr)
        return;
    remember();
    CPoint nowhere(-1, -1);
    // No button is down yet, so run starts unheld: it waits for no release, and a new press makes
    // the choice.
    PopupSession(*this, context).run(nowhere, false);
    forget();
}

int COptionMenu::onKeyDown(KeyCode& key) {
    if (!poppedUp) return -1;
    if (key.virt == kKeyEscape) escapePressed = true;
    // Other keys are taken too while the menu is open. Escape merely sets the flag, and run leaves
    // its loop when it next tests it.
    return 1;
}

CRect COptionMenu::textArea() const {
    CRect area = size;
    area.right = std::max(area.left, area.right - arrowRoom);
    return area;
}

CRect COptionMenu::listRect(const CPoint& origin) const {
    int textWidth = 0;
    for (const Entry& e : entries)
        textWidth = std::max(textWidth, CDrawContext::getStringWidth(e.text.c_str(), font));
    // A list is at least as wide as the control. With a text 30 wide the entries need 30 + 8 + 8 +
    // 2 = 48, so a control 60 wide gives a list of 60. The 2 covers the border columns that
    // rowRect leaves out.
    const int w = std::max(size.width(), textWidth + kCheckSpace + kArrowSpace + 2);
    const int rowHeight = std::max(kRowHeight, CDrawContext::getFontHeight(font) + 4);
    const int h = int(entries.size()) * rowHeight + 2 * kListPadding;
    return CRect(origin.x, origin.y, origin.x + w, origin.y + h);
}

CRect COptionMenu::rowRect(const CPoint& origin, int index) const {
    const CRect list = listRect(origin);
    // Must match the row height in listRect, or the rows would not fill the list.
    const int rowHeight = std::max(kRowHeight, CDrawContext::getFontHeight(font) + 4);
    const int top = list.top + kListPadding + index * rowHeight;
    return CRect(list.left + 1, top, list.right - 1, top + rowHeight);
}

CPoint COptionMenu::popupOrigin(const CRect& frameSize) const {
    const CRect own = listRect(CPoint(0, 0));
    int x = size.left;
    if (x + own.width() > frameSize.right) x = frameSize.right - own.width();
    x = std::max(frameSize.left, x);
    int y = size.bottom;
    if (y + own.height() > frameSize.bottom) y = size.top - own.height(); // flip above the control
    // Used when neither side has room: in a frame 200 high, a list of 80 for a control from 60 to
    // 140 fails below (220) and above (-20), so it starts at 120 and covers part of the control.
    if (y < frameSize.top) y = std::max(frameSize.top, frameSize.bottom - own.height());
    return CPoint(x, y);
}

} // namespace tolvane
