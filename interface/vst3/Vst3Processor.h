// The processing side of a VST3 component: IComponent, IAudioProcessor and the records of one audio
// block (buses, audio buffers, parameter queues, the event list).
#pragma once

#include "Vst3Base.h"

namespace tolvane::vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using Sample32 = float;
using Sample64 = double;

// These enums are unnamed and their types are all aliases of int32, so swapping a media type and a
// bus direction in a call compiles without complaint.
enum : MediaType { kAudio = 0, kEvent = 1 };
enum : BusDirection { kInput = 0, kOutput = 1 };
enum : BusType { kMain = 0, kAux = 1 };
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// Each speaker is one bit, so the number of set bits is the channel count: kStereo is 1 | 2 = 3,
// two channels.
constexpr SpeakerArrangement kSpeakerL = 1 << 0;
constexpr SpeakerArrangement kSpeakerR = 1 << 1;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// The getTailSamples answer of a processor whose output ends with its input.
constexpr uint32 kNoTail = 0;

struct BusInfo {
    enum : uint32 { kDefaultActive = 1 << 0 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Hosts look up buses by media type, direction and index, so an index is valid only below
// getBusCount for that same pair.
class IComponent : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    // An output despite its type: the array parameter is a plain pointer, through which the
    // implementation writes 16 bytes.
    virtual tresult TOLVANE_VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult TOLVANE_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 TOLVANE_VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult TOLVANE_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                                 BusInfo& bus) = 0;
    virtual tresult TOLVANE_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult TOLVANE_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                                  TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL setActive(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

// Announced through setupProcessing before the component is activated. maxSamplesPerBlock is an
// upper limit, and a block's numSamples may be smaller, so buffers sized here must not be assumed
// to be filled.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // In a stereo bus, 2 marks only the right channel silent and 3 marks both.
    uint64 silenceFlags; // bit c: channel c is silent
    // Both members occupy the same pointer. symbolicSampleSize in ProcessData tells which one to
    // read: kSample32 means channelBuffers32. Each entry points to one channel's samples.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// The points of one parameter within a block, sorted by sample offset.
class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    virtual ParamID TOLVANE_VST3_CALL getParameterId() = 0;
    virtual int32 TOLVANE_VST3_CALL getPointCount() = 0;
    // The sample offset counts from the start of the current block, not from the start of
    // playback.
    virtual tresult TOLVANE_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult TOLVANE_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

// One queue per changed parameter. A reader walks getParameterData up to getParameterCount, takes
// the id from each queue and then walks its points; a parameter without a queue keeps its value.
class IParameterChanges : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    virtual int32 TOLVANE_VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* TOLVANE_VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* TOLVANE_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

// Events. Only notes and MIDI-style data are read; the other members keep the union's size.
struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity; // 0..1
    int32 length;
    int32 noteId;
};

// Not a prefix of NoteOnEvent: velocity is at offset 4 here and tuning comes last, whereas a
// note-on has tuning at 4 and velocity at 8. Reading one as the other would swap meanings.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    uint32 size;
    uint32 type;
    // Points to memory outside the event, so copying an Event does not copy these bytes. Data
    // needed after the process call must be copied out.
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};

struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const char16* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    // The four 16-bit fields fill 8 bytes, so the pointer follows without padding. ScaleEvent has
    // only three and gets two bytes of padding before its pointer.
    uint16 textLen;
    const char16* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const char16* text;
};

struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// A tagged union: `type` says which member is valid, and it must be checked before any member is
// read.
struct Event {
    enum : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };
    // Belongs in `flags`, not in `type`, although its value 1 equals kNoteOffEvent.
    enum : uint16 { kIsLive = 1 << 0 };
    int32 busIndex;
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
    virtual int32 TOLVANE_VST3_CALL getEventCount() = 0;
    // Fills the caller's record, with an index below getEventCount.
    virtual tresult TOLVANE_VST3_CALL getEvent(int32 index, Event& e) = 0;
    virtual tresult TOLVANE_VST3_CALL addEvent(Event& e) = 0;

protected:
    ~IEventList() = default;
};

struct ProcessContext; // transport; not read

// What the host passes for one block. inputs and outputs are arrays of numInputs and numOutputs
// buses. The parameter and event lists may be null, and a call with numSamples 0 can still deliver
// parameter changes, so these cases need handling before buffers are touched.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    // The host proposes one arrangement per bus; kResultTrue accepts them all and kResultFalse
    // refuses. After a refusal it can ask getBusArrangement for what the processor uses.
    virtual tresult TOLVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                         SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult TOLVANE_VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                                        SpeakerArrangement& arr) = 0;
    // Answers a tresult, so yes is kResultTrue, which is 0.
    virtual tresult TOLVANE_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 TOLVANE_VST3_CALL getLatencySamples() = 0;
    // Called while the component is inactive. The usual order is setupProcessing,
    // IComponent::setActive(1), setProcessing(1), then process for each block, with the two
    // switches undone in reverse. Memory is best allocated before process, which runs on the audio
    // thread.
    virtual tresult TOLVANE_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult TOLVANE_VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 TOLVANE_VST3_CALL getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

static_assert(sizeof(BusInfo) == 276, "BusInfo size");
// Three 32-bit fields come before the name, and its 256 bytes end at 268.
TOLVANE_VST3_OFFSET(BusInfo, name, 12, 12);
TOLVANE_VST3_OFFSET(BusInfo, busType, 268, 268);
TOLVANE_VST3_OFFSET(BusInfo, flags, 272, 272);
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo size");

TOLVANE_VST3_OFFSET(ProcessSetup, maxSamplesPerBlock, 8, 8);
// The three integers end at 12, and the double is aligned to 8, leaving four bytes of padding.
TOLVANE_VST3_OFFSET(ProcessSetup, sampleRate, 16, 16);
static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup size");

TOLVANE_VST3_OFFSET(AudioBusBuffers, silenceFlags, 8, 8);
TOLVANE_VST3_OFFSET(AudioBusBuffers, channelBuffers32, 16, 16);
// With 32-bit pointers the union ends at 20 and the size is rounded up to 24, so both builds
// agree.
static_assert(sizeof(AudioBusBuffers) == 24, "AudioBusBuffers size");

TOLVANE_VST3_OFFSET(ProcessData, numOutputs, 16, 16);
// Five integers end at 20. A 4-byte pointer can start there, while an 8-byte one moves to 24.
// Seven pointers follow, giving 20 + 28 = 48 and 24 + 56 = 80 bytes in total.
TOLVANE_VST3_OFFSET(ProcessData, inputs, 20, 24);
TOLVANE_VST3_OFFSET(ProcessData, outputs, 24, 32);
TOLVANE_VST3_OFFSET(ProcessData, inputParameterChanges, 28, 40);
TOLVANE_VST3_OFFSET(ProcessData, outputParameterChanges, 32, 48);
TOLVANE_VST3_OFFSET(ProcessData, inputEvents, 36, 56);
TOLVANE_VST3_OFFSET(ProcessData, outputEvents, 40, 64);
TOLVANE_VST3_OFFSET(ProcessData, processContext, 44, 72);
static_assert(sizeof(ProcessData) == (sizeof(void*) == 8 ? 80 : 48), "ProcessData size");

static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16, "note event sizes");
TOLVANE_VST3_OFFSET(NoteOnEvent, velocity, 8, 8);
TOLVANE_VST3_OFFSET(NoteOffEvent, velocity, 4, 4);
TOLVANE_VST3_OFFSET(DataEvent, bytes, 8, 8);
TOLVANE_VST3_OFFSET(Event, sampleOffset, 4, 4);
TOLVANE_VST3_OFFSET(Event, ppqPosition, 8, 8);
TOLVANE_VST3_OFFSET(Event, flags, 16, 16);
TOLVANE_VST3_OFFSET(Event, type, 18, 18);
// `type` ends at 20, but the union contains a double and starts at the next multiple of 8.
TOLVANE_VST3_OFFSET(Event, noteOn, 24, 24);
// The union takes 24 bytes after offset 24. On 64-bit builds the text expression event sets that
// size; on 32-bit ones it is the 20-byte note-on, rounded up for alignment. A larger member would
// change the stride of every event array.
static_assert(sizeof(Event) == 48, "Event size");

} // namespace tolvane::vst3
