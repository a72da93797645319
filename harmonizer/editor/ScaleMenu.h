// The scale menu of a harmony voice: a pop-up of the 37 harmony rules grouped into sub-menus,
// whose face shows a caption chosen by the editor rather than the current entry.
#pragma once

#include "toolkit/COptionMenu.h"

namespace tolvane {

class ScaleMenu : public COptionMenu {
public:
    static constexpr std::size_t kCaptionSize = 64;

    ScaleMenu(const CRect& area, CControlListener* owner, int menuTag, CBitmap* face, CBitmap* faceClicked,
              int menuStyle = 0);
    ~ScaleMenu() override;

    // Any thread: the caption is a fixed buffer that always ends in NUL, so a draw racing a
    // refresh shows at worst a mix of two captions for one frame.
    void setCaption(const char* text);
    const char* getCaption() const { return caption; }

    void draw(CDrawContext* context) override;
    // While the pop-up is open a separator is the current entry, so no real entry is marked and
    // every choice, even of the scale already shown, reaches the listener.
    void mouse(CDrawContext* context, CPoint& where) override;

private:
    char caption[kCaptionSize] = {};
};

} // namespace tolvane
