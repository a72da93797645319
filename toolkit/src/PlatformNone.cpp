// Systems without a window layer: every frame is headless.
#include "Platform.h"

namespace tolvane {

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void*, const CRect&) {
    return createHeadlessWindow(frame);
}

const unsigned char* platformBitmapResource(int, std::size_t& size) {
    size = 0;
    return nullptr;
}

} // namespace tolvane
