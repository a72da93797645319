/*
 * Drives a frame from a script, with no real pointer or keyboard. Pointer input has two parts in
 * the headless window: the current state, and a queue of later states for controls that follow the
 * mouse during a press. Clicks and drags fill the queue first and then send the press. On a frame
 * with another kind of platform window, the queue and state calls do nothing.
 */
#include "toolkit/Headless.h"

#include "PlatformHeadless.h"
#include "toolkit/Keys.h"

#include "toolkit/AEffGUIEditor.h"

#include <algorithm>
#include <vector>

namespace tolvane::headless {

namespace {

HeadlessWindow* window(const CFrame& frame) {
    return dynamic_cast<HeadlessWindow*>(frame.getPlatform());
}

// Runs one gesture: its states go before anything queued earlier, and those a control did not
// take (a button acts on the press alone) are dropped afterwards, so the next gesture starts clean.
void gesture(CFrame& frame, const std::vector<HeadlessWindow::State>& states, const CPoint& where,
             long buttons) {
    HeadlessWindow* w = window(frame);
    if (w == nullptr) return;
    const long before = long(w->queue.size());
    w->queue.insert(w->queue.begin(), states.begin(), states.end());
    mouseDown(frame, where, buttons);
    // What is left of this gesture stands at the front. With 3 states queued before, 11 added and
    // 4 taken, 10 remain, so min(11, 10 - 3) = 7 are erased and the earlier 3 stay.
    const long left = std::min(long(states.size()), long(w->queue.size()) - before);
    if (left > 0) w->queue.erase(w->queue.begin(), w->queue.begin() + left);
}

} // namespace

void queueMouse(CFrame& frame, const CPoint& where, long buttons) {
    if (HeadlessWindow* w = window(frame)) w->queue.push_back({where, buttons});
}

void clearQueue(CFrame& frame) {
    if (HeadlessWindow* w = window(frame)) w->queue.clear();
}

int queuedStates(const CFrame& frame) {
    const HeadlessWindow* w = window(frame);
    return w ? int(w->queue.size()) : 0;
}

void setMouseState(CFrame& frame, const CPoint& where, long buttons) {
    if (HeadlessWindow* w = window(frame)) w->state = {where, buttons};
}

void mouseDown(CFrame& frame, const CPoint& where, long buttons) {
    // Set before the event goes out, so that a control polling during onMouseDown already sees the
    // button down.
    setMouseState(frame, where, buttons);
    frame.onMouseDown(where, buttons);
    // After the gesture the pointer rests where the script left it, buttons up.
    if (HeadlessWindow* w = window(frame)) w->state.buttons = 0;
}

void click(CFrame& frame, const CPoint& where, long modifiers) {
    // The one queued state has no button set: it is the release that ends the press.
    gesture(frame, {{where, modifiers}}, where, kLButton | modifiers);
}

void drag(CFrame& frame, const CPoint& from, const CPoint& to, long modifiers, int steps) {
    if (steps < 1) steps = 1;
    std::vector<HeadlessWindow::State> states;
    // Multiplying before dividing makes the last step land exactly on the end point: 0 to 10 in 4
    // steps gives 2, 5, 7, 10. The release follows there as a state of its own.
    for (int i = 1; i <= steps; ++i)
        states.push_back({CPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps),
                          kLButton | modifiers});
    states.push_back({to, modifiers});
    gesture(frame, states, from, kLButton | modifiers);
}

int key(CFrame& frame, int character, int virt, int modifiers) {
    KeyCode code{};
    code.character = character;
    code.virt = static_cast<unsigned char>(virt);
    code.modifier = static_cast<unsigned char>(modifiers);
    // With an editor the key takes the editor's path, and its result is returned in place of the
    // frame's.
    if (AEffGUIEditor* editor = frame.getEditor()) return editor->onKeyDown(code);
    return frame.onKeyDown(code);
}

void setIdleHook(CFrame& frame, std::function<void()> hook) {
    frame.setIdleHook(std::move(hook));
}

} // namespace tolvane::headless
