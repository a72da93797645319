// The editor's idle where a host lends no timer: on Windows a thread timer of ours, dispatched by the
// host's message loop on the thread that started it. Elsewhere there is none: start answers false.
#pragma once

#include <cstdint>

namespace tolvane {

class IdleTimer {
public:
    using Tick = void (*)(void* owner);
    IdleTimer() = default;
    ~IdleTimer() { stop(); }
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    // Every ShellCore::kEditorIdleMilliseconds, tick(owner) until stop; false when no timer could be made.
    bool start(Tick tick, void* owner);
    void stop();
    bool running() const { return id_ != 0; }

private:
    friend struct IdleTimerTick;
    std::uintptr_t id_ = 0;
    Tick tick_ = nullptr;
    void* owner_ = nullptr;
};

} // namespace tolvane
