// An LV2 host-call script: a byte string read as the calls an LV2 host can make on the plug-in (port
// connections, including none and unknown ports; control values of any bits; runs of any frame count
// with audio fills; atom sequences of MIDI, UI commands, nested atoms and junk events at any times, in any
// order, before the block and past it; any size field of the sequence made to lie (the sequence's own
// within the host's buffer, an event's, a property's, a vector's, a string's); state saved, and restored
// from any bytes; activate, deactivate, a fresh instance), and the UI's reading of snapshots, the
// plug-in's own and malformed ones, each in a heap block of exactly its size. Every read past the end
// yields 0, so any byte string is a valid script. Failures are broken promises toward the host:
// non-finite output after only finite input, an atom output written past its room or malformed, a state
// it saved and then refused; reads past a buffer show under the sanitizers.
#pragma once

#include <lv2/core/lv2.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane::fuzzlv2 {

using DescriptorProc = const LV2_Descriptor* (*)(uint32_t);

enum Op : std::uint8_t {
    kOpConnect = 0,  // port byte, flag byte: 0 none, else its buffer
    kOpControl = 1,  // port byte, float bits
    kOpEvent = 2,    // kind byte, frame u16, then the kind's fields
    kOpRun = 3,      // frames u16, fill byte: 0 silence, 1 noise (seed byte), 2 constant (float), 3 extremes
    kOpSave = 4,     // save, then restore what was saved
    kOpRestore = 5,  // type flag byte, size u16, bytes
    kOpActivate = 6, // flag byte: activate or deactivate
    kOpRenew = 7,    // cleanup, then a fresh instance at a rate chosen by the next byte
    kOpCorrupt = 8,  // field byte, kind byte (, value): one size of the pending sequence made to lie
    kOpUiEvent = 9,  // a snapshot to the UI's reader: field byte, kind byte (, value) as kOpCorrupt
    kOpCount = 10,
};

// The committed seeds (fuzz/lv2-corpus): one script for each way a host's atoms can go wrong.
struct Lv2Seed {
    const char* name;
    std::basic_string<std::uint8_t> bytes;
};
const Lv2Seed* lv2Seeds(std::size_t& count);

struct ScriptResult {
    int operations = 0;
    int failures = 0;
    std::string firstFailure;
};

ScriptResult runLv2Script(DescriptorProc entry, const std::uint8_t* data, std::size_t size);

} // namespace tolvane::fuzzlv2
