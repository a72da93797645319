/*
 * Stands in for a real window: each pump of a modal loop takes one scripted pointer state from a
 * queue, and drawing is only counted.
 */
#pragma once

#include "Platform.h"

#include <deque>

namespace tolvane {

class HeadlessWindow : public PlatformWindow {
public:
    struct State {
        CPoint where;
        long buttons = 0;
    };

    explicit HeadlessWindow(CFrame& owner) : frame(owner) {}

    bool isHeadless() const override { return true; }
    void present(const std::uint32_t*, int, int, const CRect&) override { ++presents; }
    bool pump(bool modal) override;
    long mouseButtons() const override { return state.buttons; }
    CPoint mouseLocation() const override { return state.where; }

    State state;
    // Fill it before the modal loop starts; once empty, pump clears the buttons and answers false.
    std::deque<State> queue;
    long presents = 0;

private:
    CFrame& frame;
};

} // namespace tolvane
