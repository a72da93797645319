// Binary records, callback shapes and numbers of the VST 2.x plug-in interface, written from the published
// layout facts. Every offset is checked at compile time for 32- and 64-bit targets; hosts read these records
// byte by byte, so nothing here may change its layout.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Named explicitly because 32-bit x86 has several calling conventions and compiler options can
// change the default. If host and plug-in disagreed on who pops the arguments, the stack would be
// corrupted on every call.
#define TOLVANE_VSTCALL __cdecl
#else
#define TOLVANE_VSTCALL
#endif

namespace tolvane {

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
// Pointer-sized: `long` is only 4 bytes on 64-bit Windows.
using VstIntPtr = std::intptr_t;

// Declared ahead because the callback types take an AEffect pointer while the record itself holds
// pointers of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr(TOLVANE_VSTCALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(TOLVANE_VSTCALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                          VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(TOLVANE_VSTCALL*)(AEffect* effect, float** inputs, float** outputs,
                                                  VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(TOLVANE_VSTCALL*)(AEffect* effect, double** inputs, double** outputs,
                                                        VstInt32 sampleFrames);
using AEffectSetParameterProc = void(TOLVANE_VSTCALL*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float(TOLVANE_VSTCALL*)(AEffect* effect, VstInt32 index);

// Four-character codes are built big-endian: 'abcd' = a<<24 | b<<16 | c<<8 | d.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    // Each character passes through unsigned char so that one above 0x7F cannot sign-extend over
    // its neighbours, and the shifts are done unsigned to avoid signed overflow. For 'VstP' the
    // parts are 0x56000000, 0x00730000, 0x00007400 and 0x50, which combine to 0x56737450.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// Stands at offset 0 of AEffect, where it can be compared before anything else in the record is
// used.
constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');    // 0x56737450
// The bytes 4E 76 45 66 make 0x4E764566.
constexpr VstInt32 kEffectIdentify = fourCharCode('N', 'v', 'E', 'f'); // answer to effIdentify
constexpr VstInt32 kVstVersion = 2200;                                 // interface level 2.2

// The record shared between host and plug-in; both sides reach its fields by offset, so their
// order and types are fixed. On 64-bit targets the compiler leaves 4 bytes of padding after magic
// and another 4 after flags to align the pointer-sized field that follows; on 32-bit targets there
// is no padding.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating; must differ from processReplacing
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1; // host-owned
    VstIntPtr resvd2; // host-owned
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Untyped, so code that casts it back must use exactly the pointer type that was stored; with
    // inheritance, a pointer to another base may have a different address.
    void* object; // the plug-in's instance
    void* user;   // host-owned
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the record up to its full size, 144 bytes on 32-bit and 192 on 64-bit targets.
    char future[56];
};

// AEffect::flags
enum : VstInt32 {
    // Each flag is a single bit, so they combine with OR and can be set or cleared separately. The
    // gaps between bits belong to the numbering and must not be closed up.
    effFlagsHasEditor = 1 << 0,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host -> plug-in).
enum : VstInt32 {
    // These numbers are what the host sends, so an entry may be added at its own number but none
    // renumbered. From effProcessEvents upwards, AudioEffectX::dispatcher handles all but
    // effSetBypass, effIdle, effBeginSetProgram, effEndSetProgram and effSetProcessPrecision,
    // which go on to AudioEffect.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Host callback opcodes (plug-in -> host).
enum : VstInt32 {
    // A separate number space from the eff opcodes: 0 means automate here but open there. Both are
    // plain VstInt32 values once passed, so the compiler will not notice an opcode sent in the
    // wrong direction.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Plug-in categories (effGetPlugCategory).
enum : VstInt32 {
    // The answer AudioEffectX gives unless a subclass overrides getPlugCategory.
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Largest texts, NUL included, that the plug-in writes into host buffers.
constexpr std::size_t kVstMaxProgNameLen = 24;
// With the NUL counted, 31 characters of text fit.
constexpr std::size_t kVstMaxEffectNameLen = 32;
constexpr std::size_t kVstMaxVendorStrLen = 64;
constexpr std::size_t kVstMaxProductStrLen = 64;
// Also the size of the label fields in the pin and parameter records, so changing it would move
// every field behind them and fail the offset checks below.
constexpr std::size_t kVstMaxLabelLen = 64;
constexpr std::size_t kVstMaxShortLabelLen = 8;

// Events. VstEvents::events is declared with two entries and really holds numEvents; never walk it by sizeof.
enum : VstInt32 {
    // The type tells which record an event pointer really refers to: kVstMidiType means the 32
    // bytes are to be read as a VstMidiEvent.
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The generic view of an event. Its first four fields match VstMidiEvent in type and offset, so
// type can be read before choosing the specific record.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize; // not to be trusted: some hosts write 24 for a 32-byte MIDI event
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// The entries are pointers, not the events themselves. With numEvents 5, entries 2 to 4 lie beyond
// the declared array, so a copy made by sizeof would lose them.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// Overlays VstEvent: noteLength and the fields after it occupy the 16 bytes of data, so midiData
// begins at data[8].
struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Plain char is signed on many targets, where a note-on status 0x90 reads as -112. Convert to
    // unsigned char before comparing or masking.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Pin properties: hosts' declarations disagree on the tail, so the plug-in writes only the first 80 bytes.
enum : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// The first 80 bytes are label 64, flags 4, arrangementType 4 and shortLabel 8; future starts
// right behind them. AudioEffectX::dispatcher hands the host's own record to the override without
// a copy in between, so the override itself must keep to that limit and must not clear the record
// by sizeof.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// Parameter properties (effGetParameterProperties): the same 152 bytes on 32-bit and 64-bit targets.
enum : VstInt32 {
    // The bits tell the host which of the optional fields carry meaning. A field filled without
    // its bit may be ignored, and a bit set without its field offers the zero that the dispatcher
    // put there.
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// With categoryLabel at 112, these 24 bytes put the reserved tail at 136, which is also the number
// of bytes the dispatcher copies to the host.
constexpr std::size_t kVstMaxCategLabelLen = 24;

// Holds no pointers or pointer-sized integers, which is why both targets agree on it. The fields
// fall on their natural alignment without padding: three floats 12, label 64, five integers 20,
// shortLabel 8, four shorts 8, categoryLabel 24 and future 16 add up to 152.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// Four 16-bit values with top first. The Windows RECT has 32-bit members and starts with left, so
// the two must be converted field by field, never cast.
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Built by the dispatcher from effEditKeyDown/Up's index (character), value (virtual key) and opt
// (modifiers).
struct VstKeyCode {
    // Receives the opcode's index unchanged, without a range check, so it may be negative or
    // larger than a char.
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

// Bits that may be combined: shift with control is 9. Test them with a mask rather than for
// equality.
enum : unsigned char {
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4,
    MODIFIER_CONTROL = 8,
};

// Virtual keys of VstKeyCode::virt; 0 means none (use the character).
enum : unsigned char {
    // The only number written out; each later key counts one up from the one before. A key
    // inserted or removed in the middle would renumber everything after it.
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    // The ten digits are consecutive, so virt - VKEY_NUMPAD0 gives the digit: 29 is numpad 5.
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS,
};
// Pins the counted numbers at five places, so an added or missing key shifts at least one of them
// and stops the build. Two keys swapped between these points leave them all unchanged, so that
// order has to be kept by hand.
static_assert(VKEY_NUMPAD0 == 24 && VKEY_NUMPAD9 == 33 && VKEY_F1 == 40 && VKEY_F12 == 51 &&
                  VKEY_EQUALS == 57,
              "virtual key numbering");

// Layout checks: 32-bit and 64-bit offsets of every field hosts read.
#define TOLVANE_VST_OFFSET(type, field, off32, off64)                                                        \
    static_assert(offsetof(type, field) == (sizeof(void*) == 8 ? (off64) : (off32)), #type "::" #field)

// The offset macro chooses between just two columns and would compare any other pointer size with
// the 32-bit one.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit targets only");
// The records use it for resvd1, resvd2 and reserved, so another width would move the fields
// behind them.
static_assert(sizeof(VstIntPtr) == sizeof(void*), "VstIntPtr is pointer-sized");

TOLVANE_VST_OFFSET(AEffect, magic, 0, 0);
// On 64-bit targets the pointer needs 8-byte alignment, hence 8 rather than 4, right behind magic.
TOLVANE_VST_OFFSET(AEffect, dispatcher, 4, 8);
TOLVANE_VST_OFFSET(AEffect, process, 8, 16);
TOLVANE_VST_OFFSET(AEffect, setParameter, 12, 24);
TOLVANE_VST_OFFSET(AEffect, getParameter, 16, 32);
TOLVANE_VST_OFFSET(AEffect, numPrograms, 20, 40);
TOLVANE_VST_OFFSET(AEffect, numParams, 24, 44);
TOLVANE_VST_OFFSET(AEffect, numInputs, 28, 48);
TOLVANE_VST_OFFSET(AEffect, numOutputs, 32, 52);
TOLVANE_VST_OFFSET(AEffect, flags, 36, 56);
// flags ends at 60 on 64-bit targets, and the alignment of resvd1 moves it on to 64.
TOLVANE_VST_OFFSET(AEffect, resvd1, 40, 64);
TOLVANE_VST_OFFSET(AEffect, resvd2, 44, 72);
TOLVANE_VST_OFFSET(AEffect, initialDelay, 48, 80);
TOLVANE_VST_OFFSET(AEffect, realQualities, 52, 84);
TOLVANE_VST_OFFSET(AEffect, offQualities, 56, 88);
TOLVANE_VST_OFFSET(AEffect, ioRatio, 60, 92);
// The four 4-byte fields before it fill 80 to 96 on 64-bit targets, so no padding is needed here.
TOLVANE_VST_OFFSET(AEffect, object, 64, 96);
TOLVANE_VST_OFFSET(AEffect, user, 68, 104);
TOLVANE_VST_OFFSET(AEffect, uniqueID, 72, 112);
TOLVANE_VST_OFFSET(AEffect, version, 76, 116);
TOLVANE_VST_OFFSET(AEffect, processReplacing, 80, 120);
TOLVANE_VST_OFFSET(AEffect, processDoubleReplacing, 84, 128);
TOLVANE_VST_OFFSET(AEffect, future, 88, 136);
// 88 + 56 and 136 + 56; both are multiples of the pointer size, so nothing is added at the end.
static_assert(sizeof(AEffect) == (sizeof(void*) == 8 ? 192 : 144), "AEffect size");

TOLVANE_VST_OFFSET(VstEvents, numEvents, 0, 0);
TOLVANE_VST_OFFSET(VstEvents, reserved, 4, 8);
TOLVANE_VST_OFFSET(VstEvents, events, 8, 16);
// Covers the two declared entries only: 8 + 2 * 4 and 16 + 2 * 8.
static_assert(sizeof(VstEvents) == (sizeof(void*) == 8 ? 32 : 16), "VstEvents size");

TOLVANE_VST_OFFSET(VstEvent, type, 0, 0);
TOLVANE_VST_OFFSET(VstEvent, byteSize, 4, 4);
TOLVANE_VST_OFFSET(VstEvent, deltaFrames, 8, 8);
TOLVANE_VST_OFFSET(VstEvent, flags, 12, 12);
TOLVANE_VST_OFFSET(VstEvent, data, 16, 16);
static_assert(sizeof(VstEvent) == 32, "VstEvent size");

// The first four offsets must equal those of VstEvent, or reading type through the generic record
// would go wrong.
TOLVANE_VST_OFFSET(VstMidiEvent, type, 0, 0);
TOLVANE_VST_OFFSET(VstMidiEvent, byteSize, 4, 4);
TOLVANE_VST_OFFSET(VstMidiEvent, deltaFrames, 8, 8);
TOLVANE_VST_OFFSET(VstMidiEvent, flags, 12, 12);
TOLVANE_VST_OFFSET(VstMidiEvent, noteLength, 16, 16);
TOLVANE_VST_OFFSET(VstMidiEvent, noteOffset, 20, 20);
TOLVANE_VST_OFFSET(VstMidiEvent, midiData, 24, 24);
TOLVANE_VST_OFFSET(VstMidiEvent, detune, 28, 28);
TOLVANE_VST_OFFSET(VstMidiEvent, noteOffVelocity, 29, 29);
TOLVANE_VST_OFFSET(VstMidiEvent, reserved1, 30, 30);
TOLVANE_VST_OFFSET(VstMidiEvent, reserved2, 31, 31);
// The true size of a MIDI event, equal to VstEvent's, whatever byteSize claims.
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");

TOLVANE_VST_OFFSET(VstPinProperties, label, 0, 0);
TOLVANE_VST_OFFSET(VstPinProperties, flags, 64, 64);
TOLVANE_VST_OFFSET(VstPinProperties, arrangementType, 68, 68);
TOLVANE_VST_OFFSET(VstPinProperties, shortLabel, 72, 72);
TOLVANE_VST_OFFSET(VstPinProperties, future, 80, 80);
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties size");

// Also proves that the three unlisted floats before it take exactly 12 bytes.
TOLVANE_VST_OFFSET(VstParameterProperties, label, 12, 12);
TOLVANE_VST_OFFSET(VstParameterProperties, flags, 76, 76);
TOLVANE_VST_OFFSET(VstParameterProperties, minInteger, 80, 80);
// maxInteger is held to 84 by this offset and minInteger's, as largeStepInteger is to 92 by
// shortLabel's.
TOLVANE_VST_OFFSET(VstParameterProperties, stepInteger, 88, 88);
TOLVANE_VST_OFFSET(VstParameterProperties, shortLabel, 96, 96);
TOLVANE_VST_OFFSET(VstParameterProperties, displayIndex, 104, 104);
TOLVANE_VST_OFFSET(VstParameterProperties, category, 106, 106);
TOLVANE_VST_OFFSET(VstParameterProperties, numParametersInCategory, 108, 108);
TOLVANE_VST_OFFSET(VstParameterProperties, categoryLabel, 112, 112);
TOLVANE_VST_OFFSET(VstParameterProperties, future, 136, 136);
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties size");

TOLVANE_VST_OFFSET(ERect, top, 0, 0);
TOLVANE_VST_OFFSET(ERect, left, 2, 2);
TOLVANE_VST_OFFSET(ERect, bottom, 4, 4);
TOLVANE_VST_OFFSET(ERect, right, 6, 6);
static_assert(sizeof(ERect) == 8, "ERect size");

TOLVANE_VST_OFFSET(VstKeyCode, character, 0, 0);
TOLVANE_VST_OFFSET(VstKeyCode, virt, 4, 4);
TOLVANE_VST_OFFSET(VstKeyCode, modifier, 5, 5);
// The fields end at 6; the alignment of character rounds the size up to 8, leaving 2 unused bytes
// at the end.
static_assert(sizeof(VstKeyCode) == 8, "VstKeyCode size");

#undef TOLVANE_VST_OFFSET

} // namespace tolvane
