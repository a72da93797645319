#include "PlatformHeadless.h"

namespace tolvane {

bool HeadlessWindow::pump(bool modal) {
    // Outside modal loops there is nothing to deliver: scripts only feed modal loops.
    if (!modal) return true;
    if (queue.empty()) {
        state.buttons = 0;
        return false;
    }
    state = queue.front();
    queue.pop_front();
    return true;
}

std::unique_ptr<PlatformWindow> createHeadlessWindow(CFrame&) {
    return std::make_unique<HeadlessWindow>();
}

} // namespace tolvane
