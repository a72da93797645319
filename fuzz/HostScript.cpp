/*
 * Turns a byte string into calls on a VST 2 plug-in and counts the promises the plug-in breaks.
 * Reader decodes bytes into arguments, and Host::step picks an operation, loads an instance when
 * one is needed, makes the calls and checks the answers. While the plug-in runs it can call
 * hostCallback, which finds the current Host through activeHost, so runHostScript sets that
 * pointer before the first call and keeps it until the Host has closed its instance. ScriptBuilder
 * writes the same encoding by hand, so a change to what Reader or a step reads must be matched
 * there.
 */
#include "HostScript.h"

#include "AudioEffect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace tolvane::fuzzhost {

namespace {

// 95 and 96 straddle the end of the host parameters, which automated() takes as 0 to 95. Reader
// picks an entry by a byte modulo the table length, so adding or moving entries changes what
// existing scripts mean.
constexpr std::int32_t kIndexEdges[] = {0,   1,   95,  96,  97,  148, 149,     150,    151,
                                        152, 158, 163, 164, 255, -1,  INT_MIN, INT_MAX};
constexpr std::int64_t kValueEdges[] = {
    0, 1, 2, 3, 4, 5, -1, 24, 4096, INT32_MAX, INT32_MIN, std::int64_t{INT32_MAX} + 1, INT64_MAX, INT64_MIN};
constexpr float kFloatEdges[] = {0.0f, 1.0f,    -0.0f,     0.5f,  44100.0f,  48000.0f,     96000.0f, 1e-30f,
                                 1e9f, 8000.0f, 192000.0f, -1.0f, 384000.0f, 1.0f - 1e-7f, 1e-7f,    0.25f};
// ScriptBuilder::frames falls back to entry 10, the -1, by its position, so new entries belong at
// the end.
constexpr std::int32_t kFrameEdges[] = {0, 1, 2, 63, 64, 511, 512, 4096, 4097, 8192, -1, -512, INT_MIN};
constexpr std::int32_t kDeltaEdges[] = {0, -1, INT_MIN, INT_MAX, 511, 512, 8191, 8192, -512};
// 23, 24 and 25 surround the 24-byte program name buffer, where a name keeps at most 23 characters
// and its NUL.
constexpr std::int32_t kNameLengthEdges[] = {0, 23, 24, 25, 10000};
// ScriptBuilder::dispatchPlain picks entry 9, "2in2out", by position. dispatchAny uses the table
// when its byte is below the table length and otherwise builds a text from script bytes.
const char* const kCanDoTexts[] = {"sendVstEvents",
                                   "sendVstMidiEvent",
                                   "receiveVstEvents",
                                   "receiveVstMidiEvent",
                                   "plugAsChannelInsert",
                                   "plugAsSend",
                                   "1in1out",
                                   "1in2out",
                                   "2in1out",
                                   "2in2out",
                                   "offline",
                                   "bypass",
                                   "receiveVstTimeInfo",
                                   "openCloseAnyThread",
                                   "hasCockosExtensions",
                                   ""};

// Taking the array by reference makes a plain pointer fail to compile instead of giving a wrong
// length.
template <typename T, std::size_t N> constexpr std::size_t count(const T (&)[N]) {
    return N;
}

// Accumulating in place adds the effect onto the input itself: there an input near the largest float may
// overflow by the host's own arithmetic, so it counts like a non-finite sample.
constexpr float kHugeInput = 1e37f;

// Decodes script bytes into call arguments. Most argument methods read a tag byte first, which
// chooses between ordinary values, an edge table and raw bits. The bytes are borrowed, so the
// caller must keep them alive for the whole run.
class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool done() const { return pos >= size; }
    // Past the end this answers 0 and leaves pos alone, so an operation that runs out of bytes
    // still finishes, on zeros.
    std::uint8_t u8() { return pos < size ? data[pos++] : 0; }
    std::uint16_t u16() {
        // The low byte is read in a statement of its own because the two reads must happen in
        // order, which a single expression would not guarantee. Bytes 0x34, 0x12 give 0x1234.
        std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    // Of eight tags, three give 0 to 99, one gives 100 to 355, one gives -1 to -256, one picks an
    // edge and two take any 32-bit number. Bytes 4, 9 decode to -10.
    std::int32_t index() {
        switch (u8() % 8) {
        case 0:
        case 1:
        case 2:
            return u8() % 100;
        case 3:
            return 100 + u8(); // reaches the editor-only indices 149..163
        case 4:
            return -1 - u8();
        case 5:
            return kIndexEdges[u8() % count(kIndexEdges)];
        default:
            return static_cast<std::int32_t>(u32());
        }
    }
    // Tag 2 reads 32 bits and sign-extends them, so four 0xff bytes give -1. Tag 3 reads two
    // 32-bit halves, low half first, and reaches the values tag 2 cannot.
    std::int64_t value() {
        switch (u8() % 4) {
        case 0:
            return u8();
        case 1:
            return kValueEdges[u8() % count(kValueEdges)];
        case 2:
            return static_cast<std::int32_t>(u32());
        default: {
            std::uint64_t lo = u32();
            return static_cast<std::int64_t>(lo | (static_cast<std::uint64_t>(u32()) << 32));
        }
        }
    }
    // Four of the twelve tags give an ordinary parameter value from 0 to 1. The others aim at what
    // a plug-in must survive: NaN, infinities, subnormal and huge numbers, negatives, raw bit
    // patterns and the edge table.
    float real() {
        switch (u8() % 12) {
        case 0:
        case 1:
        case 2:
        case 3:
            return static_cast<float>(u16()) / 65535.0f;
        case 4:
            return std::numeric_limits<float>::quiet_NaN();
        case 5:
            return std::numeric_limits<float>::infinity();
        case 6:
            return -std::numeric_limits<float>::infinity();
        case 7:
            // Adding 1 keeps the factor between 1 and 65536, so the result is not zero and stays
            // subnormal: 65536 times about 1.4e-45 is about 9.2e-41.
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(u16() + 1);
        case 8: {
            const std::uint8_t b = u8();
            const float m = (b & 1) ? std::numeric_limits<float>::max() : 1e30f;
            return (b & 2) ? -m : m;
        }
        case 9:
            // Runs from 0 down to -10, since 65535 / 6553.5 is 10.
            return -static_cast<float>(u16()) / 6553.5f;
        case 10: {
            // ScriptBuilder::real relies on this tag: copying the bits carries any float exactly,
            // including -0.0 and a particular NaN.
            const std::uint32_t bits = u32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default:
            return kFloatEdges[u8() % count(kFloatEdges)];
        }
    }
    // Tag 1 takes a count modulo 8193, so 8192 is its largest, the same bound
    // ScriptBuilder::frames uses before it turns to the edge table. Negative counts come from that
    // table alone.
    std::int32_t frames() {
        switch (u8() % 4) {
        case 0:
            return u8();
        case 1:
            return u16() % 8193;
        case 2:
            return kFrameEdges[u8() % count(kFrameEdges)];
        default:
            return u16() % 1024;
        }
    }
    std::int32_t delta() {
        switch (u8() % 4) {
        case 0:
            return u8();
        case 1:
            return u16();
        case 2:
            return kDeltaEdges[u8() % count(kDeltaEdges)];
        default:
            return static_cast<std::int32_t>(u32());
        }
    }
    // Bytes 128 to 254 repeat opcodes 0 to 126, so nearly every byte gives a low opcode. 255 takes
    // four more bytes for any 32-bit opcode: 130 gives 2, while 255, 44, 1, 0, 0 gives 300.
    std::int32_t opcode() {
        const std::uint8_t b = u8();
        if (b < 128) {
            return b;
        }
        return b == 255 ? static_cast<std::int32_t>(u32()) : b - 128;
    }
    std::int32_t nameLength(int maxLength) {
        std::int32_t n;
        switch (u8() % 4) {
        case 0:
            n = u8();
            break;
        case 1:
            n = u16() % 20001;
            break;
        case 2:
            n = kNameLengthEdges[u8() % count(kNameLengthEdges)];
            break;
        default:
            n = u8() % 30;
            break;
        }
        // The limit trims the decoded length and not the number of bytes read, so a script stays
        // aligned under different limits.
        return std::min(n, maxLength);
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

bool hasNul(const char* text, std::size_t bound) {
    return std::memchr(text, '\0', bound) != nullptr;
}

bool dirty(float x) {
    return !std::isfinite(x);
}

bool dirtyInPlace(float x) {
    return !std::isfinite(x) || std::fabs(x) > kHugeInput;
}

// Small deterministic generator for the noise fills.
struct Lcg {
    // Unsigned arithmetic wraps, and next() reads the state as a signed number scaled by 2^-31,
    // giving noise from -1 to 1. The same seed repeats the same noise, which keeps a failing
    // script reproducible.
    std::uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
    }
};

// One event block as a host builds it; it must stay valid until the next audio block has returned.
struct EventBlock {
    // Must have its final size before any address is taken: pointers and storage hold addresses
    // into it, and growing it later would leave them dangling.
    std::vector<VstMidiEvent> events;
    // One buffer per SysEx event. Growing the outer vector moves the inner ones but leaves their
    // heap buffers in place, so a dump address already written into an event stays valid.
    std::vector<std::vector<char>> dumps;
    std::vector<VstEvent*> pointers;
    std::vector<std::uint8_t> storage; // VstEvents header plus the pointer array
    VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }
};

class Host;
// The callback receives no host context, so it finds the running Host here. Runs may nest, because
// runHostScript restores the previous pointer, but runs on several threads at once would share
// this one variable.
Host* activeHost = nullptr;

// Declared ahead because Host hands it to the entry point, and defined after Host because it uses
// Host's members.
VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void* ptr, float opt);

// Plays the host for one script. It owns at most one plug-in instance at a time, loaded by
// instance() on first use and again after a close, and it keeps enough of its own record of the
// past (snapshot, cleanRun, engineRate) to judge what the plug-in answers.
class Host {
public:
    Host(EntryProc e, const ScriptLimits& l, ScriptResult& r) : entry(e), limits(l), result(r) {}
    // effClose goes out while the Host is still whole, so callbacks the plug-in makes during the
    // close can use it.
    ~Host() { closeInstance(); }

    // The header byte comes first: 0, 16, 32 and so on up to 240 run the version check, and so
    // does an empty script, whose header reads as 0. The end of the input is tested between
    // operations, so the last one may finish on zeros.
    void run(Reader& r) {
        // Header: now and then a script starts as a program that is not a host (version 0).
        if (r.u8() % 16 == 0) {
            versionAnswer = 0;
            if (AEffect* e = entry(hostCallback)) {
                fail("entry point returned a record to a caller that answered version 0");
                e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
            }
            // Must be restored before the first step, or instance() would load the plug-in under
            // version 0 and count the refusal as a failure.
            versionAnswer = 2400;
        }
        while (!r.done() && result.operations < limits.maxOperations) {
            ++result.operations;
            step(r);
            checkRecord();
        }
    }

    void fail(const char* what) {
        // All failures are counted, but the text of the first is kept, because later ones may only
        // follow from it.
        if (result.failures++ == 0) {
            result.firstFailure = what;
        }
    }

    void automated(AEffect* e, VstInt32 index, float v) {
        // effect is still null while the entry point runs, so automation sent from inside it is
        // not held against an unknown record.
        if (effect != nullptr && e != effect) {
            fail("automation reported for a record the host does not know");
        }
        if (index < 0 || index >= 96) {
            fail("automation reported for an index outside the host parameters");
        }
        // The negated range also catches NaN, for which both comparisons are false.
        if (!(v >= 0.0f && v <= 1.0f)) {
            fail("automation reported a value outside 0..1");
        }
    }

    VstIntPtr versionAnswer = 2400;
    float hostRate = 44100.0f;
    VstIntPtr hostBlockSize = 512;
    // True just while process or processReplacing runs. hostCallback answers the process level
    // from it.
    bool inAudio = false;

private:
    // Returns the live instance or loads one, so any operation can come first in a script or
    // directly after a close. Callers must handle null, which means the load limit is reached or
    // the entry point gave no record.
    AEffect* instance() {
        if (effect != nullptr) {
            return effect;
        }
        // Caps the loads of one script at 16, failed ones included. Beyond that, operations still
        // consume their bytes but make no calls.
        if (loads >= 16) {
            return nullptr;
        }
        ++loads;
        effect = entry(hostCallback);
        if (effect == nullptr) {
            fail("entry point returned null to a host");
            return nullptr;
        }
        if (effect->magic != kEffectMagic || effect->dispatcher == nullptr || effect->process == nullptr ||
            effect->processReplacing == nullptr || effect->setParameter == nullptr ||
            effect->getParameter == nullptr) {
            fail("record incomplete");
        }
        // The two calls have different contracts, one adding to the output and one overwriting it,
        // so a shared function could not honour both.
        if (effect->process == effect->processReplacing) {
            fail("process and processReplacing are the same function");
        }
        // Taken before any dispatcher call, so it holds the record as the entry point returned it.
        // checkRecord compares against this copy.
        snapshot = *effect;
        // Hosts keep their own pointers in these fields; the plug-in must never read them back.
        effect->resvd1 = static_cast<VstIntPtr>(0x5eed0001);
        effect->resvd2 = static_cast<VstIntPtr>(-2);
        effect->user = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xdeadbee0));
        // The host's own writes go into the snapshot too, or checkRecord would report them as
        // changes by the plug-in.
        snapshot.resvd1 = effect->resvd1;
        snapshot.resvd2 = effect->resvd2;
        snapshot.user = effect->user;
        engineRate = 44100.0f;
        // A fresh instance has seen no bad input, so its output must be finite from the first
        // sample. Half the maximum is above any window audio() can compute for an ordinary rate
        // and leaves room for the increments there.
        cleanRun = LLONG_MAX / 2;
        return effect;
    }

    // Does nothing to the plug-in when no instance is live, and does not load one just to close
    // it. Event blocks are dropped after effClose, since the plug-in may hold their addresses
    // until then.
    void closeInstance() {
        if (effect != nullptr) {
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            effect = nullptr;
        }
        pendingEvents.clear();
    }

    // Runs after every operation. It compares the function pointers, the counts, the identity and
    // the host's own fields; flags is not among them.
    void checkRecord() {
        if (effect == nullptr) {
            return;
        }
        const AEffect& e = *effect;
        if (e.magic != snapshot.magic || e.dispatcher != snapshot.dispatcher ||
            e.process != snapshot.process || e.processReplacing != snapshot.processReplacing ||
            e.setParameter != snapshot.setParameter || e.getParameter != snapshot.getParameter ||
            e.numPrograms != snapshot.numPrograms || e.numParams != snapshot.numParams ||
            e.numInputs != snapshot.numInputs || e.numOutputs != snapshot.numOutputs ||
            e.uniqueID != snapshot.uniqueID || e.resvd1 != snapshot.resvd1 || e.resvd2 != snapshot.resvd2 ||
            e.user != snapshot.user) {
            fail("record field changed");
            // Adopting the changed record makes one change count once instead of after every later
            // operation.
            snapshot = e;
        }
    }

    // The common path for dispatcher calls. It loads an instance if needed and keeps effect,
    // cleanRun and engineRate in step with what the opcode did. It answers 0 when there is no
    // instance, which callers cannot tell from a plug-in's own 0 without looking at effect.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        AEffect* e = instance();
        if (e == nullptr) {
            return 0;
        }
        if (opcode == effClose) {
            const VstIntPtr answer = e->dispatcher(e, opcode, index, value, ptr, opt);
            // The record belongs to the plug-in and must not be touched after effClose, so the
            // pointer is dropped at once. The next operation that needs an instance loads a new
            // one.
            effect = nullptr;
            pendingEvents.clear();
            return answer;
        }
        const VstIntPtr answer = e->dispatcher(e, opcode, index, value, ptr, opt);
        if (opcode == effMainsChanged && value != 0) {
            cleanRun = LLONG_MAX / 2; // resume clears every signal state
        }
        // A NaN, infinite, zero or negative rate leaves engineRate as it was, so the recovery
        // window in audio() keeps following the last usable rate.
        if ((opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate) && std::isfinite(opt) &&
            opt > 0.0f) {
            engineRate = opt;
        }
        return answer;
    }

    // The buffer holds exactly the bytes the opcode allows and starts full of 0xcc. A text that
    // fills it without a terminator is therefore visible, and a longer one lands outside the
    // allocation.
    void textOut(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt, std::size_t bound) {
        std::vector<char> text(bound, static_cast<char>(0xcc));
        const VstIntPtr answer = dispatch(opcode, index, value, text.data(), opt);
        // An indexed name that is refused (0) may leave the host's buffer as it was.
        const bool promised = opcode != effGetProgramNameIndexed || answer != 0;
        // With no instance the buffer was not touched, so its lack of a NUL says nothing about the
        // plug-in.
        if (effect != nullptr && promised && !hasNul(text.data(), bound)) {
            fail("text written without a NUL inside its bound");
        }
    }

    void parameterProperties(VstInt32 index) {
        std::vector<unsigned char> raw(sizeof(VstParameterProperties), 0xcc);
        const VstIntPtr answer = dispatch(effGetParameterProperties, index, 0, raw.data(), 0.0f);
        // The reserved bytes must still hold 0xcc, whatever the answer was. The loop stops at the
        // first change, so one call adds one failure here.
        for (std::size_t i = offsetof(VstParameterProperties, future); i < raw.size(); ++i) {
            if (raw[i] != 0xcc) {
                fail("parameter properties written into the reserved tail");
                break;
            }
        }
        const auto* p = reinterpret_cast<const VstParameterProperties*>(raw.data());
        // The texts are checked just when the plug-in claims to have answered, because a refusal
        // may leave the 0xcc filling in place.
        if (answer != 0 &&
            (!hasNul(p->label, sizeof p->label) || !hasNul(p->shortLabel, sizeof p->shortLabel) ||
             !hasNul(p->categoryLabel, sizeof p->categoryLabel))) {
            fail("parameter properties text without a NUL inside its bound");
        }
    }

    // Same method as parameterProperties, for input and output pins: fill with 0xcc, ask, then
    // look for writes in the reserved tail and for a terminated label.
    void pinProperties(VstInt32 opcode, VstInt32 index) {
        std::vector<unsigned char> raw(sizeof(VstPinProperties), 0xcc);
        const VstIntPtr answer = dispatch(opcode, index, 0, raw.data(), 0.0f);
        for (std::size_t i = offsetof(VstPinProperties, future); i < raw.size(); ++i) {
            if (raw[i] != 0xcc) {
                fail("pin properties written into the reserved tail");
                break;
            }
        }
        // The short label is optional: a plug-in may leave the host's bytes there.
        if (answer != 0 && !hasNul(reinterpret_cast<char*>(raw.data()), kVstMaxLabelLen)) {
            fail("pin label without a NUL inside its bound");
        }
    }

    void editRect() {
        // Neither null nor a usable address, so a plug-in that answers yes without storing a
        // rectangle is told apart from one that stores null.
        ERect* rect = reinterpret_cast<ERect*>(static_cast<std::uintptr_t>(0x10));
        const VstIntPtr answer = dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
        if (answer != 0) {
            if (rect == nullptr || reinterpret_cast<std::uintptr_t>(rect) == 0x10) {
                fail("editor rectangle answered without a rectangle");
            } else if (rect->right - rect->left <= 1 || rect->bottom - rect->top <= 1) {
                fail("editor rectangle of no size");
            }
        }
    }

    // Builds a block of 0 to 64 events from the script. Kinds 0 to 4 are plain MIDI, 5 is SysEx, 6
    // gets a junk type and 7 a junk byte size. The delta and three MIDI bytes are read for every
    // kind, which keeps the layout simple for ScriptBuilder::events.
    std::unique_ptr<EventBlock> readEvents(Reader& r) {
        auto block = std::make_unique<EventBlock>();
        const int n = r.u8() % 65;
        block->events.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            VstMidiEvent& ev = block->events[static_cast<std::size_t>(i)];
            std::memset(&ev, 0, sizeof ev);
            const std::uint8_t kind = r.u8() % 8;
            ev.type = kVstMidiType;
            ev.byteSize = sizeof(VstMidiEvent);
            ev.deltaFrames = r.delta();
            ev.midiData[0] = static_cast<char>(r.u8());
            ev.midiData[1] = static_cast<char>(r.u8());
            ev.midiData[2] = static_cast<char>(r.u8());
            if (kind == 5) {
                // A SysEx event: dump size and dump pointer over the MIDI fields, as a host lays it out.
                ev.type = kVstSysExType;
                block->dumps.emplace_back(16, static_cast<char>(0xf0));
                auto* raw = reinterpret_cast<unsigned char*>(&ev);
                const VstInt32 dumpSize = 16;
                std::memcpy(raw + 16, &dumpSize, sizeof dumpSize);
                // The address is written just where pointers are four bytes wide, the layout for
                // which offset 24 holds the dump pointer.
                if (sizeof(void*) == 4) {
                    char* p = block->dumps.back().data();
                    std::memcpy(raw + 24, &p, sizeof p);
                }
            } else if (kind == 6) {
                ev.type = static_cast<VstInt32>(r.u32());
            } else if (kind == 7) {
                ev.byteSize = static_cast<VstInt32>(r.u32());
            }
        }
        block->pointers.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            block->pointers[static_cast<std::size_t>(i)] =
                reinterpret_cast<VstEvent*>(&block->events[static_cast<std::size_t>(i)]);
        }
        // Room for at least two pointers, even with no events, so a list of 0 or 1 still has
        // zeroed memory behind its header.
        block->storage.assign(
            offsetof(VstEvents, events) + sizeof(VstEvent*) * static_cast<std::size_t>(n > 2 ? n : 2), 0);
        VstEvents* list = block->get();
        list->numEvents = n;
        if (n > 0) {
            std::memcpy(reinterpret_cast<unsigned char*>(list) + offsetof(VstEvents, events),
                        block->pointers.data(), sizeof(VstEvent*) * static_cast<std::size_t>(n));
        }
        return block;
    }

    void events(Reader& r) {
        // The bytes are read before asking for an instance, so the next operation starts at the
        // same place in the script whether or not one is available.
        auto block = readEvents(r);
        if (instance() == nullptr) {
            return;
        }
        VstEvents* list = block->get();
        // Ownership moves to pendingEvents before the call. The plug-in may keep the addresses
        // until the next audio block, and moving the unique_ptr does not move the block, so list
        // stays valid.
        pendingEvents.push_back(std::move(block));
        dispatch(effProcessEvents, 0, 0, list, 0.0f);
    }

    // Writes n samples of one signal kind. Periodic kinds start from phase, so they run on
    // smoothly from block to block. The amplitude comes from Reader::real and may be NaN or
    // infinite; audio() looks at the finished samples to find out.
    void fill(Reader& r, float* x, int n) {
        const std::uint8_t kind = r.u8() % kFillCount;
        switch (kind) {
        case kFillZero:
            std::fill(x, x + n, 0.0f);
            break;
        case kFillSine: {
            // 16 to 526 samples per cycle: a byte of 42 gives 100.
            const int period = 16 + r.u8() * 2;
            const float amp = r.real();
            for (int i = 0; i < n; ++i) {
                x[i] = amp * static_cast<float>(std::sin(6.283185307179586 * (phase + i) / period));
            }
            break;
        }
        case kFillNoise: {
            Lcg g{r.u8() * 2654435761u + 1};
            const float amp = r.real();
            for (int i = 0; i < n; ++i) {
                x[i] = amp * g.next();
            }
            break;
        }
        case kFillConstant:
            std::fill(x, x + n, r.real());
            break;
        case kFillSparse: {
            const int spacing = 1 + r.u8();
            const float special = r.real();
            const float amp = r.real();
            for (int i = 0; i < n; ++i) {
                // Puts the special value at the end of each group over a quiet sine. With spacing
                // 4 it lands on samples 3, 7, 11; with spacing 1 it fills the whole block.
                x[i] = (i % spacing == spacing - 1)
                           ? special
                           : amp * static_cast<float>(std::sin(0.0285 * (phase + i)));
            }
            break;
        }
        case kFillDenormal: {
            Lcg g{r.u8() * 2246822519u + 7};
            for (int i = 0; i < n; ++i) {
                // The smallest normal float is about 1.18e-38, so noise scaled by 1e-38 stays
                // below it.
                x[i] = g.next() * 1e-38f;
            }
            break;
        }
        case kFillImpulses: {
            const int period = 1 + r.u8();
            const float amp = r.real();
            for (int i = 0; i < n; ++i) {
                // Counting from phase keeps the pulses evenly spaced across blocks: with period
                // 100 and a 64-frame first block, the second block has its pulse at sample 36.
                x[i] = ((phase + i) % period == 0) ? amp : 0.0f;
            }
            break;
        }
        default:
            for (int i = 0; i < n; ++i) {
                // Four script bytes per sample, taken as raw bits. Once the script runs out, the
                // remaining samples are 0.
                const std::uint32_t bits = r.u32();
                std::memcpy(&x[i], &bits, sizeof bits);
            }
            break;
        }
    }

    // Sends one block and checks it. Frames are cut to the limits, inputs are filled and samples
    // marked dirty, the plug-in is called, and then the output, and for separate buffers the
    // input, is examined. Zero and negative counts are sent on as they are.
    void audio(Reader& r, std::uint8_t mode, std::int32_t requested) {
        std::int32_t n = std::min(requested, limits.maxFrames);
        if (n > 0) {
            // The total for the whole run is limited as well: with 1000 frames allowed and 900
            // done, a request for 512 becomes 100.
            const long long room = limits.maxTotalFrames - result.framesProcessed;
            if (room <= 0) {
                n = 0;
            } else if (n > room) {
                n = static_cast<std::int32_t>(room);
            }
        }
        // One float at the least, so blocks of no frames still get real pointers and element 0 can
        // show whether the plug-in wrote there.
        const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;
        std::vector<float> inL(len, 0.0f), inR(len, 0.0f);
        const int filled = n > 0 ? n : 0;
        fill(r, inL.data(), filled);
        if (mode & kAudioRightAsLeft) {
            std::copy(inL.begin(), inL.end(), inR.begin());
        } else {
            fill(r, inR.data(), filled);
        }
        // Advanced after both channels are filled, so left and right start from the same phase.
        phase += filled;
        // A spent budget skips the call. Sending it as 0 frames would turn it into a different
        // case from the one the script asked for.
        if (requested > 0 && n == 0) {
            return; // over the frame budget of this run
        }
        AEffect* e = instance();
        if (e == nullptr) {
            return;
        }
        const bool replacing = mode & kAudioReplacing;
        const bool inPlace = mode & kAudioInPlace;
        // NaN makes a sample that processReplacing skips show up as non-finite output. process
        // adds to what is there, so it needs a finite start or clean input would look like a
        // failure.
        const float prefill = replacing ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
        std::vector<float> outL(len, prefill), outR(len, prefill);
        std::vector<unsigned char> dirtyAt(len, 0);
        for (int i = 0; i < filled; ++i) {
            // With kAudioSameInputs the plug-in gets the left buffer twice, so bad samples in the
            // unused right buffer do not excuse bad output.
            dirtyAt[static_cast<std::size_t>(i)] =
                dirty(inL[static_cast<std::size_t>(i)]) ||
                (!(mode & kAudioSameInputs) && dirty(inR[static_cast<std::size_t>(i)]));
        }
        // Here the right buffer counts even with kAudioSameInputs, because it is the output the
        // effect is added to.
        if (inPlace && !replacing) {
            for (int i = 0; i < filled; ++i) {
                dirtyAt[static_cast<std::size_t>(i)] |= dirtyInPlace(inL[static_cast<std::size_t>(i)]) ||
                                                        dirtyInPlace(inR[static_cast<std::size_t>(i)]);
            }
        }
        const std::vector<float> beforeL = inL, beforeR = inR;
        float* ins[2] = {inL.data(), (mode & kAudioSameInputs) ? inL.data() : inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        if (inPlace) {
            outs[0] = inL.data();
            outs[1] = inR.data();
        }
        inAudio = true;
        if (replacing) {
            e->processReplacing(e, ins, outs, n);
        } else {
            e->process(e, ins, outs, n);
        }
        inAudio = false;
        // The plug-in has returned from the block that follows the events, so their memory may go
        // now and not earlier.
        pendingEvents.clear();
        if (n <= 0) {
            // Compares bits, because the prefill may be NaN and NaN does not equal itself.
            const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
            if (!same(outs[0][0], inPlace ? beforeL[0] : prefill) ||
                !same(outs[1][0], inPlace ? beforeR[0] : prefill)) {
                fail("a block of no frames wrote output");
            }
            return;
        }
        result.framesProcessed += n;
        // The ring (4096), the longest grain and delay reach, and 100 ms of tracker recovery at the rate.
        const double reach = 4096.0 + 8192.0 + 0.1 * static_cast<double>(engineRate);
        // At 44100 this is 4096 + 8192 + 4410 = 16698 samples. Rates so high that the sum reaches
        // 1e15 get a window cleanRun cannot exceed, which turns the check off and avoids
        // converting a double too large for the integer.
        const long long window = reach < 1e15 ? static_cast<long long>(reach) : LLONG_MAX;
        for (int i = 0; i < n; ++i) {
            if (dirtyAt[static_cast<std::size_t>(i)]) {
                cleanRun = 0;
            } else {
                ++cleanRun;
            }
            // cleanRun counts samples since the last dirty one and carries over between blocks. At
            // 44100 the 16699th clean sample is the first that must be finite.
            if (cleanRun > window && (!std::isfinite(outs[0][i]) || !std::isfinite(outs[1][i]))) {
                fail(replacing ? "non-finite output from processReplacing after clean input"
                               : "non-finite output from process after clean input");
                break;
            }
        }
        if (!inPlace) {
            for (int i = 0; i < n; ++i) {
                // A bitwise comparison, so NaN samples the plug-in left alone count as unchanged.
                if (std::memcmp(&inL[static_cast<std::size_t>(i)], &beforeL[static_cast<std::size_t>(i)],
                                sizeof(float)) != 0 ||
                    std::memcmp(&inR[static_cast<std::size_t>(i)], &beforeR[static_cast<std::size_t>(i)],
                                sizeof(float)) != 0) {
                    fail("input buffer written");
                    break;
                }
            }
        }
    }

    // Copies the chunk out, so later calls cannot change the caller's bytes. Index 1 asks for the
    // current program and 0 for the whole bank. The plug-in's size is returned as given, and bytes
    // stays empty when that is not positive or no data came.
    VstIntPtr getChunk(bool program, std::vector<std::uint8_t>& bytes) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
        bytes.clear();
        if (size > 0 && data != nullptr) {
            const auto* begin = static_cast<const std::uint8_t*>(data);
            bytes.assign(begin, begin + size);
        }
        return size;
    }

    // A host storing the effect's state and giving it back, possibly damaged: a refused chunk must leave
    // the state exactly as it was, an accepted one must leave every value in 0..1, and the effect's own
    // chunk must be taken back.
    void chunkRoundTrip(Reader& r) {
        const bool program = (r.u8() & 1) != 0;
        // Up to 8 edits, each a 16-bit offset and a byte to xor. They are collected before the
        // chunk exists, so the script's layout does not depend on its size.
        const int editCount = r.u8() % 9;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> edits;
        for (int i = 0; i < editCount; ++i) {
            const std::uint16_t offset = r.u16();
            edits.emplace_back(offset, r.u8());
        }
        const std::uint8_t resize = r.u8();
        AEffect* e = instance();
        if (e == nullptr) {
            return;
        }
        std::vector<std::uint8_t> chunk, before, after;
        if (getChunk(program, chunk) <= 0 || (e->flags & effFlagsProgramChunks) == 0) {
            return;
        }
        bool changed = false;
        for (const auto& [offset, flip] : edits) {
            // The offset wraps to the chunk: 1000 in a 300-byte chunk hits byte 100. A flip of 0
            // changes nothing and does not count as damage.
            chunk[offset % chunk.size()] ^= flip;
            changed = changed || flip != 0;
        }
        // 128 and above append resize - 128 bytes of that value, and lower values cut that many
        // from the end, at most the whole chunk. 131 adds three bytes, 5 removes five, and 0 and
        // 128 keep the length.
        if (resize >= 128) {
            chunk.insert(chunk.end(), static_cast<std::size_t>(resize - 128), resize);
        } else {
            chunk.resize(chunk.size() - std::min<std::size_t>(resize, chunk.size()));
        }
        changed = changed || (resize != 0 && resize != 128);
        // The whole bank is taken even when a single program is given back, so a refused program
        // chunk that touched another program is noticed as well.
        getChunk(false, before);
        std::vector<std::uint8_t> given = chunk;
        given.push_back(0); // never a null pointer, even for an empty chunk
        const VstIntPtr accepted =
            dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), given.data(), 0.0f);
        if (accepted == 0) {
            // Refusing is allowed once the bytes were altered. Two edits that cancel out still
            // count as altered, so that case is let through and not reported.
            if (!changed) {
                fail("the effect refused its own chunk");
            }
            getChunk(false, after);
            if (after != before) {
                fail("a refused chunk changed the state");
            }
            return;
        }
        for (VstInt32 i = 0; i < e->numParams; ++i) {
            checkParameter(i);
        }
    }

    // Used with any index, valid or not: the answer must lie in 0 to 1 either way, and NaN fails
    // the negated range.
    void checkParameter(VstInt32 index) {
        AEffect* e = instance();
        if (e == nullptr) {
            return;
        }
        const float v = e->getParameter(e, index);
        if (!(v >= 0.0f && v <= 1.0f)) {
            fail("getParameter answered a value outside 0..1");
        }
    }

    // Sets a name of one repeated character, reads it back and compares the part that fits, then
    // asks for a name by index. That index runs from 0 to 5.
    void programName(Reader& r) {
        const std::int32_t length = r.nameLength(limits.maxNameLength);
        std::uint8_t c = r.u8();
        // A zero character would end the name at once and upset the strlen comparison below.
        if (c == 0) {
            c = 'A';
        }
        const std::int32_t readIndex = r.u8() % 6;
        if (instance() == nullptr) {
            return;
        }
        std::string name(static_cast<std::size_t>(length), static_cast<char>(c));
        dispatch(effSetProgramName, 0, 0, name.data(), 0.0f);
        std::vector<char> back(kVstMaxProgNameLen, static_cast<char>(0xcc));
        dispatch(effGetProgramName, 0, 0, back.data(), 0.0f);
        if (!hasNul(back.data(), back.size())) {
            fail("program name without a NUL inside 24 bytes");
            return;
        }
        // A 24-byte buffer holds 23 characters and the NUL, so a name of 30 must come back as its
        // first 23 and a name of 5 in full.
        const std::size_t expect = std::min<std::size_t>(name.size(), kVstMaxProgNameLen - 1);
        if (std::strlen(back.data()) != expect || name.compare(0, expect, back.data()) != 0) {
            fail("program name read back is not the start of the name set");
        }
        std::vector<char> indexed(kVstMaxProgNameLen, static_cast<char>(0xcc));
        const VstIntPtr answer = dispatch(effGetProgramNameIndexed, readIndex, 0, indexed.data(), 0.0f);
        if (effect == nullptr) {
            return;
        }
        // The plug-in must answer exactly for the programs it declares, so both a refusal inside
        // numPrograms and an answer beyond it fail.
        if ((answer != 0) != (readIndex < effect->numPrograms)) {
            fail("indexed program name answered wrongly for its index");
        }
        if (answer != 0 && !hasNul(indexed.data(), indexed.size())) {
            fail("indexed program name without a NUL inside 24 bytes");
        }
    }

    // Runs up to 8 editor calls in whatever order the script gives, so close can come before open
    // and keys can arrive with no editor. The editor is opened with no parent window.
    void editor(Reader& r) {
        const int steps = r.u8() % 9;
        for (int i = 0; i < steps; ++i) {
            switch (r.u8() % 7) {
            case 0:
                editRect();
                break;
            case 1:
                dispatch(effEditOpen, 0, 0, nullptr, 0.0f);
                break;
            case 2:
                dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
                break;
            case 3: {
                const VstInt32 ch = r.u8();
                const VstIntPtr vk = r.u8() % 60;
                const float mods = static_cast<float>(r.u8() % 16);
                // The character travels in index, the virtual key in value and the modifier bits,
                // 0 to 15, in the float argument.
                dispatch(effEditKeyDown, ch, vk, nullptr, mods);
                break;
            }
            case 4: {
                const VstInt32 ch = r.u8();
                const VstIntPtr vk = r.u8() % 60;
                const float mods = static_cast<float>(r.u8() % 16);
                dispatch(effEditKeyUp, ch, vk, nullptr, mods);
                break;
            }
            case 5:
                dispatch(effEditClose, 0, 0, nullptr, 0.0f);
                break;
            default:
                dispatch(effSetEditKnobMode, 0, r.u8() % 4, nullptr, 0.0f);
                break;
            }
        }
    }

    // Asks every text and property question in one sweep without reading script bytes. It covers
    // parameters 0 to 95 and then a few indices outside that range, with programs and pins from
    // one below the first.
    void inquiries() {
        static const VstInt32 extra[] = {-1, 96, 149, 163, INT_MIN, INT_MAX};
        for (VstInt32 i = 0; i < 96 + static_cast<VstInt32>(count(extra)); ++i) {
            const VstInt32 index = i < 96 ? i : extra[i - 96];
            textOut(effGetParamName, index, 0, 0.0f, kParamTextLen);
            textOut(effGetParamLabel, index, 0, 0.0f, kParamTextLen);
            textOut(effGetParamDisplay, index, 0, 0.0f, kParamTextLen);
            dispatch(effCanBeAutomated, index, 0, nullptr, 0.0f);
            checkParameter(index);
        }
        for (VstInt32 p = -1; p < 6; ++p) {
            textOut(effGetProgramNameIndexed, p, 0, 0.0f, kVstMaxProgNameLen);
        }
        for (VstInt32 pin = -1; pin < 3; ++pin) {
            pinProperties(effGetInputProperties, pin);
            pinProperties(effGetOutputProperties, pin);
        }
        textOut(effGetProgramName, 0, 0, 0.0f, kVstMaxProgNameLen);
        textOut(effGetEffectName, 0, 0, 0.0f, kVstMaxEffectNameLen);
        textOut(effGetVendorString, 0, 0, 0.0f, kVstMaxVendorStrLen);
        textOut(effGetProductString, 0, 0, 0.0f, kVstMaxProductStrLen);
        for (VstInt32 op : {effGetVendorVersion, effGetPlugCategory, effGetVstVersion, effGetTailSize,
                            effGetProgram, effIdentify}) {
            dispatch(op, 0, 0, nullptr, 0.0f);
        }
    }

    // A dispatcher request with the pointer a host passes for that opcode.
    void dispatchAny(Reader& r) {
        // Opcode, index, value and float are read in this order for every opcode, and any further
        // bytes belong to the case below. ScriptBuilder::dispatchPlain writes the same order.
        const VstInt32 opcode = r.opcode();
        const VstInt32 index = r.index();
        VstIntPtr value = static_cast<VstIntPtr>(r.value());
        const float opt = r.real();
        switch (opcode) {
        case effSetProgramName: {
            const std::int32_t length = r.nameLength(limits.maxNameLength);
            const std::uint8_t c = r.u8();
            std::string name(static_cast<std::size_t>(length), static_cast<char>(c ? c : 'n'));
            dispatch(opcode, index, value, name.data(), opt);
            break;
        }
        case effGetProgramName:
        case effGetProgramNameIndexed:
            textOut(opcode, index, value, opt, kVstMaxProgNameLen);
            break;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            textOut(opcode, index, value, opt, kParamTextLen);
            break;
        case effGetEffectName:
            textOut(opcode, index, value, opt, kVstMaxEffectNameLen);
            break;
        case effGetVendorString:
            textOut(opcode, index, value, opt, kVstMaxVendorStrLen);
            break;
        case effGetProductString:
            textOut(opcode, index, value, opt, kVstMaxProductStrLen);
            break;
        case effEditGetRect:
            editRect();
            break;
        case effEditOpen:
            dispatch(opcode, index, value, nullptr, opt);
            break;
        case effGetChunk: {
            // A placeholder that is neither null nor real, so a size answered without storing a
            // pointer can be recognised.
            void* chunk = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x20));
            const VstIntPtr size = dispatch(opcode, index, value, &chunk, opt);
            if (size > 0 && (chunk == nullptr || reinterpret_cast<std::uintptr_t>(chunk) == 0x20)) {
                fail("chunk size answered without chunk data");
            }
            break;
        }
        case effSetChunk: {
            // The script's value is not used as the size: the plug-in is told the true length, 0
            // to 4096. The vector has at least one byte, so length 0 still comes with a valid
            // pointer.
            const std::size_t size = static_cast<std::size_t>(r.u16() % 4097);
            std::vector<std::uint8_t> chunk(size > 0 ? size : 1, r.u8());
            dispatch(opcode, index, static_cast<VstIntPtr>(size), chunk.data(), opt);
            break;
        }
        case effProcessEvents: {
            auto block = readEvents(r);
            if (instance() != nullptr) {
                VstEvents* list = block->get();
                pendingEvents.push_back(std::move(block));
                dispatch(opcode, index, value, list, opt);
            }
            break;
        }
        case effString2Parameter: {
            const int length = r.u8() % 40;
            std::string text;
            for (int i = 0; i < length; ++i) {
                // Setting the lowest bit keeps zero bytes out, so the text ends where its length
                // says.
                text.push_back(static_cast<char>(r.u8() | 1));
            }
            dispatch(opcode, index, value, text.data(), opt);
            break;
        }
        case effGetInputProperties:
        case effGetOutputProperties:
            pinProperties(opcode, index);
            break;
        case effGetParameterProperties:
            parameterProperties(index);
            break;
        case effCanDo: {
            const std::uint8_t pick = r.u8();
            std::string text;
            if (pick < count(kCanDoTexts)) {
                text = kCanDoTexts[pick];
            } else {
                const int length = r.u8() % 64;
                for (int i = 0; i < length; ++i) {
                    text.push_back(static_cast<char>(r.u8() | 1));
                }
            }
            dispatch(opcode, index, value, text.data(), opt);
            break;
        }
        case 42: // effSetSpeakerArrangement: both arrangements are pointers, one in value
        case 69: // effGetSpeakerArrangement: pointers to pointers
        {
            std::vector<unsigned char> a(256, 0), b(256, 0);
            void* pa = a.data();
            void* pb = b.data();
            dispatch(opcode, index, reinterpret_cast<VstIntPtr>(opcode == 42 ? pa : static_cast<void*>(&pa)),
                     opcode == 42 ? pb : static_cast<void*>(&pb), opt);
            break;
        }
        default: {
            // Opcodes we do not serve: a host passes a real buffer or nothing.
            std::vector<unsigned char> scratch(256, 0);
            // Odd indices send null and even ones a zeroed buffer: 7 sends null, 8 the buffer, -1
            // null. effClose arrives here too, and dispatch then drops the instance.
            dispatch(opcode, index, value, (index & 1) ? nullptr : scratch.data(), opt);
            break;
        }
        }
    }

    // Runs one operation, chosen by a byte modulo kOpCount. Each case reads its fields in a fixed
    // order that the matching ScriptBuilder method must write.
    void step(Reader& r) {
        switch (r.u8() % kOpCount) {
        case kOpDispatch:
            dispatchAny(r);
            break;
        case kOpChunk:
            chunkRoundTrip(r);
            break;
        case kOpSetParameter: {
            const VstInt32 index = r.index();
            const float v = r.real();
            if (AEffect* e = instance()) {
                e->setParameter(e, index, v);
                // Reads the same index back, so a NaN, an infinity or an out-of-range value must
                // not come out of getParameter as it went in.
                checkParameter(index);
            }
            break;
        }
        case kOpGetParameter:
            checkParameter(r.index());
            break;
        case kOpAudio: {
            const std::uint8_t mode = r.u8();
            const std::int32_t n = r.frames();
            audio(r, mode, n);
            break;
        }
        case kOpEvents:
            events(r);
            break;
        case kOpSetProgram: {
            // An odd byte wraps the change in the begin and end calls some hosts send, and an even
            // one sends the change alone.
            const std::uint8_t bracket = r.u8();
            const VstIntPtr program = static_cast<VstIntPtr>(r.value());
            if (bracket & 1) {
                dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
            }
            dispatch(effSetProgram, 0, program, nullptr, 0.0f);
            if (bracket & 1) {
                dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
            }
            if (effect != nullptr) {
                const VstIntPtr now = dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
                // The requested program may be any number, but the current one must still be a
                // declared program afterwards.
                if (now < 0 || now >= effect->numPrograms) {
                    fail("current program outside the programs");
                }
            }
            break;
        }
        case kOpProgramName:
            programName(r);
            break;
        case kOpRate: {
            // All three fields are read whichever call is chosen, so ScriptBuilder writes a filler
            // for the one that is not used.
            const std::uint8_t which = r.u8() % 3;
            const VstIntPtr v = static_cast<VstIntPtr>(r.value());
            const float rate = r.real();
            if (which == 0) {
                dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            } else if (which == 1) {
                dispatch(effSetBlockSize, 0, v, nullptr, 0.0f);
            } else {
                dispatch(effSetBlockSizeAndSampleRate, 0, v, nullptr, rate);
            }
            break;
        }
        case kOpMains: {
            const VstIntPtr v = static_cast<VstIntPtr>(r.value());
            // Bit 2 sends effStopProcess before the change and bit 1 sends effStartProcess after
            // it. Either can occur with any value, so start and stop need not match the mains
            // state.
            const std::uint8_t flags = r.u8();
            if (flags & 2) {
                dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
            }
            dispatch(effMainsChanged, 0, v, nullptr, 0.0f);
            if (flags & 1) {
                dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
            }
            break;
        }
        case kOpEditor:
            editor(r);
            break;
        case kOpClose:
            closeInstance();
            break;
        case kOpOpen:
            // Loads an instance if there is none. Repeated in a script, it sends effOpen again to
            // an instance that is already open.
            dispatch(effOpen, 0, 0, nullptr, 0.0f);
            break;
        // Sends a block straight after its events, so they are still pending when it runs. There
        // is no mode byte: the block is replacing, with the right channel copied from the left.
        case kOpEventsAndAudio: {
            events(r);
            const std::int32_t n = r.frames();
            audio(r, kAudioReplacing | kAudioRightAsLeft, n);
            break;
        }
        default:
            inquiries();
            break;
        }
    }

    EntryProc entry;
    ScriptLimits limits;
    // A reference, so the caller's result must outlive the Host, including the close in its
    // destructor.
    ScriptResult& result;
    AEffect* effect = nullptr;
    AEffect snapshot{};
    int loads = 0;
    float engineRate = 44100.0f;
    // Clean input samples since the last dirty one. instance() and a non-zero effMainsChanged set
    // it very high, meaning nothing bad is left inside the plug-in.
    long long cleanRun = 0;
    // Position of the test signals in samples. It runs on across blocks and is not reset when an
    // instance is closed.
    long long phase = 0;
    // Event blocks the plug-in may still point into, kept until the next audio call returns or the
    // instance is closed.
    std::vector<std::unique_ptr<EventBlock>> pendingEvents;
};

// Answers the plug-in's questions and checks what it reports. It can be entered during any plug-in
// call, including the entry point, before Host has stored the record.
VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                                       float opt) {
    Host* host = activeHost;
    if (host == nullptr) {
        return 0;
    }
    switch (opcode) {
    case audioMasterVersion:
        return host->versionAnswer;
    case audioMasterAutomate:
        host->automated(effect, index, opt);
        return 0;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(host->hostRate);
    case audioMasterGetBlockSize:
        return host->hostBlockSize;
    case audioMasterGetCurrentProcessLevel:
        // Answers 2 during an audio call and 1 otherwise, so the plug-in can tell where it is
        // being called from.
        return host->inAudio ? 2 : 1;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr != nullptr) {
            // 11 characters and the NUL make 12 bytes.
            std::memcpy(ptr, "Script Host", 12);
        }
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        // Gestures must keep to the same 0 to 95 range as automation.
        if (index < 0 || index >= 96) {
            host->fail("edit gesture for an index outside the host parameters");
        }
        return 1;
    default:
        return 0;
    }
}

} // namespace

ScriptResult runHostScript(EntryProc entry, const std::uint8_t* data, std::size_t size,
                           const ScriptLimits& limits) {
    ScriptResult result;
    Reader reader(data, size);
    // Saved so that a run started inside another one hands the callbacks back when it ends.
    Host* previous = activeHost;
    {
        // The inner scope destroys the Host, and so closes the plug-in, before activeHost is
        // restored below. In the other order, callbacks made during effClose would reach the wrong
        // Host or none.
        Host host(entry, limits, result);
        activeHost = &host;
        host.run(reader);
    }
    activeHost = previous;
    return result;
}

// ScriptBuilder: each typed field picks the tag its reader decodes exactly.

ScriptBuilder& ScriptBuilder::u8(std::uint8_t v) {
    out.push_back(v);
    return *this;
}

ScriptBuilder& ScriptBuilder::u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v & 0xff));
    return u8(static_cast<std::uint8_t>(v >> 8));
}

ScriptBuilder& ScriptBuilder::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xffff));
    return u16(static_cast<std::uint16_t>(v >> 16));
}

ScriptBuilder& ScriptBuilder::index(std::int32_t v) {
    // Tag 6 takes 32 raw bits, so one form covers every index.
    return u8(6).u32(static_cast<std::uint32_t>(v));
}

ScriptBuilder& ScriptBuilder::value(std::int64_t v) {
    // Uses the short form when 32 bits are enough: 5 becomes 2, 5, 0, 0, 0, while 2147483648 does
    // not fit and takes tag 3 with eight bytes.
    if (v >= INT32_MIN && v <= INT32_MAX) {
        return u8(2).u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    }
    const auto bits = static_cast<std::uint64_t>(v);
    return u8(3).u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
}

ScriptBuilder& ScriptBuilder::real(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u8(10).u32(bits);
}

ScriptBuilder& ScriptBuilder::frames(std::int32_t v) {
    if (v >= 0 && v <= 8192) {
        return u8(1).u16(static_cast<std::uint16_t>(v));
    }
    // Counts outside 0 to 8192 can be expressed just through the edge table: -512 is written as
    // tag 2 and entry 11, and 9000, which is not in the table, falls through to the last line.
    for (std::size_t i = 0; i < count(kFrameEdges); ++i) {
        if (kFrameEdges[i] == v) {
            return u8(2).u8(static_cast<std::uint8_t>(i));
        }
    }
    return u8(2).u8(10); // -1: the nearest block a host can send that reads nothing
}

ScriptBuilder& ScriptBuilder::delta(std::int32_t v) {
    return u8(3).u32(static_cast<std::uint32_t>(v));
}

ScriptBuilder& ScriptBuilder::opcode(std::int32_t v) {
    // Opcodes from 128 up and negative ones need the escape byte, because the reader maps a plain
    // 128 to 254 back to 0 to 126. 200 becomes 255, 200, 0, 0, 0.
    if (v >= 0 && v < 128) {
        return u8(static_cast<std::uint8_t>(v));
    }
    return u8(255).u32(static_cast<std::uint32_t>(v));
}

ScriptBuilder& ScriptBuilder::chunk(bool program, const std::vector<ChunkEdit>& edits, std::uint8_t resize) {
    // At most 8 edits can be written: the reader takes the count modulo 9, so 9 would read as none
    // and the edit bytes would be taken for other fields.
    op(kOpChunk).u8(program ? 1 : 0).u8(static_cast<std::uint8_t>(edits.size()));
    for (const ChunkEdit& e : edits) {
        u16(e.offset).u8(e.flip);
    }
    return u8(resize);
}

ScriptBuilder& ScriptBuilder::dispatchPlain(std::int32_t code, std::int32_t idx, std::int64_t v, float opt) {
    // Follows the order in dispatchAny. A case there that starts reading more bytes needs a
    // matching one here, or the next operation in the script would be decoded from the wrong byte.
    op(kOpDispatch).opcode(code).index(idx).value(v).real(opt);
    // The opcodes whose pointer the reader builds from more bytes get plain ones.
    switch (code) {
    case effSetProgramName:
        return u8(3).u8(5).u8('p'); // a 5-character name
    case effSetChunk:
        // Size 0 and a fill byte, which reaches the plug-in as a length of 0 with a valid pointer.
        return u16(0).u8(0);
    case effProcessEvents:
        return u8(0); // no events
    case effString2Parameter:
        return u8(0); // an empty text
    case effCanDo:
        return u8(9); // "2in2out"
    default:
        return *this;
    }
}

ScriptBuilder& ScriptBuilder::setParameter(std::int32_t idx, float v) {
    return op(kOpSetParameter).index(idx).real(v);
}

ScriptBuilder& ScriptBuilder::getParameter(std::int32_t idx) {
    return op(kOpGetParameter).index(idx);
}

ScriptBuilder& ScriptBuilder::setSampleRate(float rate) {
    // The 0 picks the sample rate call, and value(0) fills the block size field that the step
    // reads anyway.
    return op(kOpRate).u8(0).value(0).real(rate);
}

ScriptBuilder& ScriptBuilder::setBlockSize(std::int64_t size) {
    return op(kOpRate).u8(1).value(size).real(0.0f);
}

ScriptBuilder& ScriptBuilder::mains(std::int64_t on) {
    // The closing 0 sets neither flag, so no start or stop call goes with the change.
    return op(kOpMains).value(on).u8(0);
}

ScriptBuilder& ScriptBuilder::audioSine(bool replacing, std::int32_t n, std::uint8_t period,
                                        float amplitude) {
    op(kOpAudio)
        .u8(static_cast<std::uint8_t>((replacing ? kAudioReplacing : 0) | kAudioRightAsLeft))
        .frames(n);
    // A single fill follows because the right channel is copied from the left. period is the raw
    // byte, not the cycle length: 42 gives 16 + 2 * 42 = 100 samples.
    return u8(kFillSine).u8(period).real(amplitude);
}

ScriptBuilder& ScriptBuilder::audioConstant(bool replacing, std::int32_t n, float v) {
    op(kOpAudio)
        .u8(static_cast<std::uint8_t>((replacing ? kAudioReplacing : 0) | kAudioRightAsLeft))
        .frames(n);
    return u8(kFillConstant).real(v);
}

ScriptBuilder& ScriptBuilder::programName(std::uint16_t length, std::uint8_t fill, std::uint8_t readIndex) {
    // The 1 selects the 16-bit length form, exact up to 20000. The run's name limit may still
    // shorten it, fill 0 turns into 'A', and readIndex is taken modulo 6.
    return op(kOpProgramName).u8(1).u16(length).u8(fill).u8(readIndex);
}

ScriptBuilder& ScriptBuilder::setProgram(std::int64_t program) {
    // The 1 asks for the begin and end calls around the change.
    return op(kOpSetProgram).u8(1).value(program);
}

ScriptBuilder& ScriptBuilder::events(const std::vector<Midi>& midi) {
    // Holds up to 64 events, since the reader takes the count modulo 65. The 0 that starts each
    // event selects plain MIDI.
    op(kOpEvents).u8(static_cast<std::uint8_t>(midi.size()));
    for (const Midi& m : midi) {
        u8(0).delta(m.delta).u8(m.status).u8(m.data1).u8(m.data2);
    }
    return *this;
}

} // namespace tolvane::fuzzhost
