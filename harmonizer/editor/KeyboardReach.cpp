// Keyboard reach: Tab and Shift+Tab move a focus through the shown page's controls in reading order,
// arrows step the focused knob or list (Shift: ten steps), Space or Enter toggles a switch, presses a
// button or opens a menu. The focus ring exists only once the keyboard moved the focus: until then the
// window is drawn as it always was.
#include "HarmonizerEditor.h"

#include "CorinParams.h"
#include "EditorTables.h"
#include "HarmonyData.h"
#include "ScaleMenu.h"

#include <algorithm>

namespace tolvane {

// A one-pixel outline just outside the focused control, drawn over every view; no mouse reaches it.
namespace {

// Its rectangle is set by surround() and follows the focused control, so it starts out empty.
class FocusRing final : public CView {
public:
    FocusRing() : CView(CRect(0, 0, 0, 0)) { setMouseEnabled(false); }
    void draw(CDrawContext* context) override {
        context->setFrameColor(kCyanCColor);
        context->drawRect(size);
        setDirty(false);
    }
    // Two pixels are added on each side: a control at 10, 10, 50, 30 gets a ring view of 8, 8, 52,
    // 32.
    void surround(const CRect& control) {
        setViewSize(CRect(control.left - 2, control.top - 2, control.right + 2, control.bottom + 2));
    }
};

// Only the kinds of control that stepKeyFocus() or pressKeyFocus() can work count. The title menu
// is left out although it is a menu, and so is a control whose mouse input is off.
bool reachable(const CControl* c, const COptionMenu* titleMenu) {
    if (c == nullptr || !c->getMouseEnabled() || c == titleMenu) return false;
    return dynamic_cast<const CAnimKnob*>(c) || dynamic_cast<const COnOffButton*>(c) ||
           dynamic_cast<const CKickButton*>(c) || dynamic_cast<const COptionMenu*>(c);
}

} // namespace

CView* HarmonizerEditor::focusRingView() const {
    return focusRing;
}

// The page button is added on either page. Example of a line: if the topmost control spans 10 to
// 40, one spanning 20 to 50 has its middle at 35 and joins it, while one spanning 30 to 60 has its
// middle at 45 and waits for the next line.
std::vector<CControl*> HarmonizerEditor::focusOrder() const {
    std::vector<CControl*> left;
    for (CControl* c : shownPage == 0 ? mainPage : userScalePage)
        if (reachable(c, titleScaleMenu)) left.push_back(c);
    if (pageButton) left.push_back(pageButton);
    // Lines of reading: the topmost control left and every one whose middle lies above its bottom,
    // then left to right.
    std::stable_sort(left.begin(), left.end(), [](const CControl* a, const CControl* b) {
        return a->getViewSize().top < b->getViewSize().top;
    });
    std::vector<CControl*> order;
    while (!left.empty()) {
        const int bottom = left.front()->getViewSize().bottom;
        // The partition is stable, so the controls left over stay sorted by top and the front one
        // again starts the next line. A control of positive height passes its own test, so each
        // round takes at least one and the loop ends.
        auto line = std::stable_partition(left.begin(), left.end(), [bottom](const CControl* c) {
            const CRect& r = c->getViewSize();
            return (r.top + r.bottom) / 2 < bottom;
        });
        std::vector<CControl*> row(left.begin(), line);
        std::stable_sort(row.begin(), row.end(), [](const CControl* a, const CControl* b) {
            return a->getViewSize().left < b->getViewSize().left;
        });
        order.insert(order.end(), row.begin(), row.end());
        left.erase(left.begin(), line);
    }
    return order;
}

void HarmonizerEditor::showKeyFocus() {
    if (!frame) return;
    if (keyFocus == nullptr) {
        if (focusRing && frame->isChild(focusRing)) frame->removeView(focusRing);
        frame->setDirty();
        return;
    }
    if (!focusRing) focusRing = new FocusRing;
    // Over every view, the page's and the page button.
    if (frame->isChild(focusRing)) frame->removeView(focusRing);
    static_cast<FocusRing*>(focusRing)->surround(keyFocus->getViewSize());
    frame->addView(focusRing);
    frame->setDirty();
}

// The old focus is looked up by address alone and dropped if the shown page no longer has it,
// before showKeyFocus() reads its rectangle.
void HarmonizerEditor::keepKeyFocus() {
    if (keyFocus == nullptr) return;
    const std::vector<CControl*> order = focusOrder();
    if (std::find(order.begin(), order.end(), keyFocus) == order.end()) keyFocus = nullptr;
    showKeyFocus();
}

bool HarmonizerEditor::moveKeyFocus(bool back) {
    const std::vector<CControl*> order = focusOrder();
    if (order.empty()) return false;
    // A focus that is null or not on this page is not found, and the move then starts at the first
    // control, or at the last when going back.
    const auto at = std::find(order.begin(), order.end(), keyFocus);
    const int n = int(order.size());
    int next = 0;
    if (at == order.end())
        next = back ? n - 1 : 0;
    else
        next = (int(at - order.begin()) + (back ? n - 1 : 1)) % n;
    keyFocus = order[std::size_t(next)];
    showKeyFocus();
    return true;
}

// The second page's scale menus have tags of their own, which map to the scale parameter of voices
// 1 to 4 (offset 2 is voice 3). Any other menu's tag is itself the parameter.
int HarmonizerEditor::shownScaleOf(const COptionMenu* menu) const {
    const int tag = menu->getTag();
    const int row = tag >= kTagPage2ScaleMenu && tag < kTagPage2ScaleMenu + 4
                        ? voiceParam(tag - kTagPage2ScaleMenu + 1, kVoiceScale)
                        : tag;
    return integerOf(row);
}

// True means the key was used, even when the control is already at its end and nothing changes.
// Switches and buttons have no steps and give false.
bool HarmonizerEditor::stepKeyFocus(int steps) {
    CControl* c = keyFocus;
    if (c == nullptr || frame == nullptr) return false;
    const int tag = c->getTag();
    if (auto* knob = dynamic_cast<CAnimKnob*>(c)) {
        // One step is a hundredth of the knob's travel, except for integer and list rows, where it
        // is one unit: a row from -12 to 12 has a range of 24 and moves by 1/24. The minimum of 1
        // prevents a division by zero.
        int range = 100;
        if (tag >= 0 && tag < kNumCorinParams) {
            const ParamInfo& row = corinParamTable[tag];
            if (row.kind == ParamKind::integer || row.kind == ParamKind::list)
                range = std::max(1, static_cast<int>(row.max - row.min));
        }
        const float value =
            std::clamp(knob->getValue() + static_cast<float>(steps) / static_cast<float>(range),
                       knob->getMin(), knob->getMax());
        // Leaving here at the end of the travel keeps an empty edit from reaching the host.
        if (value == knob->getValue()) return true;
        const bool hostRow = tag >= 0 && tag < kNumCorinParams;
        // Each key press is one complete edit around the change. Tags outside the parameter table
        // are not host parameters and get no edit.
        if (hostRow) harmonizer->beginEdit(tag);
        knob->setValue(value);
        knob->setDirty();
        valueChanged(nullptr, knob);
        if (hostRow) harmonizer->endEdit(tag);
        return true;
    }
    auto* menu = dynamic_cast<COptionMenu*>(c);
    if (menu == nullptr) return false;
    // This test must come before the plain walk below, since a ScaleMenu is also a COptionMenu.
    if (dynamic_cast<ScaleMenu*>(menu)) {
        // Scales in the table's order, wherever their entries sit among the sub-menus.
        const int target = std::clamp(shownScaleOf(menu) + steps, 0, kNumScales - 1);
        for (const auto& [entry, scaleIndex] : scaleEntries) {
            const COptionMenu* holder = entry.first;
            // An entry belongs to this menu if it sits in the menu itself or in one of its direct
            // sub-menus. The choice is then reported from the menu that holds it, as the entry
            // number counts within that one.
            bool ours = holder == menu;
            for (int i = 0; !ours && i < menu->getNbEntries(); ++i) ours = menu->getSubMenu(i) == holder;
            if (ours && scaleIndex == target) {
                auto* chosen = const_cast<COptionMenu*>(holder);
                chosen->setCurrent(entry.second);
                valueChanged(nullptr, chosen);
                return true;
            }
        }
        return true;
    }
    int index = menu->getCurrent();
    const int last = menu->getNbEntries() - 1;
    // Only entries that can be chosen count as moved. From the first of "A, separator, B", one
    // step passes the separator uncounted and lands on B.
    for (int moved = 0, want = steps < 0 ? -steps : steps; moved < want;) {
        const int next = index + (steps < 0 ? -1 : 1);
        if (next < 0 || next > last) break;
        index = next;
        if (!menu->isSeparator(index) && menu->getSubMenu(index) == nullptr) ++moved;
    }
    // The walk may have run out on a separator or sub-menu, so it turns back to the nearest real
    // entry. In "A, B, separator", a step up from B ends on B again and nothing is sent.
    while (index >= 0 && index <= last && (menu->isSeparator(index) || menu->getSubMenu(index) != nullptr))
        index += steps < 0 ? 1 : -1;
    if (index < 0 || index > last || index == menu->getCurrent()) return true;
    menu->setCurrent(index);
    menu->setDirty();
    valueChanged(nullptr, menu);
    return true;
}

bool HarmonizerEditor::pressKeyFocus() {
    CControl* c = keyFocus;
    if (c == nullptr || frame == nullptr) return false;
    // The extra reference keeps the control alive until forget(), even if the listener's response
    // to the change lets go of it.
    c->remember();
    if (auto* menu = dynamic_cast<COptionMenu*>(c)) {
        CDrawContext context = frame->drawContext();
        menu->popUp(&context);
    } else if (dynamic_cast<COnOffButton*>(c)) {
        c->setValue(c->getValue() >= 0.5f ? 0.0f : 1.0f);
        c->setDirty();
        valueChanged(nullptr, c);
    } else if (dynamic_cast<CKickButton*>(c)) {
        // A button gets a full click, pressed and then released, and the listener hears both.
        for (const float value : {1.0f, 0.0f}) {
            c->setValue(value);
            c->setDirty();
            valueChanged(nullptr, c);
        }
    }
    c->forget();
    return true;
}

// False leaves the key unused. Arrows, Space and Enter do so until Tab has set a focus.
bool HarmonizerEditor::keyboardReach(const KeyCode& key) {
    const bool shift = (key.modifier & kModifierShift) != 0;
    switch (key.virt) {
    case kKeyTab:
        return moveKeyFocus(shift);
    case kKeyLeft:
    case kKeyDown:
        return keyFocus != nullptr && stepKeyFocus(shift ? -10 : -1);
    case kKeyRight:
    case kKeyUp:
        return keyFocus != nullptr && stepKeyFocus(shift ? 10 : 1);
    case kKeySpace:
    case kKeyReturn:
    case kKeyEnter:
        return keyFocus != nullptr && pressKeyFocus();
    default:
        // Space can also arrive as a plain character without a virtual key code.
        return key.virt == 0 && key.character == ' ' && keyFocus != nullptr && pressKeyFocus();
    }
}

} // namespace tolvane
