/*
 * Presents one ShellCore to a VST3 host as component, processor, controller and unit info in a
 * single object, so state set through one interface is seen by the others. process() opens a
 * block, feeds it the input notes and then the sorted parameter points, and closes it; sliceDone()
 * turns the core's MIDI output into host events while outputEvents_ is set. Edits made in a block
 * return through the output parameter changes, other edits through the component handler. The rate
 * and block size from setupProcessing() reach the core only while it is suspended.
 */
#include "Vst3Harmonizer.h"

#include "NoteFollower.h"
#include "Vst3EditorView.h"
#include "Vst3Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane::vst3 {
namespace {

// Points kept of one block: every queue's last point, and as many of the others as fit (evenly spread
// over a queue that has more than its share).
constexpr int kMaxPoints = 4096;
// What one block reads of a host's lists, whatever counts it claims: the queues (one per parameter in
// any session), and the events (far more than a block's MIDI list keeps).
constexpr int32 kMaxQueues = 1024;
constexpr int32 kMaxEventsWalked = 1 << 16;
// Room set aside by the constructor, so that up to 64 edits in a block need no allocation on the
// audio thread.
constexpr int kMaxBlockEdits = 64;

// Stable and in place: std::stable_sort may take a buffer from the heap, which the audio thread must not.
template <class T, class Less> void insertionSort(std::vector<T>& v, Less less) {
    for (std::size_t i = 1; i < v.size(); ++i) {
        const T item = v[i];
        std::size_t j = i;
        // The shift stops at an equal item, so two points at one offset keep the order in which
        // they were read.
        for (; j > 0 && less(item, v[j - 1]); --j) {
            v[j] = v[j - 1];
        }
        v[j] = item;
    }
}

// The preset parameter is the program-change parameter of the preset list (ShellCore's host mapping).
bool isPreset(ParamID id) {
    return id == static_cast<ParamID>(ShellCore::kPresetParam);
}

} // namespace

std::atomic<int>& Vst3Harmonizer::liveObjects() {
    // A function-local static is built on first use, so the count is ready whatever order the
    // module's globals are initialised in.
    static std::atomic<int> count{0};
    return count;
}

Vst3Harmonizer::Vst3Harmonizer() : core_(this) {
    core_.makeEditor();
    // readPoints() can exceed kMaxPoints by at most one point per queue, through its minimum of
    // one each, so push_back stays within this room during a block.
    points_.reserve(kMaxPoints + kMaxQueues);
    queues_.reserve(kMaxQueues);
    blockEdits_.reserve(kMaxBlockEdits);
    // Counted last: if anything above throws, the destructor does not run and the count stays
    // right.
    ++liveObjects();
}

Vst3Harmonizer::~Vst3Harmonizer() {
    // A view that is still known must lose its pointer to this object before the members go.
    if (view_ != nullptr) {
        view_->detachFromPlugin();
    }
    --liveObjects();
}

tresult Vst3Harmonizer::queryInterface(const TUID interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    // FUnknown is a base of several of the interfaces, so a plain cast would be ambiguous. Going
    // through IComponent gives the same pointer each time, which hosts rely on when they compare
    // identities.
    if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPluginBase::iid) ||
        sameUid(interfaceId, IComponent::iid)) {
        *obj = static_cast<IComponent*>(this);
    } else if (sameUid(interfaceId, IAudioProcessor::iid)) {
        *obj = static_cast<IAudioProcessor*>(this);
    } else if (sameUid(interfaceId, IEditController::iid)) {
        *obj = static_cast<IEditController*>(this);
    } else if (sameUid(interfaceId, IUnitInfo::iid)) {
        *obj = static_cast<IUnitInfo*>(this);
    } else {
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 Vst3Harmonizer::addRef() {
    return ++refs_;
}

uint32 Vst3Harmonizer::release() {
    const uint32 left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult Vst3Harmonizer::initialize(FUnknown*) {
    // Counted, because a host may initialise the one object both as component and as controller.
    ++initialized_;
    return kResultOk;
}

tresult Vst3Harmonizer::terminate() {
    // After two initialize calls the first terminate leaves the handler in place and the second
    // drops it. A surplus terminate does not take the count below zero.
    if (initialized_ > 0 && --initialized_ == 0) {
        handler_ = nullptr;
    }
    return kResultOk;
}

// --- IComponent

tresult Vst3Harmonizer::getControllerClassId(TUID) {
    return kNotImplemented;
} // this object is the controller
tresult Vst3Harmonizer::setIoMode(IoMode) {
    return kResultOk;
}

// Also serves getBusInfo() and activateBus() as the test for a valid type and direction, so a new
// bus has to be added here first.
int32 Vst3Harmonizer::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio) {
        return dir == kInput || dir == kOutput ? 1 : 0;
    }
    // The event output carries "midi out": the lead and the harmony voices as notes.
    return type == kEvent && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult Vst3Harmonizer::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (index != 0 || getBusCount(type, dir) == 0) {
        return kInvalidArgument;
    }
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = type;
    bus.direction = dir;
    // Two audio channels, or the sixteen MIDI channels of an event bus.
    bus.channelCount = type == kAudio ? 2 : 16;
    toUtf16(type == kEvent  ? (dir == kInput ? "MIDI In" : "MIDI Out")
            : dir == kInput ? "Input"
                            : "Output",
            bus.name);
    // The event output is an auxiliary bus, off until a host switches it on.
    const bool eventOut = type == kEvent && dir == kOutput;
    bus.busType = eventOut ? kAux : kMain;
    bus.flags = eventOut ? 0u : static_cast<std::uint32_t>(BusInfo::kDefaultActive);
    return kResultOk;
}

tresult Vst3Harmonizer::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult Vst3Harmonizer::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    // Only checks that the bus exists; the requested state is not stored.
    return index == 0 && getBusCount(type, dir) == 1 ? kResultOk : kInvalidArgument;
}

tresult Vst3Harmonizer::setActive(TBool state) {
    // Acts on changes only, so a repeated call neither resumes nor suspends the core twice. The
    // core is configured before it resumes, with whatever setupProcessing() stored last.
    if (state != 0 && !active_) {
        core_.configure(rate_, maxBlock_);
        core_.resume();
        active_ = true;
    } else if (state == 0 && active_) {
        core_.suspend();
        active_ = false;
    }
    return kResultOk;
}

tresult Vst3Harmonizer::readBank(IBStream* state) {
    std::vector<std::uint8_t> bytes;
    // Answers the number of bytes read, or -1 when the stream fails. It uses state unchecked,
    // which holds because the null test below comes first in the condition.
    const auto read = [state](std::uint8_t* buffer, std::size_t room) -> std::int64_t {
        int32 got = 0;
        return state->read(buffer, static_cast<int32>(room), &got) == kResultOk ? got : -1;
    };
    if (state == nullptr || !ShellCore::readStream(read, bytes)) {
        return kInvalidArgument;
    }
    return core_.loadBank(bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
}

tresult Vst3Harmonizer::setState(IBStream* state) {
    return readBank(state);
}

tresult Vst3Harmonizer::getState(IBStream* state) {
    if (state == nullptr) {
        return kInvalidArgument;
    }
    const auto write = [state](const std::uint8_t* bytes, std::size_t count) -> std::int64_t {
        int32 wrote = 0;
        // One call offers the stream at most 65536 bytes, which also keeps the count within int32.
        // The answer tells the core how many were taken, or -1 on failure.
        const int32 n = static_cast<int32>(std::min<std::size_t>(count, 1u << 16));
        return state->write(const_cast<std::uint8_t*>(bytes), n, &wrote) == kResultOk ? wrote : -1;
    };
    return core_.saveBankTo(write) ? kResultOk : kResultFalse;
}

// --- IAudioProcessor

tresult Vst3Harmonizer::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                           SpeakerArrangement* outputs, int32 numOuts) {
    // One stereo input with one stereo output is the only arrangement accepted; a refusal changes
    // nothing.
    const bool stereo = numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
                        inputs[0] == kStereo && outputs[0] == kStereo;
    return stereo ? kResultTrue : kResultFalse;
}

tresult Vst3Harmonizer::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput)) {
        return kInvalidArgument;
    }
    arr = kStereo;
    return kResultOk;
}

tresult Vst3Harmonizer::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultTrue : kResultFalse;
}
uint32 Vst3Harmonizer::getLatencySamples() {
    return 0;
}

tresult Vst3Harmonizer::setupProcessing(ProcessSetup& setup) {
    // The negated comparison refuses a NaN rate along with zero and negative ones.
    if (setup.symbolicSampleSize != kSample32 || !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock <= 0) {
        return kResultFalse;
    }
    rate_ = setup.sampleRate;
    maxBlock_ = setup.maxSamplesPerBlock;
    // An active core is suspended around the change. An inactive one gets the new values at the
    // next setActive().
    if (active_) {
        core_.suspend();
        core_.configure(rate_, maxBlock_);
        core_.resume();
    }
    return kResultOk;
}

tresult Vst3Harmonizer::setProcessing(TBool) {
    return kResultOk;
}
uint32 Vst3Harmonizer::getTailSamples() {
    return kNoTail;
}

// Translates the MIDI the core has just produced. Its offsets count from the start of the slice,
// so an event at 5 in a slice starting at 128 goes out at sample 133. Without an output list the
// loop does not run.
void Vst3Harmonizer::sliceDone(int start) {
    IEventList* out = outputEvents_;
    const MidiOutBuffer& sent = core_.midiOutEvents();
    for (int i = 0; out != nullptr && i < sent.count(); ++i) {
        const std::uint8_t* b = sent[i].bytes;
        Event e{};
        e.busIndex = 0;
        e.sampleOffset = start + sent[i].offset;
        // The high half of the status byte is the message and the low half the channel. The bytes
        // 0x91, 60, 64 become a note-on for channel 1, pitch 60, with a velocity of 64/127, about
        // 0.50.
        const int kind = b[0] & 0xF0;
        const auto channel = static_cast<int16>(b[0] & 0x0F);
        if (kind == 0x90 && b[2] != 0) {
            e.type = Event::kNoteOnEvent;
            e.noteOn = NoteOnEvent{
                channel, static_cast<int16>(b[1]), 0.0f, static_cast<float>(b[2]) / 127.0f, 0, -1};
        } else if (kind == 0x80 || kind == 0x90) {
            e.type = Event::kNoteOffEvent;
            e.noteOff = NoteOffEvent{channel, static_cast<int16>(b[1]), 0.0f, -1, 0.0f};
        } else if (kind == 0xE0) {
            // VST3 has no pitch-bend event of its own, so the two 7-bit halves travel as a legacy
            // controller event, the low half first.
            e.type = Event::kLegacyMIDICCOutEvent;
            e.midiCCOut = LegacyMIDICCOutEvent{static_cast<uint8>(kPitchBend), static_cast<int8>(channel),
                                               static_cast<int8>(b[1]), static_cast<int8>(b[2])};
        } else {
            continue;
        }
        out->addEvent(e);
    }
}

tresult Vst3Harmonizer::process(ProcessData& data) {
    // A negative count is no block at all: refused before it enters any arithmetic.
    if (data.numSamples < 0) {
        return kInvalidArgument;
    }
    const int32 frames = data.numSamples;
    // Audio runs only with two usable channels each way, on an active core, within the configured
    // block size. Otherwise the core gets null buffers but still receives notes and points, so a
    // call with zero samples can deliver parameter changes.
    const bool audio =
        frames > 0 && data.numInputs > 0 && data.numOutputs > 0 && data.inputs != nullptr &&
        data.outputs != nullptr && data.inputs[0].numChannels >= 2 && data.outputs[0].numChannels >= 2 &&
        data.inputs[0].channelBuffers32 != nullptr && data.outputs[0].channelBuffers32 != nullptr &&
        data.inputs[0].channelBuffers32[0] != nullptr && data.inputs[0].channelBuffers32[1] != nullptr &&
        data.outputs[0].channelBuffers32[0] != nullptr && data.outputs[0].channelBuffers32[1] != nullptr &&
        frames <= maxBlock_ && active_;
    // Emptied before beginBlock() receives the pointer, since the edits are read back after
    // endBlock().
    blockEdits_.clear();
    outputEvents_ = data.outputEvents;
    core_.beginBlock(audio ? data.inputs[0].channelBuffers32 : nullptr,
                     audio ? data.outputs[0].channelBuffers32 : nullptr, frames, &blockEdits_);
    // Notes of the event bus as MIDI bytes (the harmonizer's MIDI rules apply to them unchanged).
    if (IEventList* events = data.inputEvents) {
        const int32 count = std::min(events->getEventCount(), kMaxEventsWalked);
        for (int32 i = 0; i < count; ++i) {
            Event e{};
            if (events->getEvent(i, e) != kResultOk || e.busIndex != 0) {
                continue;
            }
            // A MIDI status byte has room for channels 0 to 15 only, so notes on others are passed
            // over.
            if (e.type == Event::kNoteOnEvent && e.noteOn.channel >= 0 && e.noteOn.channel < 16) {
                core_.blockNote(
                    noteEvent(e.sampleOffset, e.noteOn.channel, e.noteOn.pitch, true, e.noteOn.velocity));
            } else if (e.type == Event::kNoteOffEvent && e.noteOff.channel >= 0 && e.noteOff.channel < 16) {
                core_.blockNote(noteEvent(e.sampleOffset, e.noteOff.channel, e.noteOff.pitch, false, 0.0));
            }
        }
    }
    // Parameter points, in time order; the block is cut at each so that it takes effect at its sample.
    readPoints(data.inputParameterChanges);
    // The queues are read one after another, so their points must be interleaved by offset before
    // the core sees them.
    insertionSort(points_, [](const Point& a, const Point& b) { return a.offset < b.offset; });
    for (const Point& p : points_) {
        core_.blockPoint(p.offset, p.index, p.value);
    }
    core_.endBlock();
    // The list belongs to this call; a null pointer keeps later callbacks from writing to it.
    outputEvents_ = nullptr;
    // No audio was rendered, so the channels the host did supply are filled with zeros instead of
    // keeping old contents. Each pointer is tested, as null channels are one reason to get here.
    if (!audio && frames > 0 && data.numOutputs > 0 && data.outputs != nullptr &&
        data.outputs[0].channelBuffers32 != nullptr) {
        for (int32 c = 0; c < data.outputs[0].numChannels; ++c) {
            if (float* o = data.outputs[0].channelBuffers32[c]) {
                std::fill(o, o + frames, 0.0f);
            }
        }
    }
    if (frames > 0 && data.numOutputs > 0 && data.outputs != nullptr) {
        // Zero marks no channel as silent, so the host reads the buffers even where they hold only
        // zeros.
        data.outputs[0].silenceFlags = 0;
    }
    // Changes the block made (a MIDI program change recalls a preset) go back to the host.
    if (data.outputParameterChanges != nullptr) {
        for (const ShellEdit& e : blockEdits_) {
            int32 queueIndex = 0, pointIndex = 0;
            const ParamID id = static_cast<ParamID>(e.index);
            if (IParamValueQueue* q = data.outputParameterChanges->addParameterData(id, queueIndex)) {
                // The value is read after the block has ended, so a parameter edited twice reports
                // its final value both times.
                q->addPoint(0, getParamNormalized(id), pointIndex);
            }
        }
    }
    return kResultOk;
}

// Works in two passes, because the share of each queue depends on the total over all of them. The
// first notes the usable queues and adds up their points, the second reads the points chosen.
void Vst3Harmonizer::readPoints(IParameterChanges* changes) {
    points_.clear();
    queues_.clear();
    if (changes == nullptr) {
        return;
    }
    std::int64_t total = 0;
    const int32 count = std::min(changes->getParameterCount(), kMaxQueues);
    for (int32 q = 0; q < count; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) {
            continue;
        }
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        // Ids are table indices, so this drops parameters the core does not have, along with empty
        // queues.
        if (id >= static_cast<ParamID>(core_.paramCount()) || points <= 0) {
            continue;
        }
        queues_.push_back({queue, id, points});
        total += points;
    }
    // Over the room, each queue keeps a share in proportion to its points, at least its last one.
    const bool all = total <= kMaxPoints;
    for (const Queue& queue : queues_) {
        const std::int64_t n = queue.points;
        // With 8192 points in total, a queue of 6000 keeps 3000. A queue with one point would
        // round down to none, so it is raised to one. The product is formed in 64 bits, as it can
        // pass the int32 range.
        const std::int64_t kept = all ? n : std::max<std::int64_t>(1, n * kMaxPoints / total);
        for (std::int64_t k = 0; k < kept; ++k) {
            // Picks the end of each of the equal stretches: 4 kept of 10 gives points 1, 4, 6 and
            // 9. The last pick is n - 1 in every case, so the value a queue ends on is not lost.
            const auto p = static_cast<int32>(all ? k : (k + 1) * n / kept - 1);
            int32 offset = 0;
            ParamValue value = 0;
            // NaN and infinite values are dropped here, before they can reach the core.
            if (queue.queue->getPoint(p, offset, value) == kResultOk && std::isfinite(value)) {
                points_.push_back(
                    {std::max<int32>(0, offset), static_cast<int32>(queue.id), static_cast<float>(value)});
            }
        }
    }
}

// --- IEditController

tresult Vst3Harmonizer::setComponentState(IBStream* state) {
    // The component state is ours already (one object); the host's copy is read only to be checked.
    return state == nullptr ? kInvalidArgument : kResultOk;
}

int32 Vst3Harmonizer::getParameterCount() {
    return core_.paramCount();
}

tresult Vst3Harmonizer::getParameterInfo(int32 index, ParameterInfo& info) {
    if (index < 0 || index >= core_.paramCount()) {
        return kInvalidArgument;
    }
    const ParamInfo& row = core_.param(index);
    std::memset(&info, 0, sizeof info);
    // The id is the row's index in the core's table. Every other method casts ids back to indices
    // on that assumption.
    info.id = static_cast<ParamID>(index);
    toUtf16(row.name != nullptr ? row.name : "", info.title);
    toUtf16(row.name != nullptr ? row.name : "", info.shortTitle);
    toUtf16(row.unit != nullptr ? row.unit : "", info.units);
    info.stepCount = core_.hostSteps(index);
    info.defaultNormalizedValue = row.defaultValue();
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    if (row.kind == ParamKind::list) {
        info.flags |= ParameterInfo::kIsList;
    }
    // The preset row overrides what was filled in above: it is flagged as the program selector, is
    // shown as a list, and has 0 as its default.
    if (isPreset(info.id)) {
        info.defaultNormalizedValue = 0.0;
        info.flags |= ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    }
    return kResultOk;
}

tresult Vst3Harmonizer::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
    // The text is written with a limit of 128 units, so the host's buffer must be that long.
    if (id >= static_cast<ParamID>(core_.paramCount()) || string == nullptr || !std::isfinite(value)) {
        return kInvalidArgument;
    }
    const std::string text = isPreset(id) ? core_.presetName(core_.presetOf(value))
                                          : core_.valueText(static_cast<int>(id), static_cast<float>(value));
    toUtf16(text, string, 128);
    return kResultOk;
}

tresult Vst3Harmonizer::getParamValueByString(ParamID id, char16* string, ParamValue& value) {
    if (id >= static_cast<ParamID>(core_.paramCount()) || string == nullptr) {
        return kInvalidArgument;
    }
    const std::string text = toUtf8(string, 128);
    if (isPreset(id)) {
        const int preset = core_.presetNamed(text);
        // An unknown name leaves the host's value as it was and answers kResultFalse.
        value = preset >= 0 ? core_.presetValue(preset) : value;
        return preset >= 0 ? kResultOk : kResultFalse;
    }
    float v = 0;
    if (!core_.parseValue(static_cast<int>(id), text, v)) {
        return kResultFalse;
    }
    value = v;
    return kResultOk;
}

// Plain values are the steps of stepped rows (what hosts show as numbers), the normalised value otherwise.
ParamValue Vst3Harmonizer::normalizedParamToPlain(ParamID id, ParamValue v) {
    // These conversions have no error code to return, so unknown ids and non-finite values give 0.
    if (id >= static_cast<ParamID>(core_.paramCount()) || !std::isfinite(v)) {
        return 0.0;
    }
    return core_.hostStep(static_cast<int>(id), v);
}

ParamValue Vst3Harmonizer::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (id >= static_cast<ParamID>(core_.paramCount()) || !std::isfinite(plain)) {
        return 0.0;
    }
    return core_.hostNormalized(static_cast<int>(id), plain);
}

ParamValue Vst3Harmonizer::getParamNormalized(ParamID id) {
    return id < static_cast<ParamID>(core_.paramCount()) ? core_.hostValue(static_cast<int>(id)) : 0.0;
}

tresult Vst3Harmonizer::setParamNormalized(ParamID id, ParamValue value) {
    if (id >= static_cast<ParamID>(core_.paramCount()) || !std::isfinite(value)) {
        return kInvalidArgument;
    }
    // The host's echo of a value the harmonizer already has changes nothing (above all, it does not
    // recall the current preset again over unsaved edits).
    const int index = static_cast<int>(id);
    const float v = clampNormalized(static_cast<float>(value));
    if (isPreset(id)) {
        // Compared as preset numbers, since many normalised values stand for the same preset.
        const int preset = core_.presetOf(v);
        if (preset != core_.currentPreset()) {
            core_.selectPreset(preset);
        }
    } else if (std::fabs(core_.value(index) - v) > 1e-7f) {
        core_.setValue(index, v);
    }
    // The host tells the controller of what it automates on its UI thread: an engine switch the audio
    // thread took is made ready here.
    if (core_.enginePreparationPending()) {
        core_.prepareEngine();
    }
    return kResultOk;
}

tresult Vst3Harmonizer::setComponentHandler(IComponentHandler* handler) {
    // Kept without a reference of its own. Null is accepted, and both edited() and
    // displayChanged() test for it.
    handler_ = handler;
    return kResultOk;
}

IPlugView* Vst3Harmonizer::createView(FIDString name) {
    // One view at a time: while view_ is set, a further request gets null, until viewGone() clears
    // it.
    if (name == nullptr || std::strcmp(name, kViewTypeEditor) != 0 || !core_.hasEditor() ||
        view_ != nullptr) {
        return nullptr;
    }
    // The view starts with a count of one, which passes to the host with the returned pointer.
    // view_ only remembers it and owns nothing.
    view_ = new Vst3EditorView(*this);
    return view_;
}

void Vst3Harmonizer::viewGone(Vst3EditorView* view) {
    // Only the view on record may clear it.
    if (view_ == view) {
        view_ = nullptr;
    }
}

// --- IUnitInfo

int32 Vst3Harmonizer::getUnitCount() {
    return 1;
}

tresult Vst3Harmonizer::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex != 0) {
        return kInvalidArgument;
    }
    std::memset(&info, 0, sizeof info);
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    toUtf16("Root", info.name);
    // Ties the root unit to the preset list, which lets a host show preset names for the
    // program-change parameter of the same unit.
    info.programListId = kPresetListId;
    return kResultOk;
}

int32 Vst3Harmonizer::getProgramListCount() {
    return 1;
}

tresult Vst3Harmonizer::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    if (listIndex != 0) {
        return kInvalidArgument;
    }
    std::memset(&info, 0, sizeof info);
    info.id = kPresetListId;
    toUtf16("Presets", info.name);
    info.programCount = core_.presetCount();
    return kResultOk;
}

tresult Vst3Harmonizer::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    // The index is checked against the current preset count before it is used to look up a name.
    if (listId != kPresetListId || programIndex < 0 || programIndex >= core_.presetCount() ||
        name == nullptr) {
        return kInvalidArgument;
    }
    toUtf16(core_.presetName(programIndex), name, 128);
    return kResultOk;
}

tresult Vst3Harmonizer::getProgramInfo(ProgramListID, int32, const char8*, String128) {
    return kResultFalse;
}
tresult Vst3Harmonizer::hasProgramPitchNames(ProgramListID, int32) {
    return kResultFalse;
}
tresult Vst3Harmonizer::getProgramPitchName(ProgramListID, int32, int16, String128) {
    return kResultFalse;
}
UnitID Vst3Harmonizer::getSelectedUnit() {
    return kRootUnitId;
}
tresult Vst3Harmonizer::selectUnit(UnitID unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult Vst3Harmonizer::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    // There is a single unit, so every bus belongs to it and the arguments are not examined.
    unitId = kRootUnitId;
    return kResultOk;
}

tresult Vst3Harmonizer::setUnitProgramData(int32, int32, IBStream*) {
    return kNotImplemented;
}

// --- ShellListener

void Vst3Harmonizer::edited(const ShellEdit& edit) {
    // Without a handler there is nobody to tell, and an index outside the table has no parameter
    // id.
    if (handler_ == nullptr || edit.index < 0 || edit.index >= core_.paramCount()) {
        return;
    }
    const ParamID id = static_cast<ParamID>(edit.index);
    switch (edit.kind) {
    case ShellEdit::begin:
        handler_->beginEdit(id);
        break;
    case ShellEdit::perform:
        // The edit supplies only the index; the value is read from the core in the same form the
        // host gets from getParamNormalized().
        handler_->performEdit(id, getParamNormalized(id));
        break;
    case ShellEdit::end:
        handler_->endEdit(id);
        break;
    }
}

void Vst3Harmonizer::displayChanged() {
    if (handler_ != nullptr) {
        // Asks the host to read all parameter values again, which covers changes that were not
        // announced one by one.
        handler_->restartComponent(kParamValuesChanged);
    }
}

} // namespace tolvane::vst3
