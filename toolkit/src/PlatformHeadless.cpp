#include "PlatformHeadless.h"

#include "toolkit/CView.h"

namespace tolvane {

bool HeadlessWindow::pump(bool modal) {
    // Outside modal loops there is nothing to deliver: scripts only feed modal loops.
    if (!modal) return true;
    if (queue.empty()) {
        state.buttons = 0;
        return false;
    }
    constexpr long kAnyButton = kLButton | kMButton | kRButton;
    const bool wasDown = (state.buttons & kAnyButton) != 0;
    state = queue.front();
    queue.pop_front();
    // A button going down is a press event as well, as a window system delivers it.
    if (!wasDown && (state.buttons & kAnyButton)) frame.onMouseDown(state.where, state.buttons);
    return true;
}

std::unique_ptr<PlatformWindow> createHeadlessWindow(CFrame& frame) {
    return std::make_unique<HeadlessWindow>(frame);
}

} // namespace tolvane
