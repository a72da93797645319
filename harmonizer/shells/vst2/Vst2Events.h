// The MIDI events of a host's VST 2.x event lists, read into the core's form (MidiEvents.h): copied out, so
// that nothing points into a host's block once processEvents has returned.
#pragma once

#include "MidiEvents.h"
#include "VstInterface.h"

namespace tolvane {

// The MIDI events of the block (other types are passed over), up to capacity; answers how many.
int copyMidiEvents(const VstEvents* block, MidiEvent* out, int capacity);

} // namespace tolvane
