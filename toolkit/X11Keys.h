// An X11 key press as the toolkit's KeyCode, for code of a shell that reads key events on an X
// connection of its own (a host may send keys to the window the shell gave it, not to the editor's).
// Takes what XLookupString gave: the keysym, the text and its length, and the event's state.
#pragma once

#include "toolkit/Keys.h"

namespace tolvane {

// False for a key the editor has no use for (a lone modifier, a dead key).
bool keyCodeOfX11(unsigned long keysym, const char* text, int length, unsigned int state, KeyCode& key);

} // namespace tolvane
