// A tiny VST3 plug-in of our own that the test hosts and the real hosts' scanners load before the real
// shell does: one object serving as component and controller, stereo through a gain, one parameter
// ("Gain", plain 0..2) applied at its queue points' sample offsets, an event bus on which a note-on mutes
// the output from its sample offset and a note-off unmutes it, and a state of a magic word and the gain.
#include "Vst3Controller.h"
#include "Vst3Factory.h"
#include "Vst3Text.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define TOLVANE_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVANE_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolvane::vst3 {
namespace {

constexpr Uid kProbeClassId = makeUid(0x7A3C0B51, 0x2E8D4F60, 0x9B1A53C7, 0x44D2E0F9);
constexpr ParamID kGainId = 0;
constexpr char kStateMagic[4] = {'T', 'P', 'R', 'B'};

// Counted in Probe's constructor and destructor, so it follows the objects themselves and not
// their references.
std::atomic<int> liveObjects{0};

// Processor and controller share one set of fields, so a gain set through the controller side is
// the one process() uses, with no messages between two halves. Lifetime is by reference count
// alone.
class Probe final : public IComponent, public IAudioProcessor, public IEditController {
public:
    Probe() { ++liveObjects; }

    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override {
        if (obj == nullptr) {
            return kInvalidArgument;
        }
        *obj = nullptr;
        // IComponent and IEditController both derive from IPluginBase, so a direct cast of this to
        // a shared base would be ambiguous. Going through IComponent settles that and returns the
        // same FUnknown pointer each time, which hosts may compare for identity.
        if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPluginBase::iid) ||
            sameUid(interfaceId, IComponent::iid)) {
            *obj = static_cast<IComponent*>(this);
        } else if (sameUid(interfaceId, IAudioProcessor::iid)) {
            *obj = static_cast<IAudioProcessor*>(this);
        } else if (sameUid(interfaceId, IEditController::iid)) {
            *obj = static_cast<IEditController*>(this);
        } else {
            return kNoInterface;
        }
        // The returned pointer carries its own reference, which the caller has to release.
        addRef();
        return kResultOk;
    }
    uint32 TOLVANE_VST3_CALL addRef() override { return ++refs_; }
    uint32 TOLVANE_VST3_CALL release() override {
        // The count is kept in a local because refs_ no longer exists after delete this.
        const uint32 left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IPluginBase, reached both as component and as controller: counted, not refused.
    tresult TOLVANE_VST3_CALL initialize(FUnknown*) override {
        ++initialized_;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL terminate() override {
        // A terminate without a matching initialize leaves the count at 0 instead of going
        // negative.
        if (initialized_ > 0) {
            --initialized_;
        }
        return kResultOk;
    }

    // IComponent
    tresult TOLVANE_VST3_CALL getControllerClassId(TUID) override { return kResultFalse; } // this object
    tresult TOLVANE_VST3_CALL setIoMode(IoMode) override { return kResultOk; }
    int32 TOLVANE_VST3_CALL getBusCount(MediaType type, BusDirection dir) override {
        // One audio bus each way and one event input; an event output gives 0. getBusInfo and
        // activateBus check their arguments against this, so a new bus starts here.
        return type == kAudio ? 1 : (type == kEvent && dir == kInput ? 1 : 0);
    }
    tresult TOLVANE_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) override {
        if (index != 0 || getBusCount(type, dir) == 0) {
            return kInvalidArgument;
        }
        bus.mediaType = type;
        bus.direction = dir;
        // For an event bus this is the number of MIDI channels, not of audio channels.
        bus.channelCount = type == kAudio ? 2 : 16;
        toUtf16(type == kEvent ? "MIDI In" : dir == kInput ? "Input" : "Output", bus.name);
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult TOLVANE_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool) override {
        return index == 0 && getBusCount(type, dir) == 1 ? kResultOk : kInvalidArgument;
    }
    tresult TOLVANE_VST3_CALL setActive(TBool) override { return kResultOk; }
    // IComponent's and IEditController's setState and getState share one signature, so one object serves
    // both: the controller's state is the component's.
    tresult TOLVANE_VST3_CALL setState(IBStream* state) override { return readState(state); }
    tresult TOLVANE_VST3_CALL getState(IBStream* state) override {
        if (state == nullptr) {
            return kInvalidArgument;
        }
        // 4 magic bytes, then the 8 bytes of the double in memory order. readState expects exactly
        // these 12.
        char bytes[12];
        std::memcpy(bytes, kStateMagic, 4);
        const double gain = gain_;
        std::memcpy(bytes + 4, &gain, 8);
        int32 written = 0;
        // A short write counts as failure even if the stream reports success, since readState
        // would refuse the truncated state.
        return state->write(bytes, sizeof bytes, &written) == kResultOk && written == 12 ? kResultOk
                                                                                         : kResultFalse;
    }

    // IAudioProcessor
    tresult TOLVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) override {
        // The counts are tested first, so the arrays are only indexed when each holds one entry.
        // Anything but stereo to stereo is declined.
        return numIns == 1 && numOuts == 1 && inputs[0] == kStereo && outputs[0] == kStereo ? kResultTrue
                                                                                            : kResultFalse;
    }
    tresult TOLVANE_VST3_CALL getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) override {
        if (index != 0) {
            return kInvalidArgument;
        }
        arr = kStereo;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL canProcessSampleSize(int32 size) override {
        return size == kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 TOLVANE_VST3_CALL getLatencySamples() override { return 0; }
    tresult TOLVANE_VST3_CALL setupProcessing(ProcessSetup& setup) override {
        // Only 32-bit samples are accepted, because process() reads and writes channelBuffers32
        // alone.
        return setup.symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
    }
    tresult TOLVANE_VST3_CALL setProcessing(TBool) override { return kResultOk; }
    // Walks the block sample by sample, with one cursor into the gain queue and one into the event
    // list. Both only move forward, so the host has to deliver each sorted by offset.
    tresult TOLVANE_VST3_CALL process(ProcessData& data) override {
        // Gain points and note events cut the block into runs; each takes effect at its own sample.
        IParamValueQueue* gainQueue = nullptr;
        if (data.inputParameterChanges != nullptr) {
            for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
                IParamValueQueue* q = data.inputParameterChanges->getParameterData(i);
                if (q != nullptr && q->getParameterId() == kGainId) {
                    // No break here: should two queues carry the gain id, the last one is used.
                    gainQueue = q;
                }
            }
        }
        // Without a queue the count is 0, and the loop condition below then never touches the null
        // pointer. The event count works the same way.
        const int32 points = gainQueue != nullptr ? gainQueue->getPointCount() : 0;
        const int32 events = data.inputEvents != nullptr ? data.inputEvents->getEventCount() : 0;
        int32 nextPoint = 0, nextEvent = 0;
        // Without a stereo pair on both sides the samples are left alone, but points and events
        // are still applied.
        const bool haveAudio = data.numInputs > 0 && data.numOutputs > 0 && data.inputs[0].numChannels >= 2 &&
                               data.outputs[0].numChannels >= 2;
        for (int32 s = 0; s < data.numSamples; ++s) {
            int32 offset = 0;
            ParamValue value = 0;
            // Takes the points due by sample s. A point at offset 64 leaves samples 0 to 63 at the
            // old gain and acts from 64 on; the value steps there, with no ramp between points.
            while (nextPoint < points && gainQueue->getPoint(nextPoint, offset, value) == kResultOk &&
                   offset <= s) {
                // Queue values are normalized: 0.25 becomes a plain gain of 0.5.
                gain_ = 2.0 * value;
                ++nextPoint;
            }
            Event e{};
            while (nextEvent < events && data.inputEvents->getEvent(nextEvent, e) == kResultOk &&
                   e.sampleOffset <= s) {
                // Pitch and channel are ignored, so a note-off unmutes whichever note it belongs
                // to. Other event types are passed over but still move the cursor.
                if (e.type == Event::kNoteOnEvent) {
                    muted_ = true;
                } else if (e.type == Event::kNoteOffEvent) {
                    muted_ = false;
                }
                ++nextEvent;
            }
            if (haveAudio) {
                // muted_ overrides the gain without changing it, so the level returns on note-off,
                // including points that arrived while muted.
                const float g = muted_ ? 0.0f : static_cast<float>(gain_);
                for (int c = 0; c < 2; ++c) {
                    data.outputs[0].channelBuffers32[c][s] = g * data.inputs[0].channelBuffers32[c][s];
                }
            }
        }
        return kResultOk;
    }
    uint32 TOLVANE_VST3_CALL getTailSamples() override { return kNoTail; }

    // IEditController
    tresult TOLVANE_VST3_CALL setComponentState(IBStream* state) override { return readState(state); }
    int32 TOLVANE_VST3_CALL getParameterCount() override { return 1; }
    tresult TOLVANE_VST3_CALL getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index != 0) {
            return kInvalidArgument;
        }
        std::memset(&info, 0, sizeof info);
        info.id = kGainId;
        toUtf16("Gain", info.title);
        toUtf16("Gain", info.shortTitle);
        toUtf16("x", info.units);
        info.stepCount = 0;
        // Normalized 0.5 is plain 1.0, the value gain_ starts with; the two have to change
        // together.
        info.defaultNormalizedValue = 0.5;
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue value, String128 out) override {
        if (id != kGainId || out == nullptr) {
            return kInvalidArgument;
        }
        char text[32];
        // Shows the plain value: normalized 0.75 reads "1.50".
        std::snprintf(text, sizeof text, "%.2f", 2.0 * value);
        toUtf16(text, out, 128);
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL getParamValueByString(ParamID id, char16* text, ParamValue& value) override {
        if (id != kGainId || text == nullptr) {
            return kInvalidArgument;
        }
        const std::string s = toUtf8(text, 128);
        char* end = nullptr;
        const double plain = std::strtod(s.c_str(), &end);
        // Infinity and NaN are refused here because the clamp below would turn them into ordinary
        // values, NaN into 0.
        if (end == s.c_str() || !std::isfinite(plain)) {
            return kResultFalse;
        }
        // Out-of-range text is clamped, not refused: "1.5" gives 0.75, and "3" gives 1.5, cut to
        // 1.0.
        value = std::fmin(1.0, std::fmax(0.0, plain / 2.0));
        return kResultOk;
    }
    // The scale of 2 recurs in process(), the text conversions and the get and set calls; a new
    // range has to reach them all, and readState's limit too.
    ParamValue TOLVANE_VST3_CALL normalizedParamToPlain(ParamID, ParamValue v) override { return 2.0 * v; }
    ParamValue TOLVANE_VST3_CALL plainParamToNormalized(ParamID, ParamValue v) override { return v / 2.0; }
    ParamValue TOLVANE_VST3_CALL getParamNormalized(ParamID id) override {
        return id == kGainId ? gain_ / 2.0 : 0.0;
    }
    tresult TOLVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override {
        if (id != kGainId) {
            return kInvalidArgument;
        }
        gain_ = 2.0 * value;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* TOLVANE_VST3_CALL createView(FIDString) override { return nullptr; }

private:
    // Private, so outside code cannot delete a Probe or put one on the stack; it ends through
    // release().
    ~Probe() { --liveObjects; }

    // Serves setState and setComponentState alike, so a host that restores both simply loads the
    // same gain again. The gain is stored only after every check has passed; a refused state
    // changes nothing.
    tresult readState(IBStream* state) {
        if (state == nullptr) {
            return kInvalidArgument;
        }
        // Room for one byte more than a valid state: a longer stream yields 13 and fails the test
        // for 12.
        char bytes[13];
        int32 got = 0;
        if (state->read(bytes, sizeof bytes, &got) != kResultOk || got != 12 ||
            std::memcmp(bytes, kStateMagic, 4) != 0) {
            return kResultFalse;
        }
        double gain = 0;
        std::memcpy(&gain, bytes + 4, 8);
        // Written as a negation so that NaN, which fails every comparison, is refused as well.
        if (!(gain >= 0.0 && gain <= 2.0)) {
            return kResultFalse;
        }
        gain_ = gain;
        return kResultOk;
    }

    // Starts at 1: the creator holds the first reference without calling addRef.
    std::atomic<uint32> refs_{1};
    int initialized_ = 0;
    // Kept as the plain value; normalized values are doubled on the way in and halved on the way
    // out.
    double gain_ = 1.0;
    bool muted_ = false;
};

FUnknown* createProbe() {
    // The cast picks one of several FUnknown bases, the same one queryInterface returns. The
    // caller owns the single reference.
    return static_cast<IComponent*>(new Probe);
}

const ClassDescription kProbeClass{kProbeClassId, "TolvaneProbe", "Tolvane tests",
                                   "1.0.0",       "Fx",           createProbe};
// Defined after kProbeClass, from which it is constructed; objects in one source file are
// initialized in order of definition.
SingleClassFactory factory(kProbeClass);

} // namespace
} // namespace tolvane::vst3

// The export a VST3 host looks up first. The factory is a static object, so each call returns the
// same address, valid while the module stays loaded.
TOLVANE_PROBE_EXPORT tolvane::vst3::IPluginFactory* TOLVANE_VST3_CALL GetPluginFactory() {
    return &tolvane::vst3::factory;
}
// Linux hosts call ModuleEntry after loading and ModuleExit before unloading, and expect both
// exports; there is nothing to set up here.
TOLVANE_PROBE_EXPORT bool ModuleEntry(void*) {
    return true;
}
TOLVANE_PROBE_EXPORT bool ModuleExit() {
    return true;
}
// Objects of the probe still alive: the test hosts check that releasing frees everything.
TOLVANE_PROBE_EXPORT int tolvaneProbeLiveObjects() {
    return tolvane::vst3::liveObjects.load();
}
