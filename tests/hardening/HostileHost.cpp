/*
 * Loads the plug-in through its entry point and calls it in ways a careless host might: out of
 * order, out of range, with null pointers or odd sizes. TestHost owns one instance and routes the
 * calls, while hostCallback answers the plug-in and counts what it reports. Audio cases mostly
 * compare a render bit by bit with referenceRender, so a request that should have no effect must
 * leave no trace in the sound. The callback finds its host through file-level state without locks,
 * so cases must run one at a time. hostileCases hands the table of cases to the runner.
 */
#include "HostileHost.h"

#include "AudioEffect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace tolvane::hardening {

namespace {

// Serves both as a bad argument and as a fill for output buffers, where a sample that was not
// written then shows up as not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Must not be 0: boundedText looks for a terminator, and an untouched buffer must not seem to hold
// one.
constexpr unsigned char kCanary = 0xcc;

class TestHost;
// The host whose call into the plug-in is in progress. The callback gets only an AEffect pointer,
// which can be null while the entry point runs, so reports are credited through this instead.
TestHost* activeHost = nullptr;
// Addresses of records already closed. They are compared and never followed, since the memory
// behind them may be gone.
std::set<AEffect*> closedRecords;
int callsAfterClose = 0;

VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float);

// One plug-in instance, loaded through the entry point as a host loads it.
class TestHost {
public:
    // activeHost is set by hand around the entry call, because the plug-in can call back before
    // there is a record to return. A new record may land at the address of a closed one, so that
    // address is taken out of closedRecords; otherwise its ordinary calls would count as calls
    // after close.
    explicit TestHost(EntryProc entry) {
        TestHost* previous = activeHost;
        activeHost = this;
        effect = entry(hostCallback);
        activeHost = previous;
        if (effect != nullptr) {
            closedRecords.erase(effect);
        }
    }
    // close() clears effect, so a host closed earlier by its case is not closed again here.
    ~TestHost() { close(); }
    // A copy would hold the same record and close it a second time.
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool loaded() const { return effect != nullptr; }

    // Gives 0 when nothing is loaded, so requests after a close do no harm. effClose is turned
    // over to close(), so that the record is noted and the pointer cleared; the answer is then 1
    // whatever the plug-in returned.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        if (effect == nullptr) {
            return 0;
        }
        if (opcode == effClose) {
            close();
            return 1;
        }
        Scope scope(this);
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    void close() {
        if (effect != nullptr) {
            Scope scope(this);
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            // Noted only after the dispatcher returns: host calls made during effClose itself are
            // still allowed.
            closedRecords.insert(effect);
            effect = nullptr;
        }
    }

    // Unlike dispatch, this and getParameter do not test effect, so the instance must be loaded
    // and not yet closed.
    void setParameter(VstInt32 index, float v) {
        Scope scope(this);
        effect->setParameter(effect, index, v);
    }
    float getParameter(VstInt32 index) {
        Scope scope(this);
        return effect->getParameter(effect, index);
    }

    // The zeroed buffer makes a request that writes nothing read as an empty string, and the last
    // byte is forced to 0 so that the conversion stops inside the buffer. Text limits are not
    // tested here; boundedText does that.
    std::string text(VstInt32 opcode, VstInt32 index = 0) {
        char buffer[256];
        std::memset(buffer, 0, sizeof buffer);
        dispatch(opcode, index, 0, buffer);
        buffer[sizeof buffer - 1] = '\0';
        return buffer;
    }

    // Renders input (mono, sent to both channels) in blocks; returns left then right, one after the other.
    std::vector<float> render(const std::vector<float>& input, int block, bool replacing = true) {
        // The left channel fills the first half and the right the second: for 4096 input samples,
        // right sample 0 is at index 4096.
        std::vector<float> out(2 * input.size(), 0.0f);
        std::vector<float> inL(static_cast<std::size_t>(block)), inR(static_cast<std::size_t>(block));
        std::vector<float> outL(static_cast<std::size_t>(block)), outR(static_cast<std::size_t>(block));
        // One scope covers the whole loop, so automation reported from inside any block is
        // credited to this host.
        Scope scope(this);
        for (std::size_t pos = 0; pos < input.size(); pos += static_cast<std::size_t>(block)) {
            // The last block may be short: 5000 samples in blocks of 333 make 15 full blocks and
            // one of 5.
            const int n =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - pos));
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(pos),
                      input.begin() + static_cast<std::ptrdiff_t>(pos) + n, inL.begin());
            std::copy(inL.begin(), inL.begin() + n, inR.begin());
            // processReplacing must overwrite the outputs, so they start as NaN and a skipped
            // sample spoils the result. process adds to what is there, so it needs zeros for its
            // result to be the signal alone.
            std::fill(outL.begin(), outL.end(), replacing ? kNaN : 0.0f);
            std::fill(outR.begin(), outR.end(), replacing ? kNaN : 0.0f);
            float* ins[2] = {inL.data(), inR.data()};
            float* outs[2] = {outL.data(), outR.data()};
            if (replacing) {
                effect->processReplacing(effect, ins, outs, n);
            } else {
                effect->process(effect, ins, outs, n);
            }
            std::copy(outL.begin(), outL.begin() + n, out.begin() + static_cast<std::ptrdiff_t>(pos));
            std::copy(outR.begin(), outR.begin() + n,
                      out.begin() + static_cast<std::ptrdiff_t>(input.size() + pos));
        }
        return out;
    }

    void sendEvents(VstEvents* events) { dispatch(effProcessEvents, 0, 0, events); }

    AEffect* effect = nullptr;
    // Counts the audioMasterAutomate calls received; badAutomations counts those among them with
    // an index outside 0..103 or a value outside 0..1.
    int automations = 0;
    int badAutomations = 0;

private:
    // Puts back the host that was active before instead of null, so a call made while another host
    // is active does not lose that one.
    struct Scope {
        explicit Scope(TestHost* h) : previous(activeHost) { activeHost = h; }
        ~Scope() { activeHost = previous; }
        TestHost* previous;
    };
};

VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                       float opt) {
    // A null record is left out, as it cannot be matched to a closed instance.
    if (effect != nullptr && closedRecords.count(effect) != 0) {
        ++callsAfterClose;
    }
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        if (activeHost != nullptr) {
            ++activeHost->automations;
            // The value test is a negated range rather than two outside comparisons, because a NaN
            // fails every comparison and must count as bad.
            if (index < 0 || index >= 104 || !(opt >= 0.0f && opt <= 1.0f)) {
                ++activeHost->badAutomations;
            }
        }
        return 0;
    case audioMasterGetSampleRate:
        return 0; // hosts answer 0 while the plug-in opens
    case audioMasterGetBlockSize:
        return 0;
    default:
        return 0;
    }
}

// Answers 0 to every opcode, the version request included, which is the caller that entryPoint
// expects to be turned away.
VstIntPtr TOLVANE_VSTCALL versionZeroHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// The weights 0.7, 0.2 and 0.1 add up to 1, so the peak stays within level. The time step is fixed
// at 1/44100 s, so at another effect rate the same samples stand for another pitch.
std::vector<float> voice(int n, double hz = 220.0, double level = 0.5) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A few harmonics, so that the tracker sees a voice-like wave.
        const double t = 6.283185307179586 * hz * i / 44100.0;
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(level * (0.7 * std::sin(t) + 0.2 * std::sin(2 * t) + 0.1 * std::sin(3 * t)));
    }
    return x;
}

bool allFinite(const std::vector<float>& x) {
    for (float v : x) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

double rms(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) {
        s += static_cast<double>(v) * v;
    }
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, while two NaNs with the same bits are
// equal. Cases that also need sane audio therefore test allFinite as well.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A fresh instance, opened, at 44.1 kHz with 512-frame blocks, resumed: what a well-behaved host does.
std::vector<float> referenceRender(EntryProc entry, const std::vector<float>& input, int block = 512) {
    TestHost h(entry);
    h.dispatch(effOpen);
    h.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    h.dispatch(effSetBlockSize, 0, 512);
    h.dispatch(effMainsChanged, 0, 1);
    return h.render(input, block);
}

// A text request into a 64-byte buffer full of canaries: the text must end inside bound and nothing may be
// written at or after it.
bool boundedText(TestHost& h, VstInt32 opcode, VstInt32 index, std::size_t bound,
                 std::string* text = nullptr) {
    // bound may be at most 64. With a bound of 24 the terminator must be in bytes 0 to 23 and
    // bytes 24 to 63 must still be canaries; with 64 there is no tail and only the terminator is
    // tested. A request that writes nothing fails, since no byte is 0.
    unsigned char buffer[64];
    std::memset(buffer, kCanary, sizeof buffer);
    h.dispatch(opcode, index, 0, buffer);
    const void* nul = std::memchr(buffer, 0, bound);
    for (std::size_t i = bound; i < sizeof buffer; ++i) {
        if (buffer[i] != kCanary) {
            return false;
        }
    }
    // text is set only on success and otherwise keeps its old content, so callers test the result
    // before they compare the text.
    if (nul != nullptr && text != nullptr) {
        *text = reinterpret_cast<const char*>(buffer);
    }
    return nul != nullptr;
}

// Checks who gets an effect from the entry point and who does not, then that instances do not
// depend on each other's order of closing.
void entryPoint(const PluginModule& module, CaseReport& r) {
    EntryProc entry = module.entry();
    r.check(entry(nullptr) == nullptr, "no callback gives no effect");
    r.check(entry(versionZeroHost) == nullptr, "a caller answering version 0 gets no effect");
    r.check(module.legacyEntry() != nullptr, "the legacy entry name main is exported");
    if (module.legacyEntry() != nullptr) {
        TestHost legacy(module.legacyEntry());
        r.check(legacy.loaded() && legacy.effect->magic == kEffectMagic &&
                    legacy.effect->uniqueID == fourCharCode('q', '7', 'w', '2'),
                "main gives the same effect as VSTPluginMain");
    }
    // Many instances at once, closed in another order than opened.
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < 8; ++i) {
        hosts.push_back(std::make_unique<TestHost>(entry));
        r.check(hosts.back()->loaded(), "every instance loads");
    }
    // Closes 7, 5, 3 and 1. Clearing the vector then closes the even ones through their
    // destructors, and does nothing more to those already closed.
    for (int i = 7; i >= 0; i -= 2) {
        hosts[static_cast<std::size_t>(i)]->close();
    }
    hosts.clear();
}

void requestsBeforeOpen(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    r.check(h.loaded(), "loads");
    // The direct calls below go through the record, so the case cannot go on without one.
    if (!h.loaded()) {
        return;
    }
    r.check(h.text(effGetEffectName) == "Tolvane", "effect name before effOpen");
    r.check(h.text(effGetVendorString) == "Orlenk", "vendor before effOpen");
    r.check(h.text(effGetProductString) == "Tolvane Multivoice Vocal Transposer", "product before effOpen");
    r.check(h.dispatch(effGetVendorVersion) == 1, "vendor version before effOpen");
    r.check(h.dispatch(effGetPlugCategory) == kPlugCategEffect, "category before effOpen");
    r.check(h.dispatch(effGetVstVersion) == 2200, "interface version before effOpen");
    r.check(h.dispatch(effIdentify) == kEffectIdentify, "identification before effOpen");
    char doText[] = "2in2out";
    r.check(h.dispatch(effCanDo, 0, 0, doText) == 1, "canDo before effOpen");
    r.check(h.text(effGetProgramName) == "Init", "program name before effOpen");
    // One flag gathers all 104 rows into a single report. After the first failure the && skips the
    // remaining name requests.
    bool names = true;
    for (VstInt32 i = 0; i < 104; ++i) {
        names = names && !h.text(effGetParamName, i).empty();
        const float v = h.getParameter(i);
        names = names && v >= 0.0f && v <= 1.0f;
    }
    r.check(names, "every parameter has a name and a value before effOpen");
    // Audio before effOpen and before resume: the direct voice passes, nothing else is at stake.
    const std::vector<float> input = voice(4096);
    const std::vector<float> out = h.render(input, 512);
    r.check(allFinite(out), "output before effOpen is finite");
    // The reference was opened, given 44.1 kHz and resumed. Equal bits therefore require a new
    // instance to start with the same rate and defaults, and its audio state to be ready before
    // any resume.
    r.check(sameBits(out, referenceRender(module.entry(), input)),
            "audio before effOpen equals audio after it");
    h.dispatch(effOpen);
    r.check(h.text(effGetEffectName) == "Tolvane", "effect name after effOpen");
}

void openTwice(const PluginModule& module, CaseReport& r) {
    const std::vector<float> input = voice(8192);
    TestHost h(module.entry());
    h.dispatch(effOpen);
    h.dispatch(effOpen);
    h.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    h.dispatch(effSetBlockSize, 0, 512);
    h.dispatch(effMainsChanged, 0, 1);
    r.check(sameBits(h.render(input, 512), referenceRender(module.entry(), input)),
            "opened twice, the effect sounds as opened once");
    // This time the effect is already resumed and has played audio, so the request arrives in the
    // middle of use.
    h.dispatch(effOpen);
    r.check(h.text(effGetEffectName) == "Tolvane", "answers after a third effOpen");
}

void closeIsTheLastWord(const PluginModule& module, CaseReport& r) {
    // The counter is shared by the whole file, so it starts again here. Each inner block ends with
    // its host closed, and the count is read after the last one.
    callsAfterClose = 0;
    {
        TestHost fresh(module.entry());
        fresh.close(); // never opened
    }
    {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        h.dispatch(effMainsChanged, 0, 1);
        h.render(voice(2048), 256);
        VstMidiEvent pc{};
        pc.type = kVstMidiType;
        pc.byteSize = sizeof pc;
        pc.deltaFrames = 10;
        // 0xC0 is a MIDI program change on the first channel. Its one data byte selects program 2
        // counted from 0, and the change is due at frame 10 of the next block.
        pc.midiData[0] = static_cast<char>(0xC0);
        pc.midiData[1] = 2;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&pc);
        h.sendEvents(&events);
        h.render(voice(512), 512);
        // Exactly 1 also means that opening, resuming and the first render reported nothing. The
        // count is read after the render that follows the events, so that the change has had its
        // block to take effect.
        r.check(h.automations == 1 && h.badAutomations == 0,
                "a MIDI program change is reported once, in range");
        h.dispatch(effMainsChanged, 0, 0);
        h.close();
    }
    {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        h.dispatch(effMainsChanged, 0, 1);
        h.close(); // closed while resumed, as hosts do when a project closes
    }
    r.check(callsAfterClose == 0, "no host calls with a record after effClose");
}

// Shows that resume is not needed for correct audio: the early render must match a resumed one bit
// for bit. The level test keeps silence from passing as finite sound.
void processBeforeResume(const PluginModule& module, CaseReport& r) {
    const std::vector<float> input = voice(8192, 196.0);
    TestHost h(module.entry());
    h.dispatch(effOpen);
    const std::vector<float> early = h.render(input, 512);
    r.check(allFinite(early) && rms(early) > 0.01, "processReplacing before resume gives finite sound");
    r.check(sameBits(early, referenceRender(module.entry(), input)),
            "before resume sounds as after a resume");
    // This instance is not even opened. Its outputs start at zero, so what process adds must be
    // equal to what processReplacing wrote.
    TestHost a(module.entry());
    const std::vector<float> added = a.render(input, 512, false);
    r.check(sameBits(added, early), "process before resume adds the same signal");
}

// A good rate is set first, then the bad one through both opcodes that carry a rate. If either
// took it, the render would no longer match the 44.1 kHz reference.
void badSampleRates(const PluginModule& module, CaseReport& r) {
    const std::vector<float> input = voice(16384);
    const std::vector<float> reference = referenceRender(module.entry(), input);
    for (float rate : {0.0f, -44100.0f, -0.0f, kNaN, kInf, -kInf}) {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        h.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        h.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        // The block size of 512 is valid, so only the rate in this request is to be refused.
        h.dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, rate);
        h.dispatch(effMainsChanged, 0, 1);
        const std::vector<float> out = h.render(input, 512);
        r.check(sameBits(out, reference),
                "a sample rate of " + std::to_string(rate) + " keeps the previous rate");
    }
    // Extreme but valid rates: the effect follows them and stays finite.
    for (float rate : {1.0f, 8000.0f, 384000.0f, 1e7f}) {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        h.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        h.dispatch(effMainsChanged, 0, 1);
        r.check(allFinite(h.render(input, 512)), "finite output at " + std::to_string(rate) + " Hz");
    }
}

void badBlockSizes(const PluginModule& module, CaseReport& r) {
    const std::vector<float> input = voice(16384, 247.0);
    const std::vector<float> reference = referenceRender(module.entry(), input);
    // With 64-bit pointers this is 2 to the power 40, whose low 32 bits are all 0, so cutting it
    // to 32 bits would give 0. A 32-bit build cannot hold it and repeats INT32_MAX.
    const VstIntPtr huge = sizeof(VstIntPtr) == 8 ? static_cast<VstIntPtr>(INT64_C(1) << 40) : INT32_MAX;
    for (VstIntPtr size : {VstIntPtr{0}, VstIntPtr{-1}, VstIntPtr{INT32_MIN}, VstIntPtr{INT32_MAX}, huge}) {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        h.dispatch(effSetBlockSize, 0, size);
        h.dispatch(effSetBlockSizeAndSampleRate, 0, size, nullptr, 44100.0f);
        h.dispatch(effMainsChanged, 0, 1);
        r.check(sameBits(h.render(input, 512), reference),
                "a block size of " + std::to_string(static_cast<long long>(size)) + " changes nothing");
    }
    // Blocks of any length, announced or not, give the same samples.
    for (int block : {1, 7, 4096, 8192}) {
        TestHost h(module.entry());
        h.dispatch(effOpen);
        // Only 16 frames are announced, while up to 8192 arrive in one call. The result must
        // depend on the sample position and not on where blocks begin: 16384 samples in blocks of
        // 7 end with a block of 4.
        h.dispatch(effSetBlockSize, 0, 16);
        h.dispatch(effMainsChanged, 0, 1);
        r.check(sameBits(h.render(input, block), reference),
                "blocks of " + std::to_string(block) + " frames sound as blocks of 512");
    }
    TestHost h(module.entry());
    h.dispatch(effMainsChanged, 0, 1);
    // One sample serves both channels, and 12345 lies far from any audio value, so even a single
    // frame written would show. INT_MIN is included because it has no positive counterpart in 32
    // bits.
    float in[1] = {0.5f}, out[1] = {12345.0f};
    float* ins[2] = {in, in};
    float* outs[2] = {out, out};
    for (VstInt32 frames : {0, -1, -4096, INT_MIN}) {
        h.effect->processReplacing(h.effect, ins, outs, frames);
        h.effect->process(h.effect, ins, outs, frames);
    }
    r.check(out[0] == 12345.0f, "blocks of 0 or fewer frames write nothing");
}

void indicesOutOfRange(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    h.dispatch(effOpen);
    h.dispatch(effMainsChanged, 0, 1);
    // A snapshot of all values, compared at the end, shows whether an out-of-range write landed on
    // a real row.
    std::vector<float> before(104);
    for (VstInt32 i = 0; i < 104; ++i) {
        before[static_cast<std::size_t>(i)] = h.getParameter(i);
    }
    // 149..152 and 158..163 are the editor's own commands; everything else beyond the last row is nothing.
    for (VstInt32 index : {-1, -104, 104, 105, 148, 153, 157, 164, 1000, INT_MIN, INT_MAX}) {
        const std::string at = " at index " + std::to_string(index);
        h.setParameter(index, 0.7f);
        h.setParameter(index, kNaN);
        r.check(h.getParameter(index) == 0.0f, "getParameter answers 0" + at);
        std::string text;
        for (VstInt32 op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            // The text request must still write a terminator for an index that does not exist, as
            // boundedText fails on an untouched buffer.
            r.check(boundedText(h, op, index, kParamTextLen, &text), "text request stays in its bound" + at);
        }
        char one[] = "1";
        r.check(h.dispatch(effString2Parameter, index, 0, one) == 0, "text to parameter refused" + at);
        r.check(h.dispatch(effCanBeAutomated, index) == 0, "not automatable" + at);
        // The 16 extra canary bytes behind the 152 catch a write that runs past the structure.
        unsigned char props[152 + 16];
        std::memset(props, kCanary, sizeof props);
        h.dispatch(effGetParameterProperties, index, 0, props);
        bool inside = true;
        for (std::size_t i = 152; i < sizeof props; ++i) {
            inside = inside && props[i] == kCanary;
        }
        r.check(inside, "parameter properties stay in their 152 bytes" + at);
    }
    bool unchanged = true;
    for (VstInt32 i = 0; i < 104; ++i) {
        // A stored NaN would be caught too, since it is not equal to anything.
        unchanged = unchanged && h.getParameter(i) == before[static_cast<std::size_t>(i)];
    }
    r.check(unchanged, "out-of-range parameter requests change no parameter");

    // The shift binds before the mask. With 32-bit pointers the last value becomes 0, which is the
    // program already selected, so the check below holds there as well.
    for (VstIntPtr program : {VstIntPtr{-1}, VstIntPtr{4}, VstIntPtr{1000}, VstIntPtr{INT32_MIN},
                              static_cast<VstIntPtr>(INT64_C(1) << 33 & INTPTR_MAX)}) {
        h.dispatch(effSetProgram, 0, program);
        r.check(h.dispatch(effGetProgram) == 0, "an out-of-range program is not selected");
    }
    for (VstInt32 index : {-1, 4, 1000, INT_MIN}) {
        unsigned char buffer[64];
        std::memset(buffer, kCanary, sizeof buffer);
        r.check(h.dispatch(effGetProgramNameIndexed, index, 0, buffer) == 0,
                "no name for a program that is not");
        bool untouched = true;
        // Only the bytes from kVstMaxProgNameLen on are tested, so a refused request may still
        // write inside its own bound.
        for (std::size_t i = kVstMaxProgNameLen; i < sizeof buffer; ++i) {
            untouched = untouched && buffer[i] == kCanary;
        }
        r.check(untouched, "indexed program name request stays in its bound");
        r.check(h.dispatch(effCopyProgram, index) == 0, "copy to a program that is not is refused");
        for (VstInt32 op : {effGetInputProperties, effGetOutputProperties}) {
            unsigned char pin[sizeof(VstPinProperties)];
            std::memset(pin, kCanary, sizeof pin);
            r.check(h.dispatch(op, index, 0, pin) == 0, "no pin at an index that is not");
        }
    }
    for (VstInt32 p = 0; p < 4; ++p) {
        r.check(h.text(effGetProgramNameIndexed, p) == "Init", "program names unchanged");
    }
    for (VstInt32 op : {effGetInputProperties, effGetOutputProperties}) {
        unsigned char pin[sizeof(VstPinProperties)];
        std::memset(pin, kCanary, sizeof pin);
        r.check(h.dispatch(op, 1, 0, pin) == 0, "only pin 0 is described");
        r.check(h.dispatch(op, 0, 0, pin) == 1, "pin 0 is described");
        bool tail = true;
        // The pin was just filled in for index 0, so this separates the fields that may be written
        // from the bytes from future on, which must still be canaries.
        for (std::size_t i = offsetof(VstPinProperties, future); i < sizeof pin; ++i) {
            tail = tail && pin[i] == kCanary;
        }
        r.check(tail, "pin properties leave the reserved tail alone");
    }
}

void smallTextBuffers(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    h.dispatch(effOpen);
    // Every text of every parameter, at default and at extreme values.
    for (float v : {-1.0f, 0.0f, 0.33f, 1.0f, 2.0f}) {
        for (VstInt32 i = 1; i < 104; ++i) {
            h.setParameter(i, v);
        }
        bool bounded = true;
        for (VstInt32 i = 0; i < 104; ++i) {
            for (VstInt32 op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                bounded = bounded && boundedText(h, op, i, kParamTextLen);
            }
        }
        r.check(bounded, "names, labels and displays end inside " + std::to_string(kParamTextLen) +
                             " bytes at value " + std::to_string(v));
    }
    r.check(boundedText(h, effGetProgramName, 0, kVstMaxProgNameLen), "program name inside 24 bytes");
    r.check(boundedText(h, effGetEffectName, 0, kVstMaxEffectNameLen), "effect name inside 32 bytes");
    r.check(boundedText(h, effGetVendorString, 0, kVstMaxVendorStrLen), "vendor inside 64 bytes");
    r.check(boundedText(h, effGetProductString, 0, kVstMaxProductStrLen), "product inside 64 bytes");
}

// Follows one overlong name through each way it can be read back: directly, by index, after a
// program change and from a copy.
void longPresetName(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    h.dispatch(effOpen);
    std::string name(10000, ' ');
    for (std::size_t i = 0; i < name.size(); ++i) {
        name[i] = static_cast<char>('a' + i % 26);
    }
    // One of the 24 bytes goes to the terminator, which leaves 23 characters: the letters a to w.
    const std::string shown = name.substr(0, kVstMaxProgNameLen - 1);
    h.dispatch(effSetProgramName, 0, 0, name.data());
    std::string text;
    r.check(boundedText(h, effGetProgramName, 0, kVstMaxProgNameLen, &text) && text == shown,
            "the current program's name reads back as its first 23 characters");
    r.check(boundedText(h, effGetProgramNameIndexed, 0, kVstMaxProgNameLen, &text) && text == shown,
            "the indexed name reads back the same");
    r.check(boundedText(h, effGetParamDisplay, 0, kParamTextLen),
            "the preset parameter's display stays bounded");
    h.dispatch(effSetProgram, 0, 2);
    r.check(h.text(effGetProgramName) == "Init", "other programs keep their names");
    h.dispatch(effSetProgram, 0, 0);
    r.check(boundedText(h, effGetProgramName, 0, kVstMaxProgNameLen, &text) && text == shown,
            "the long name survives a program change");
    // Index 3 is the fourth program. The source is the current program, so program 0 must be
    // selected again before this.
    r.check(h.dispatch(effCopyProgram, 3) != 0, "copy to program 4");
    r.check(boundedText(h, effGetProgramNameIndexed, 3, kVstMaxProgNameLen, &text) && text == shown,
            "the copy carries the long name");
    // Exactly 23 and 24 characters, and the empty name.
    for (std::size_t length : {std::size_t{23}, std::size_t{24}, std::size_t{0}}) {
        std::string n = name.substr(0, length);
        h.dispatch(effSetProgramName, 0, 0, n.data());
        r.check(boundedText(h, effGetProgramName, 0, kVstMaxProgNameLen, &text) &&
                    text == name.substr(0, std::min(length, kVstMaxProgNameLen - 1)),
                "a name of " + std::to_string(length) + " characters reads back");
    }
    h.dispatch(effSetProgramName, 0, 0, nullptr);
    // Program 1 is read because the case makes no claim about what a null name does to the current
    // one.
    r.check(h.text(effGetProgramNameIndexed, 1) == "Init", "a null name changes nothing else");
}

// Runs with or without an editor, as the flag decides which answers are expected. Most requests
// here have no check of their own; the case passes over them by getting to the end and still
// receiving the effect name.
void editorWithoutWindow(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    const bool hasEditor = (h.effect->flags & effFlagsHasEditor) != 0;
    ERect* rect = nullptr;
    const VstIntPtr got = h.dispatch(effEditGetRect, 0, 0, &rect);
    if (hasEditor) {
        r.check(got != 0 && rect != nullptr && rect->right - rect->left == 564 &&
                    rect->bottom - rect->top == 556,
                "the editor's rectangle is 564 x 556 before it opens");
    } else {
        r.check(got == 0, "no rectangle without an editor");
    }
    // These come before effOpen and with no editor window, so each has to cope with nothing to act
    // on.
    h.dispatch(effEditIdle);
    h.dispatch(effEditClose);
    h.dispatch(effEditKeyDown, '1', 0, nullptr, 0.0f);
    h.dispatch(effEditKeyUp, '1', 0, nullptr, 0.0f);
    h.dispatch(effOpen);
    // No parent window: the editor must refuse, or open without one; either way it must survive.
    h.dispatch(effEditOpen, 0, 0, nullptr);
    h.dispatch(effEditIdle);
    // A second open without a close in between, followed further down by two closes for it.
    h.dispatch(effEditOpen, 0, 0, nullptr);
    h.dispatch(effEditKeyDown, '2', 0, nullptr, 1.0f);
    h.dispatch(effEditKeyDown, 0, VKEY_F12, nullptr, 15.0f);
    h.dispatch(effEditIdle);
    h.dispatch(effEditClose);
    h.dispatch(effEditClose);
    h.dispatch(effEditIdle);
    h.dispatch(effSetEditKnobMode, 0, 2);
    h.render(voice(1024), 512);
    // Cleared so that the pointer from the first request cannot satisfy the check below.
    rect = nullptr;
    if (hasEditor) {
        r.check(h.dispatch(effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr, "rectangle after close");
    }
    // There is nowhere to put the rectangle here, so the answer is ignored and only surviving the
    // call matters.
    h.dispatch(effEditGetRect, 0, 0, nullptr);
    r.check(h.text(effGetEffectName) == "Tolvane", "still answering after the editor requests");
}

void carelessMidi(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    h.dispatch(effOpen);
    h.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> input = voice(4096);
    h.sendEvents(nullptr);
    h.render(input, 512);
    std::vector<VstMidiEvent> midi(64);
    std::vector<VstEvent*> pointers;
    // Offsets before the block, at its last frame, just past its end and at both integer limits.
    // The first 40 events do not use them.
    const VstInt32 deltas[] = {INT_MIN, -1, 0, 0, 0, 511, 512, 513, INT_MAX};
    for (std::size_t i = 0; i < midi.size(); ++i) {
        VstMidiEvent& e = midi[i];
        e = VstMidiEvent{};
        // Every ninth event is marked as SysEx, and past the first 40 these are the ones that get
        // INT_MAX as their offset.
        e.type = i % 9 == 8 ? kVstSysExType : kVstMidiType;
        e.byteSize = i % 2 ? 24 : 32;
        e.deltaFrames = i < 40 ? 0 : deltas[i % 9]; // forty at one offset
        // The status byte always has its top bit set, but the data bytes need not stay within
        // MIDI's 7 bits. Event 10 gets 0x80 + 70 = 0xC6, a program change, with 130 as the program
        // number.
        e.midiData[0] = static_cast<char>(0x80 + (i * 7) % 128);
        e.midiData[1] = static_cast<char>(i * 13);
        e.midiData[2] = static_cast<char>(i * 29);
        // These pointers refer into midi, so that vector must not change size from here on.
        pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    }
    // The block is laid out by hand so that it has room for the header and all 64 pointers,
    // however many VstEvents itself declares.
    std::vector<unsigned char> storage(offsetof(VstEvents, events) + pointers.size() * sizeof(VstEvent*));
    VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = static_cast<VstInt32>(pointers.size());
    std::memcpy(storage.data() + offsetof(VstEvents, events), pointers.data(),
                pointers.size() * sizeof(VstEvent*));
    h.sendEvents(events);
    h.sendEvents(events); // twice before one block
    std::vector<float> out = h.render(input, 512);
    r.check(allFinite(out), "finite output after a block of careless events");
    out = h.render(input, 512); // the events served the block before only
    r.check(allFinite(out), "finite output in the block after");
    // The pointers behind the count are still valid, so only the count tells the plug-in that
    // there is nothing to read.
    events->numEvents = -3;
    h.sendEvents(events);
    r.check(allFinite(h.render(input, 512)), "a negative event count is no events");
    events->numEvents = 0;
    h.sendEvents(events);
    r.check(allFinite(h.render(input, 512)), "an empty event block");
    // The count covers the whole case, so one bad report in any of the renders fails it.
    r.check(h.badAutomations == 0, "program changes report in-range values");
}

// Repeats and reorders suspend and resume, then asks for a bit-exact match with a fresh instance.
// The last resume must therefore clear all that earlier audio left behind.
void suspendResumeAnyTime(const PluginModule& module, CaseReport& r) {
    const std::vector<float> input = voice(8192, 233.0);
    const std::vector<float> reference = referenceRender(module.entry(), input);
    TestHost h(module.entry());
    h.dispatch(effOpen);
    h.dispatch(effMainsChanged, 0, 0);
    h.dispatch(effMainsChanged, 0, 0);
    h.dispatch(effMainsChanged, 0, 1);
    h.dispatch(effMainsChanged, 0, 1);
    // Louder and at another pitch than the test input, so that leftover audio or pitch state would
    // change the comparison.
    h.render(voice(5000, 400.0, 0.9), 333);
    h.dispatch(effStopProcess);
    h.dispatch(effMainsChanged, 0, 0);
    h.render(voice(700, 150.0, 0.9), 64); // a host that processes while suspended
    h.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    h.dispatch(effMainsChanged, 0, 1);
    h.dispatch(effStartProcess);
    r.check(sameBits(h.render(input, 512), reference), "after resume the effect sounds as a fresh one");
}

void missingBuffers(const PluginModule& module, CaseReport& r) {
    TestHost h(module.entry());
    h.dispatch(effOpen);
    h.dispatch(effMainsChanged, 0, 1);
    // 7 differs from the 0.25 inputs, so an output that was merely copied from them would show as
    // well.
    std::vector<float> a(512, 0.25f), b(512, 0.25f), out(512, 7.0f);
    float* good[2] = {a.data(), b.data()};
    float* oneMissing[2] = {a.data(), nullptr};
    float* outs[2] = {out.data(), nullptr};
    // b is both an input and an output here, and only out is checked afterwards.
    float* fullOuts[2] = {out.data(), b.data()};
    // Both processing calls get the same four faults: no inputs, no outputs, one input channel
    // missing, one output channel missing.
    for (auto entry : {h.effect->process, h.effect->processReplacing}) {
        entry(h.effect, nullptr, fullOuts, 512);
        entry(h.effect, good, nullptr, 512);
        entry(h.effect, oneMissing, fullOuts, 512);
        entry(h.effect, good, outs, 512);
    }
    bool untouched = true;
    for (float v : out) {
        untouched = untouched && v == 7.0f;
    }
    r.check(untouched, "a block with a missing channel is skipped, its outputs left alone");
    // The same instance goes on with good buffers, to show that the skipped blocks did not leave
    // it stuck.
    r.check(allFinite(h.render(voice(2048), 512)), "the next whole block plays");
}

} // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. A new case has to be added here to be run, and takes the module and the report like the
// others.
const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"EntryPoint", entryPoint},
        {"RequestsBeforeOpen", requestsBeforeOpen},
        {"OpenTwice", openTwice},
        {"CloseIsTheLastWord", closeIsTheLastWord},
        {"ProcessBeforeResume", processBeforeResume},
        {"BadSampleRates", badSampleRates},
        {"BadBlockSizes", badBlockSizes},
        {"IndicesOutOfRange", indicesOutOfRange},
        {"SmallTextBuffers", smallTextBuffers},
        {"LongPresetName", longPresetName},
        {"EditorWithoutWindow", editorWithoutWindow},
        {"CarelessMidi", carelessMidi},
        {"SuspendResumeAnyTime", suspendResumeAnyTime},
        {"MissingBuffers", missingBuffers},
    };
    return cases;
}

} // namespace tolvane::hardening
