// Pop-up menu control. Its face shows the current entry's text; a click opens the entry list
// below the control (above it where the list would leave the window), drawn by the toolkit inside
// the frame. Entries "-" are separators. Sub-menus open beside their entry; a choice sets the
// value and current entry of the menu that holds the entry and tells that menu's listener.
// A click outside the lists or Escape closes them with no change.
#pragma once

#include "toolkit/Controls.h"

#include <string>
#include <vector>

namespace tolvane {

class COptionMenu : public CParamDisplay {
public:
    static constexpr int kMaxEntries = 1024;

    COptionMenu(const CRect& size, CControlListener* listener, int tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, int style = 0);
    ~COptionMenu() override;

    // Inserts `text` (cut to kMaxTextLength characters) at `index`, or appends for -1 or an index
    // past the end; makes entry 0 current when no entry was. False when full or text is null.
    bool addEntry(const char* text, int index = -1);
    // Appends an entry titled `title` that opens `subMenu`; the menu takes its own reference.
    bool addEntry(COptionMenu* subMenu, const char* title);

    // Index of the current entry, -1 for none. With countSeparator false, separators before it
    // are not counted.
    int getCurrent(bool countSeparator = true) const;
    // Makes entry `index` current (and the value). Refuses an index out of range and an entry that
    // is exactly "-".
    bool setCurrent(int index, bool countSeparator = true);
    // Text of entry `index`, or null.
    const char* getEntry(int index) const;
    bool getEntry(int index, char* text, std::size_t capacity) const;
    bool setEntry(int index, const char* text);
    // Removes entry `index`; a current index at or after it moves down by one.
    bool removeEntry(int index);
    // No entries and no current one afterwards.
    bool removeAllEntry();
    int getNbEntries() const { return int(entries.size()); }
    int getIndex(const char* text) const;
    COptionMenu* getSubMenu(int index) const;
    bool isSeparator(int index) const;

    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    int onKeyDown(KeyCode& key) override;
    // Opens the list with no button held (a key asked for it): a click chooses or closes it, as does
    // Escape.
    void popUp(CDrawContext* context);

    CBitmap* getBackgroundWhenClicked() const { return backgroundWhenClicked; }

    // Pixels at the right end of the face that its pop-up arrow takes (none by default): the caption
    // is fitted into the rest. kFaceArrowRoom suits the editor's menu faces.
    static constexpr int kFaceArrowRoom = 10;
    void setArrowRoom(int pixels) {
        arrowRoom = pixels > 0 ? pixels : 0;
        setDirty();
    }
    int getArrowRoom() const { return arrowRoom; }
    CRect textArea() const override;
    bool isPoppedUp() const { return poppedUp; }

    // Geometry of the open list of this menu when its top-left corner is at `origin`; entry i
    // fills row i. Exposed so that tests can aim at entries.
    static constexpr int kRowHeight = 11;
    static constexpr int kListPadding = 2;
    CRect listRect(const CPoint& origin) const;
    CRect rowRect(const CPoint& origin, int index) const;
    // Where the list of this menu opens when the control is clicked inside a frame of `frameSize`.
    CPoint popupOrigin(const CRect& frameSize) const;

private:
    struct Entry {
        std::string text;
        COptionMenu* subMenu = nullptr;
    };
    friend class PopupSession;

    std::vector<Entry> entries;
    CBitmap* backgroundWhenClicked = nullptr;
    int current = -1;
    int arrowRoom = 0;
    bool poppedUp = false;
    bool escapePressed = false;
};

} // namespace tolvane
