// A host-call script: a byte string read as a sequence of the calls a VST 2.x host can make (dispatcher
// requests with any opcode, index, value and option; parameter sets and gets; MIDI event blocks; audio
// blocks through both process entries; sample rate, block size, suspend and resume; editor requests;
// close and reload). The libFuzzer target, the seed writer and the regression tests all run scripts
// through runHostScript, so a minimised crash replays exactly as the fuzzer found it.
//
// Every read past the end of the bytes yields 0, so any byte string is a valid script. The layout of
// each operation is written out in ScriptBuilder, which produces scripts the reader decodes exactly.
#pragma once

#include "VstInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::fuzzhost {

using EntryProc = AEffect*(TOLVANE_VSTCALL*)(audioMasterCallback);

// Operation selectors (first byte of each operation, taken modulo kOpCount).
enum Op : std::uint8_t {
    kOpDispatch = 0,        // opcode, index, value, opt, then whatever the opcode's pointer needs
    kOpSetParameter = 1,    // index, float
    kOpGetParameter = 2,    // index
    kOpAudio = 3,           // mode, frames, channel fills
    kOpEvents = 4,          // event count, events
    kOpSetProgram = 5,      // bracket flag, value
    kOpProgramName = 6,     // length, fill byte, read-back index
    kOpRate = 7,            // which request, value, float
    kOpMains = 8,           // value, start/stop flags
    kOpEditor = 9,          // sub-operation count, sub-operations
    kOpClose = 10,          // effClose; the next operation loads a fresh instance
    kOpOpen = 11,           // effOpen
    kOpEventsAndAudio = 12, // an event block, then one audio block
    kOpInquiries = 13,      // names, labels, displays and values of every parameter and a few beyond
    kOpChunk = 14,          // kind flag, edit count, edits (offset, xor), size change: the effect's own
                            // chunk, edited, given back
    kOpCount = 15,
};

// Audio fill patterns of one channel (fill byte modulo kFillCount).
enum Fill : std::uint8_t {
    kFillZero = 0,
    kFillSine = 1,     // period byte, amplitude float
    kFillNoise = 2,    // seed byte, amplitude float
    kFillConstant = 3, // float
    kFillSparse = 4,   // density byte, special float, amplitude float: a sine with specials sprinkled in
    kFillDenormal = 5, // seed byte: noise at the level of the smallest floats
    kFillImpulses = 6, // period byte, amplitude float
    kFillRaw = 7,      // frames x 4 bytes of raw float bits
    kFillCount = 8,
};

// Audio mode bits.
enum : std::uint8_t {
    kAudioReplacing = 1,   // processReplacing, else process
    kAudioInPlace = 2,     // outputs are the input buffers
    kAudioSameInputs = 4,  // both input pointers name one buffer
    kAudioRightAsLeft = 8, // the right channel repeats the left fill (no fill bytes for it)
};

// What one run found. A failure is a broken promise of the plug-in toward its host: a text without its
// NUL inside the bound, a write into a record's reserved tail, a non-finite output after finite input
// (once the ring and the tracker have forgotten any non-finite sample),
// a parameter value outside 0..1, a changed record field, an automation report out of range.
struct ScriptResult {
    int operations = 0;
    int failures = 0;
    std::string firstFailure;
    long long framesProcessed = 0;
};

struct ScriptLimits {
    int maxOperations = 2000;
    long long maxTotalFrames = 1 << 15; // keeps one run short enough for millions of runs
    int maxFrames = 8192;
    int maxNameLength = 20000;
};

ScriptResult runHostScript(EntryProc entry, const std::uint8_t* data, std::size_t size,
                           const ScriptLimits& limits = {});

// Writes scripts in the reader's layout, one typed call per field.
class ScriptBuilder {
public:
    // The header byte: 0 (or any multiple of 16) first plays a caller that answers version 0.
    explicit ScriptBuilder(std::uint8_t header = 1) { out.push_back(header); }
    ScriptBuilder& op(Op o) { return u8(o); }
    ScriptBuilder& u8(std::uint8_t v);
    ScriptBuilder& u16(std::uint16_t v);
    ScriptBuilder& u32(std::uint32_t v);
    // Exact encodings of the typed fields.
    ScriptBuilder& index(std::int32_t v);
    ScriptBuilder& value(std::int64_t v);
    ScriptBuilder& real(float v);
    ScriptBuilder& frames(std::int32_t v);
    ScriptBuilder& delta(std::int32_t v);
    ScriptBuilder& opcode(std::int32_t v);

    // Whole operations.
    ScriptBuilder& dispatchPlain(std::int32_t opcode, std::int32_t index = 0, std::int64_t value = 0,
                                 float opt = 0.0f);
    ScriptBuilder& setParameter(std::int32_t index, float v);
    ScriptBuilder& getParameter(std::int32_t index);
    ScriptBuilder& setSampleRate(float rate);
    ScriptBuilder& setBlockSize(std::int64_t size);
    ScriptBuilder& mains(std::int64_t on);
    ScriptBuilder& audioSine(bool replacing, std::int32_t frames, std::uint8_t period, float amplitude);
    ScriptBuilder& audioConstant(bool replacing, std::int32_t frames, float v);
    ScriptBuilder& programName(std::uint16_t length, std::uint8_t fill, std::uint8_t readIndex);
    ScriptBuilder& setProgram(std::int64_t program);
    // The effect's bank (or program) chunk, given back with edits: (offset, xor) pairs, then a size change
    // (0 keeps it; below 128 cuts that many bytes; from 128 adds that many minus 128).
    struct ChunkEdit {
        std::uint16_t offset;
        std::uint8_t flip;
    };
    ScriptBuilder& chunk(bool program, const std::vector<ChunkEdit>& edits = {}, std::uint8_t resize = 0);
    // One MIDI event block: (delta, status, data1, data2) per event.
    struct Midi {
        std::int32_t delta;
        std::uint8_t status, data1, data2;
    };
    ScriptBuilder& events(const std::vector<Midi>& midi);

    const std::vector<std::uint8_t>& bytes() const { return out; }

private:
    std::vector<std::uint8_t> out;
};

} // namespace tolvane::fuzzhost
