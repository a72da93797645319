// Input for headless frames (made with a null system window), for tests and tools. Mouse input
// is a script: mouseDown delivers a press; every repaint step of a modal drag (doIdleStuff)
// then takes the next queued pointer state. When the queue is empty the buttons count as released
// and modal loops end, so no script can hang a test.
#pragma once

#include "toolkit/CView.h"

#include <functional>

namespace tolvane::headless {

// Pointer state that the next repaint step of a modal loop takes.
void queueMouse(CFrame& frame, const CPoint& where, long buttons);
void clearQueue(CFrame& frame);
int queuedStates(const CFrame& frame);
// Sets the live state to (where, buttons) and delivers the press to the frame.
void mouseDown(CFrame& frame, const CPoint& where, long buttons = kLButton);
// Press and release at `where`; `modifiers` adds kShift, kControl or kAlt. States of the gesture
// that no modal loop took are dropped afterwards.
void click(CFrame& frame, const CPoint& where, long modifiers = 0);
// Press at `from`, move to `to` in `steps` equal steps with the button held, release there.
void drag(CFrame& frame, const CPoint& from, const CPoint& to, long modifiers = 0, int steps = 4);
// The live pointer state outside any press (what getMouseButtons answers).
void setMouseState(CFrame& frame, const CPoint& where, long buttons);
// A key as the host would pass it: the character (0 for none), the virtual key code and the
// modifier bits. Answers what the frame answered (1 used, -1 not).
int key(CFrame& frame, int character, int virt = 0, int modifiers = 0);
// Called at each repaint step of a modal loop, after the frame has redrawn; tests look at the
// pixels of an open pop-up menu here.
void setIdleHook(CFrame& frame, std::function<void()> hook);

} // namespace tolvane::headless
