/*
 * Drives a VST 3 or CLAP module through a series of host calls read from a byte string, and counts
 * what goes wrong. runFormatScript picks the format; the run function for it loads or reuses the
 * module, and runOperations feeds it one operation after another, whose arguments come from the
 * same Reader. The order of reads therefore decides what the rest of the script means. Checks
 * cover finite output, the plug-in's own state surviving a round trip and, for CLAP, the
 * violations the test host has noted.
 */
#include "FormatScript.h"

#include "ClapTestHost.h"
#include "Vst3TestHost.h"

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
    // The map outlives the call, so later scripts reuse a loaded module; a failed load leaves the
    // pointer empty and the next script tries again.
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
    // 0 while no set-up is in force; otherwise the block size announced by the last successful
    // set-up.
    int maxBlock = 0;
    runOperations(r, result, in, [&](std::uint8_t op) {
        switch (op) {
        // An instance already there is replaced: the new one is created before the assignment
        // destroys the old, so two can exist for a moment.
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
            // maxBlock may keep its old value, since only operation 0 can run next and that resets
            // it.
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
        // After a set-up for 512 the block has 1 to 528 frames; without one it has 1 to 256.
        case 4: {
            // One block, possibly longer than announced, with junk queues and events.
            const int frames = maxBlock > 0 ? 1 + r.word() % (maxBlock + 16) : 1 + r.byte();
            std::vector<ParamPoint> points(r.byte() % 12);
            for (ParamPoint& p : points) {
                // A byte divisible by 4 brings an arbitrary 32-bit id; the others lead to an id of
                // 0 to 99.
                p.id = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
                // Mostly 0 to frames + 3, so at most just past the block's end; otherwise 32
                // arbitrary bits, negative numbers included.
                p.offset = r.byte() % 8 == 0 ? static_cast<vst3::int32>(r.dword()) : r.word() % (frames + 4);
                p.value = r.value();
            }
            std::vector<vst3::Event> events(r.byte() % 12);
            for (vst3::Event& e : events) {
                // Arguments read one by one: the order must not depend on the compiler.
                const bool on = r.byte() % 2 != 0;
                const int at = r.word() % (frames + 4);
                const int channel = static_cast<int>(r.byte()) - 8;
                const int pitch = r.byte();
                e = on ? noteOn(at, channel, pitch, static_cast<float>(r.value()))
                       : noteOff(at, channel, pitch);
                e.busIndex = r.byte() % 8 == 0 ? r.byte() : 0;
                if (r.byte() % 8 == 0) {
                    e.type = r.word();
                }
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
            // The index runs from -8 to 247, so negative ones are asked for too.
            in->controller()->getParameterInfo(static_cast<vst3::int32>(r.byte()) - 8, info);
            std::u16string text;
            for (int n = r.byte() % 140; n > 0; --n) {
                text += static_cast<char16_t>(r.word());
            }
            // Cut or padded to the 128 units of a VST 3 string. A text of 128 or more may have no
            // zero within them; the string's own terminator then follows.
            text.resize(128, u'\0');
            vst3::ParamValue out = 0;
            in->controller()->getParamValueByString(id, text.data(), out);
            break;
        }
        case 7: {
            // Any bytes as state: refused or taken, never a crash.
            const auto junk = r.bytes(r.word() % 2048);
            // Both take the same bytes, and their answers are ignored, since refusing junk is a
            // proper outcome.
            in->loadComponentState(junk);
            in->loadControllerState(junk);
            break;
        }
        case 8: {
            // The plug-in's own state, given back, must be taken and give the same bytes again.
            std::vector<unsigned char> state, again;
            // A plug-in that saves nothing is left unjudged.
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
            // The interface is optional; without it the operation reads no further bytes.
            if (auto* units = in->query<vst3::IUnitInfo>()) {
                vst3::String128 name{};
                // Shifting the byte by 4 gives -4 to 251, so negative list and program indices
                // occur.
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

// Follows the scheme of runVst3, but sends blocks only while the plug-in is active and ends the
// script at the first violation the test host reports.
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
    auto junkEvents = [&](std::uint32_t frames) {
        std::vector<ClapEvent> events(r.byte() % 12);
        // Grows by 0 to 63 per event, so eleven events reach 693 at most.
        std::uint32_t t = 0;
        for (ClapEvent& e : events) {
            t += r.byte() % 64; // sorted, as CLAP requires, possibly beyond the block
            // Arguments read one by one: the order must not depend on the compiler.
            const int kind = r.byte() % 4;
            const std::uint32_t pid = r.byte() % 4 == 0 ? r.dword() : r.byte() % 100;
            const int a = static_cast<int>(r.byte()) - 8, b = static_cast<int>(r.byte()) - 8;
            const unsigned char c = r.byte();
            const int port = r.byte() % 3;
            const double v = r.value();
            // The operands are all read before the kind is looked at, so changing the kind byte
            // alone leaves the reading of those that follow as it was.
            switch (kind) {
            case 0:
                e = clapParam(t, pid, v);
                break;
            case 1:
                e = clapNoteOn(t, a, b, v, port);
                break;
            case 2:
                // Adding 8 undoes the shift above: a script byte of 144 became 136 and is sent as
                // 144 again.
                e = clapMidi(t, static_cast<unsigned char>(a + 8), static_cast<unsigned char>(b + 8), c,
                             port);
                break;
            default:
                e = clapNoteOff(t, a + 8, b + 8, 0);
                break;
            }
            if (r.byte() % 8 == 0) {
                e.header.type = r.word();
            }
            if (r.byte() % 8 == 0) {
                e.header.size = r.byte(); // a size that does not fit the type
            }
            if (r.byte() % 16 == 0) {
                // In CLAP a type has meaning only within its event space, so this can turn a
                // familiar-looking event into one of a space the plug-in does not know.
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
            runBlock(r, f, static_cast<int>(frames),
                     [&](const float* const* i, float* const* o) { in->process(i, o, frames, events); });
            break;
        }
        case 5:
            // Needs no maxBlock test, as CLAP allows a flush while inactive as well as active.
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
                // Setting the lowest bit keeps zero bytes out, so c_str() hands over the full
                // length: 0x00 becomes 0x01.
                text += static_cast<char>(r.byte() | 1);
            }
            in->params()->text_to_value(in->plugin(), pid, text.c_str(), &out);
            // One byte larger than the largest capacity passed below, which is 1 to 8.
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
        // The instance may be gone after operation 1. The first violation ends the script, since
        // the list is not cleared here and would be reported again after the next operation.
        if (in && !in->violations().empty()) {
            f.fail(in->violations().front());
            return false;
        }
        return true;
    });
}

} // namespace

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
