/*
 * Calls an owner's function periodically through a Windows thread timer: start files the function
 * and owner under the id the system gives, the callback looks them up by it, and stop removes
 * both. Elsewhere start answers false and nothing ticks.
 */
#include "ThreadTimer.h"

#if defined(_WIN32)
#include <map>
#include <utility>
#include <windows.h>
#endif

namespace tolvane {

#if defined(_WIN32)
namespace {

// Thread timers carry no user pointer: the id finds the owner.
std::map<UINT_PTR, std::pair<ThreadTimer::Tick, void*>>& timers() {
    static std::map<UINT_PTR, std::pair<ThreadTimer::Tick, void*>> all;
    return all;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto at = timers().find(id);
    if (at != timers().end()) {
        at->second.first(at->second.second);
    }
}

} // namespace

bool ThreadTimer::start(unsigned milliseconds, Tick tick, void* owner) {
    // Without this a restart would lose the old id and leave that timer running.
    stop();
    id_ = SetTimer(nullptr, 0, milliseconds, onTimer);
    if (id_ != 0) {
        timers()[id_] = {tick, owner};
    }
    return id_ != 0;
}

void ThreadTimer::stop() {
    if (id_ != 0) {
        KillTimer(nullptr, id_);
        timers().erase(id_);
        id_ = 0;
    }
}

#else

bool ThreadTimer::start(unsigned, Tick, void*) {
    return false;
}

void ThreadTimer::stop() {}

#endif

} // namespace tolvane
