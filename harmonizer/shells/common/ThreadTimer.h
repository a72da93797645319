// Windows: a timer of the calling thread, delivered by that thread's message loop (the host's), for an
// editor whose host gives it no timer of its own. Elsewhere it never starts.
#pragma once

#include <cstdint>

namespace tolvane {

class ThreadTimer {
public:
    using Tick = void (*)(void* owner);
    ThreadTimer() = default;
    ~ThreadTimer() { stop(); }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    // Calls tick(owner) every `milliseconds` from the message loop until stop(); false when it cannot.
    bool start(unsigned milliseconds, Tick tick, void* owner);
    void stop();
    bool running() const { return id_ != 0; }

private:
    std::uintptr_t id_ = 0;
};

} // namespace tolvane
