// Walks the MIDI events of the host's event block for the next audio block. The block is only referred to:
// the host keeps it valid until that audio block has been processed.
#pragma once

#include "VstInterface.h"

namespace tolvane {

class EventCursor {
public:
    // None (null) empties the cursor.
    void reset(const VstEvents* block);
    // Advances to the next MIDI event; false once the block is used up.
    bool next();
    // The event at the cursor, or null before the first and after the last.
    const VstEvent* current() const;

private:
    const VstEvents* block = nullptr;
    VstInt32 count = 0;
    VstInt32 index = 0;
};

} // namespace tolvane
