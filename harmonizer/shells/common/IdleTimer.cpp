#include "IdleTimer.h"

#include "ShellCore.h"

#if defined(_WIN32)
#include <map>
#include <windows.h>
#endif

namespace tolvane {

#if defined(_WIN32)
namespace {

// Thread timers carry no user pointer: the id finds the timer.
std::map<UINT_PTR, IdleTimer*>& timers() {
    static std::map<UINT_PTR, IdleTimer*> timers;
    return timers;
}

} // namespace

// The callback's way in: a friend would need windows.h in the header.
struct IdleTimerTick {
    static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        auto at = timers().find(id);
        if (at != timers().end()) {
            at->second->tick_(at->second->owner_);
        }
    }
};

bool IdleTimer::start(Tick tick, void* owner) {
    stop();
    tick_ = tick;
    owner_ = owner;
    id_ = SetTimer(nullptr, 0, ShellCore::kEditorIdleMilliseconds, IdleTimerTick::fire);
    if (id_ != 0) {
        timers()[id_] = this;
    }
    return id_ != 0;
}

void IdleTimer::stop() {
    if (id_ != 0) {
        KillTimer(nullptr, id_);
        timers().erase(id_);
        id_ = 0;
    }
}
#else
bool IdleTimer::start(Tick, void*) {
    return false;
}

void IdleTimer::stop() {}
#endif

} // namespace tolvane
