#include "FormatScript.h"

#include "ClapTestHost.h"
#include "Vst3TestHost.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace tolvane::fuzzhost {
namespace {

using namespace tolvane::test;

// Turns the script's bytes into numbers. Past the end it yields zeros instead of failing, so an
// operation begun with the last bytes can still finish.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Little-endian, the bytes read in order (the operands of one expression have no order of their own).
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    std::uint32_t dword() {
        const std::uint32_t low = word();
        return low | static_cast<std::uint32_t>(word()) << 16;
    }
    // A value of the kinds hosts send: in range, at the ends, beyond them, or not a number at all.
    double value() {
        switch (byte() % 8) {
        case 0:
            return byte() / 255.0;
        case 1:
            return 0.0;
        case 2:
            return 1.0;
        case 3:
            return -(byte() / 16.0);
        case 4:
            return 1.0 + byte();
        case 5:
            return std::nan("");
        case 6:
            return HUGE_VAL;
        // Four raw bytes taken as a float, which reaches denormals, huge numbers and NaN patterns
        // the other cases miss.
        default: {
            float f;
            const std::uint32_t bits = dword();
            std::memcpy(&f, &bits, 4);
            return f;
        }
        }
    }
    std::vector<unsigned char> bytes(std::size_t n) {
        std::vector<unsigned char> b;
        // Stops at the script's end, so a request for 500 bytes with 20 left returns 20.
        for (std::size_t i = 0; i < n && !done(); ++i) {
            b.push_back(byte());
        }
        return b;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Failures {
    FormatScriptResult& result;
    void fail(const std::string& what) {
        // The first message is kept; later failures only raise the count.
        if (result.failures++ == 0) {
            result.firstFailure = what;
        }
    }
};

// The sung-voice-like input of a block: a sine of a chosen period and level (finite, so the output must be).
void fill(Reader& r, std::vector<float> in[2], int frames) {
    // The period is 20 to 275 samples and the level 0 to 1, so the input stays within full scale.
    const int period = 20 + r.byte();
    const float level = r.byte() / 255.0f;
    for (int c = 0; c < 2; ++c) {
        in[c].assign(static_cast<std::size_t>(frames), 0.0f);
        for (int i = 0; i < frames; ++i) {
            in[c][static_cast<std::size_t>(i)] = level * static_cast<float>(std::sin(6.2831853 * i / period));
        }
    }
}

void checkFinite(Failures& f, const std::vector<float> out[2]) {
    for (int c = 0; c < 2; ++c) {
        for (float x : out[c]) {
            if (!std::isfinite(x)) {
                f.fail("a finite input gave a non-finite output");
                // Leaves both loops, so one block adds at most one such failure however many
                // samples are bad.
                return;
            }
        }
    }
}

// A sample rate of those hosts ask for, chosen by the script.
double rate(Reader& r) {
    static const double rates[] = {44100, 48000, 96000, 8000, 192000, 22050};
    return rates[r.byte() % 6];
}

// One block of the script's input through `process` (given the input and output channels); a finite input
// must give a finite output.
template <class Process> void runBlock(Reader& r, Failures& f, int frames, Process&& process) {
    std::vector<float> input[2], output[2];
    fill(r, input, frames);
    // Zeroed, so that a process call that writes nothing still passes the finite check.
    output[0].assign(static_cast<std::size_t>(frames), 0.0f);
    output[1].assign(static_cast<std::size_t>(frames), 0.0f);
    const float* i[2] = {input[0].data(), input[1].data()};
    float* o[2] = {output[0].data(), output[1].data()};
    process(i, o);
    checkFinite(f, output);
}

// The script's operations, at most 200, each a byte naming one of ten; without an instance only creating
// one (0) counts. `step` runs one and answers false to end the script.
template <class Instance, class Step>
void runOperations(Reader& r, FormatScriptResult& result, const std::unique_ptr<Instance>& in, Step&& step) {
    while (!r.done() && result.operations < 200) {
        // Counted before the skip below, so operations without an instance also use up the 200.
        ++result.operations;
        const std::uint8_t op = r.byte() % 10;
        if (!in && op != 0) {
            continue;
        }
        if (!step(op)) {
            return;
        }
    }
}

template <class T>
std::unique_ptr<T>& cached(const std::string& path, std::map<std::string, std::unique_ptr<T>>& modules) {
    // On first use this inserts an empty pointer for the path; the caller loads into the returned
    // reference, which a std::map keeps valid when other entries come in.
    return modules[path];
}

void runVst3(const std::string& path, Reader& r, Failures& f, FormatScriptResult& result) {
    static std::map<std::string, std::unique_ptr<Vst3Module>> modules;
    auto& module = cached(path, modules);
    std::string error;
    if (!module && !(module = Vst3Module::load(path, error))) {
        f.fail(error);
        return;
    }
    vst3::Uid cid{};
    if (!module->findProcessor("", cid)) {
        f.fail("no processor class");
        return;
    }
    std::unique_ptr<Vst3Instance> in;
    int maxBlock = 0;
    runOperations(r, result, in, [&](std::uint8_t op) {
        switch (op) {
        case 0:
            in = Vst3Instance::create(*module, cid, error);
            maxBlock = 0;
            if (!in) {
                f.fail(error);
                return false;
            }
            break;
        case 1:
            in.reset();
            break;
        case 2: {
            maxBlock = 1 + r.word() % 2048;
            if (!in->setup(rate(r), maxBlock, error)) {
                maxBlock = 0;
            }
            break;
        }
        case 3:
            in->stop();
            maxBlock = 0;
            break;
        case 4: {
            // One block, possibly longer than announced, with junk queues and events; now and then a
            // dense queue (a point per sample and more) before or after the others, lists that claim
            // 2^31 - 1 items, or a negative sample count.
            const int frames = maxBlock > 0 ? 1 + r.word() % (maxBlock + 16) : 1 + r.byte();
            std::vector<ParamPoint> points(r.byte() % 12);
            for (ParamPoint& p : points) {
                p.id = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
                p.offset = r.byte() % 8 == 0 ? static_cast<vst3::int32>(r.dword()) : r.word() % (frames + 4);
                p.value = r.value();
            }
            const std::uint8_t extra = r.byte();
            if (extra % 8 == 1) {
                const vst3::ParamID id = r.byte() % 100;
                std::vector<ParamPoint> dense(r.word() % 6000);
                for (std::size_t i = 0; i < dense.size(); ++i) {
                    dense[i] = {id, static_cast<vst3::int32>(i), static_cast<double>(i % 97) / 96.0};
                }
                points.insert(r.byte() % 2 == 0 ? points.begin() : points.end(), dense.begin(), dense.end());
            }
            const bool lying = extra % 8 == 2;
            in->claimCounts(lying ? INT32_MAX : 0, lying ? INT32_MAX : 0, lying ? INT32_MAX : 0);
            std::vector<vst3::Event> events(r.byte() % 12);
            for (vst3::Event& e : events) {
                // Arguments read one by one: the order must not depend on the compiler.
                const bool on = r.byte() % 2 != 0;
                const int ahead = r.word() % (frames + 4);
                const int at = ahead % 8 == 7 ? -1 - r.byte() : ahead; // before the block, too
                const int channel = static_cast<int>(r.byte()) - 8;
                const int pitch = r.byte();
                e = on ? noteOn(at, channel, pitch, static_cast<float>(r.value()))
                       : noteOff(at, channel, pitch);
                e.busIndex = r.byte() % 8 == 0 ? r.byte() : 0;
                if (r.byte() % 8 == 0) {
                    e.type = r.word();
                }
            }
            if (extra % 8 == 3) {
                float x[1] = {0.0f}, y[1] = {0.0f}, z[1] = {0.0f};
                const float* i[2] = {x, x};
                float* o[2] = {y, z};
                const int negative = static_cast<int>(0x80000000u | r.dword());
                if (in->process(i, o, negative, points, events)) {
                    f.fail("process took a negative sample count");
                }
                break;
            }
            runBlock(r, f, frames, [&](const float* const* i, float* const* o) {
                if (!in->process(i, o, frames, points, events)) {
                    f.fail("process answered an error");
                }
            });
            break;
        }
        case 5: {
            const vst3::ParamID pid = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
            in->controller()->setParamNormalized(pid, r.value());
        } break;
        case 6: {
            const vst3::ParamID id = r.byte() % 100;
            const double v = r.value();
            in->parameterText(id, v);
            in->controller()->normalizedParamToPlain(id, v);
            in->controller()->plainParamToNormalized(id, r.value());
            vst3::ParameterInfo info{};
            in->controller()->getParameterInfo(static_cast<vst3::int32>(r.byte()) - 8, info);
            std::u16string text;
            for (int n = r.byte() % 140; n > 0; --n) {
                text += static_cast<char16_t>(r.word());
            }
            text.resize(128, u'\0');
            vst3::ParamValue out = 0;
            in->controller()->getParamValueByString(id, text.data(), out);
            break;
        }
        case 7: {
            // Any bytes as state: refused or taken, never a crash.
            const auto junk = r.bytes(r.word() % 2048);
            in->loadComponentState(junk);
            in->loadControllerState(junk);
            break;
        }
        case 8: {
            // The plug-in's own state, given back, must be taken and give the same bytes again.
            std::vector<unsigned char> state, again;
            if (in->saveComponentState(state) && !state.empty()) {
                if (in->loadComponentState(state) != vst3::kResultOk) {
                    f.fail("the component refused its own state");
                } else if (!in->saveComponentState(again) || again != state) {
                    f.fail("the state changed through a save and load");
                }
            }
            break;
        }
        default:
            if (auto* units = in->query<vst3::IUnitInfo>()) {
                vst3::String128 name{};
                const vst3::int32 list = static_cast<vst3::int32>(r.byte()) - 4;
                units->getProgramName(list, static_cast<vst3::int32>(r.byte()) - 4, name);
                vst3::UnitInfo unit{};
                units->getUnitInfo(static_cast<vst3::int32>(r.byte()) - 4, unit);
            }
            break;
        }
        return true;
    });
}

void runClap(const std::string& path, Reader& r, Failures& f, FormatScriptResult& result) {
    static std::map<std::string, std::unique_ptr<ClapModule>> modules;
    auto& module = cached(path, modules);
    std::string error;
    if (!module && !(module = ClapModule::load(path, error))) {
        f.fail(error);
        return;
    }
    const std::string id = module->descriptors().at(0)->id;
    std::unique_ptr<ClapInstance> in;
    std::uint32_t maxBlock = 0;
    // Sorted by time as CLAP requires, possibly beyond the block; now and then one out of order (before
    // the last) or at a "negative" time (a host's -1 as the unsigned field reads it), or a dense run of
    // changes to one parameter, a change per sample and more.
    auto junkEvents = [&](std::uint32_t frames) {
        const std::uint8_t count = r.byte();
        std::vector<ClapEvent> events(count % 12);
        if (count % 16 == 15) {
            const clap::clap_id pid = r.byte() % 100;
            events.resize(r.word() % 6000);
            for (std::size_t i = 0; i < events.size(); ++i) {
                events[i] = clapParam(static_cast<std::uint32_t>(i), pid, static_cast<double>(i % 97) / 96.0);
            }
            return events;
        }
        std::uint32_t t = 0;
        for (ClapEvent& e : events) {
            t += r.byte() % 64;
            const std::uint8_t order = r.byte();
            const std::uint32_t at = order % 8 == 1   ? t - std::min<std::uint32_t>(t, 4u * r.byte())
                                     : order % 8 == 2 ? 0xFFFFFFFFu - r.byte()
                                                      : t;
            // Arguments read one by one: the order must not depend on the compiler.
            const int kind = r.byte() % 4;
            const std::uint32_t pid = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
            const int a = static_cast<int>(r.byte()) - 8, b = static_cast<int>(r.byte()) - 8;
            const unsigned char c = r.byte();
            const int port = r.byte() % 3;
            const double v = r.value();
            switch (kind) {
            case 0:
                e = clapParam(at, pid, v);
                break;
            case 1:
                e = clapNoteOn(at, a, b, v, port);
                break;
            case 2:
                e = clapMidi(at, static_cast<unsigned char>(a + 8), static_cast<unsigned char>(b + 8), c,
                             port);
                break;
            default:
                e = clapNoteOff(at, a + 8, b + 8, 0);
                break;
            }
            if (r.byte() % 8 == 0) {
                e.header.type = r.word();
            }
            if (r.byte() % 8 == 0) {
                e.header.size = r.byte(); // a size that does not fit the type
            }
            if (r.byte() % 16 == 0) {
                e.header.space_id = r.word();
            }
        }
        (void)frames;
        return events;
    };
    runOperations(r, result, in, [&](std::uint8_t op) {
        switch (op) {
        case 0:
            in = ClapInstance::create(*module, id, error);
            maxBlock = 0;
            if (!in) {
                f.fail(error);
                return false;
            }
            break;
        case 1:
            in.reset();
            break;
        case 2: {
            in->deactivate();
            maxBlock = 1 + r.word() % 2048;
            if (!in->activate(rate(r), maxBlock)) {
                maxBlock = 0;
            }
            break;
        }
        case 3:
            in->deactivate();
            maxBlock = 0;
            break;
        case 4: {
            if (maxBlock == 0) {
                break; // CLAP processes only while active
            }
            const std::uint32_t frames = 1 + r.word() % (maxBlock + 16);
            const auto events = junkEvents(frames);
            in->claimEventCount(r.byte() % 16 == 0 ? UINT32_MAX : 0); // a list that claims 2^32 - 1
            runBlock(r, f, static_cast<int>(frames),
                     [&](const float* const* i, float* const* o) { in->process(i, o, frames, events); });
            break;
        }
        case 5:
            in->flush(junkEvents(0));
            break;
        case 6: {
            const clap::clap_id pid = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
            const double v = r.value();
            in->valueText(pid, v);
            double out = 0;
            in->paramValue(pid, out);
            clap::clap_param_info_t info{};
            in->params()->get_info(in->plugin(), r.byte(), &info);
            std::string text;
            for (int n = r.byte() % 300; n > 0; --n) {
                text += static_cast<char>(r.byte() | 1);
            }
            in->params()->text_to_value(in->plugin(), pid, text.c_str(), &out);
            char small[1 + 8];
            in->params()->value_to_text(in->plugin(), pid, v, small, 1 + r.byte() % 8);
            break;
        }
        case 7: {
            const auto junk = r.bytes(r.word() % 2048);
            in->loadState(junk, 1 + r.byte());
        } break;
        case 8: {
            std::vector<unsigned char> state, again;
            if (in->saveState(state) && !state.empty()) {
                if (!in->loadState(state, 1 + r.byte())) {
                    f.fail("the plug-in refused its own state");
                } else if (!in->saveState(again) || again != state) {
                    f.fail("the state changed through a save and load");
                }
            }
            break;
        }
        default:
            in->idle();
            break;
        }
        if (in && !in->violations().empty()) {
            f.fail(in->violations().front());
            return false;
        }
        return true;
    });
}

// Seeds, field by field in the order the script reads them.
using Bytes = std::basic_string<unsigned char>;
Bytes word(unsigned v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}
Bytes dword(unsigned v) {
    return word(v & 0xFFFF) + word(v >> 16);
}
const Bytes kOne = {2}; // Reader::value: 1.0

// CLAP: an instance active at 44100 Hz for blocks of 512; a block of 512 with these events.
const Bytes kClapStart = Bytes{0, 2} + word(511) + Bytes{0};
// One event `dt` after the last: `order` as junkEvents reads it, then kind (0 change, 1 note on), id, the
// channel and key bytes (less 8), a data byte, port 0, the value; type, size and space left alone.
Bytes clapEvent(unsigned char dt, const Bytes& order, unsigned char kind, unsigned char id, unsigned char a,
                unsigned char b, const Bytes& value) {
    return Bytes{dt} + order + Bytes{kind, 1, id, a, b, 0, 0} + value + Bytes{1, 1, 1};
}
Bytes clapBlock(unsigned char count, const Bytes& events, unsigned char claim = 1) {
    return Bytes{4} + word(511) + Bytes{count} + events + Bytes{claim, 30, 200};
}

// VST3: an instance set up at 44100 Hz for blocks of 2048; a block of 2048 with these points, extra byte
// (1 dense, 2 lying counts, 3 a negative count) and its fields, and these events.
const Bytes kVst3Start = Bytes{0, 2} + word(2047) + Bytes{0};
Bytes vst3Point(unsigned char id, unsigned offset, const Bytes& value) {
    return Bytes{1, id, 1} + word(offset) + value;
}
Bytes vst3NoteOn(unsigned ahead, const Bytes& before, unsigned char key) {
    return Bytes{1} + word(ahead) + before + Bytes{8, key} + kOne + Bytes{1, 1};
}
Bytes vst3Block(unsigned char points, const Bytes& pointBytes, const Bytes& extra, unsigned char events,
                const Bytes& eventBytes, const Bytes& tail = {30, 200}) {
    return Bytes{4} + word(2047) + Bytes{points} + pointBytes + extra + Bytes{events} + eventBytes + tail;
}

const FormatSeed kSeeds[] = {
    {"clap-note-before-a-change-already-applied",
     Bytes{1} + kClapStart +
         clapBlock(3, clapEvent(60, {0}, 0, 7, 0, 0, {0, 0}) + clapEvent(60, {1, 20}, 1, 0, 8, 72, kOne) +
                          clapEvent(60, {0}, 1, 0, 8, 76, kOne))},
    {"clap-note-at-a-negative-time",
     Bytes{1} + kClapStart +
         clapBlock(2, clapEvent(0, {2, 0}, 1, 0, 8, 72, kOne) + clapEvent(50, {0}, 1, 0, 8, 76, kOne))},
    {"clap-dense-changes",
     Bytes{1} + kClapStart + Bytes{4} + word(511) + Bytes{15, 7} + word(5000) + Bytes{1, 30, 200}},
    {"clap-list-claims-4-billion",
     Bytes{1} + kClapStart + clapBlock(1, clapEvent(10, {0}, 0, 7, 0, 0, kOne), 0)},
    {"vst3-dense-queue-first",
     Bytes{0} + kVst3Start +
         vst3Block(1, vst3Point(8, 100, kOne), Bytes{1, 7} + word(5000) + Bytes{0}, 0, {})},
    {"vst3-dense-queue-last",
     Bytes{0} + kVst3Start +
         vst3Block(1, vst3Point(8, 100, kOne), Bytes{1, 7} + word(5000) + Bytes{1}, 0, {})},
    {"vst3-negative-sample-count",
     Bytes{0} + kVst3Start + vst3Block(1, vst3Point(7, 0, kOne), {3}, 1, vst3NoteOn(10, {}, 60), dword(0))},
    {"vst3-lists-claim-int-max",
     Bytes{0} + kVst3Start + vst3Block(1, vst3Point(7, 10, kOne), {2}, 1, vst3NoteOn(10, {}, 60))},
    {"vst3-note-before-the-block",
     Bytes{0} + kVst3Start + vst3Block(0, {}, {0}, 2, vst3NoteOn(7, {0}, 60) + vst3NoteOn(100, {}, 64))},
};

} // namespace

const FormatSeed* formatSeeds(std::size_t& count) {
    count = sizeof kSeeds / sizeof kSeeds[0];
    return kSeeds;
}

FormatScriptResult runFormatScript(Format format, const std::string& module, const unsigned char* data,
                                   std::size_t size) {
    FormatScriptResult result;
    Failures f{result};
    // Borrows the caller's bytes without copying them, so they must stay valid until the run
    // returns.
    Reader r(data, size);
    if (format == Format::vst3) {
        runVst3(module, r, f, result);
    } else {
        runClap(module, r, f, result);
    }
    return result;
}

} // namespace tolvane::fuzzhost
