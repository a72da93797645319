// The toolkit's keys: a key press as the platform layer or a host hands it to the frame. The numbers of
// the virtual keys and modifiers are the ones plug-in hosts use for their editor key calls, so a shell
// passes a host's key on unchanged.
#pragma once

#include <cstdint>

namespace tolvane {

struct KeyCode {
    std::int32_t character = 0; // the character of a character key, else 0
    unsigned char virt = 0;     // one of the virtual keys below; 0 for a character key
    unsigned char modifier = 0; // bits of the modifiers below
};

enum : unsigned char {
    kModifierShift = 1,
    kModifierAlternate = 2,
    kModifierCommand = 4,
    kModifierControl = 8,
};

// Virtual keys of KeyCode::virt; 0 means none (use the character).
enum : unsigned char {
    kKeyBack = 1,
    kKeyTab,
    kKeyClear,
    kKeyReturn,
    kKeyPause,
    kKeyEscape,
    kKeySpace,
    kKeyNext,
    kKeyEnd,
    kKeyHome,
    kKeyLeft,
    kKeyUp,
    kKeyRight,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
    kKeySelect,
    kKeyPrint,
    kKeyEnter,
    kKeySnapshot,
    kKeyInsert,
    kKeyDelete,
    kKeyHelp,
    kKeyNumpad0,
    kKeyNumpad1,
    kKeyNumpad2,
    kKeyNumpad3,
    kKeyNumpad4,
    kKeyNumpad5,
    kKeyNumpad6,
    kKeyNumpad7,
    kKeyNumpad8,
    kKeyNumpad9,
    kKeyMultiply,
    kKeyAdd,
    kKeySeparator,
    kKeySubtract,
    kKeyDecimal,
    kKeyDivide,
    kKeyF1,
    kKeyF2,
    kKeyF3,
    kKeyF4,
    kKeyF5,
    kKeyF6,
    kKeyF7,
    kKeyF8,
    kKeyF9,
    kKeyF10,
    kKeyF11,
    kKeyF12,
    kKeyNumLock,
    kKeyScroll,
    kKeyShift,
    kKeyControl,
    kKeyAlt,
    kKeyEquals,
};
static_assert(kKeyNumpad0 == 24 && kKeyNumpad9 == 33 && kKeyF1 == 40 && kKeyF12 == 51 && kKeyEquals == 57,
              "virtual key numbering");

} // namespace tolvane
