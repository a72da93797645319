// The plug-in as a host runs it: the built module loaded through its entry point, every voice and double
// on, fed the synthetic sung voice at each sample rate. Prints ns per sample and the factor faster than
// real time for block sizes 1..4096, random on and off, with either engine (the refined one at 44.1 kHz;
// its cost against the classic one's and at 16 against 512 frames are printed at the end), and with chord
// mode, MIDI out and key learning on (its cost against the plain run's printed at the end); the cost of
// setParameter over every row; and 64-frame blocks with every row automated once per block against the
// same blocks without; the time and heap of creating and activating an instance; 1 000 instances side by
// side at 64-frame blocks. Every figure is labelled with the lanes' instruction set
// (TOLVANE_ISA=sse2|avx2|avx512 forces one; TOLVANE_BENCH_PLUGIN loads another module).
#include "CorinParams.h"
#include "EveryPathSettings.h"
#include "InstructionSet.h"
#include "PluginLoader.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

#if defined(__SSE2_MATH__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace tolvane {
namespace {

VstIntPtr TOLVANE_VSTCALL benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// TOLVANE_BENCH_PLUGIN names another build's module to measure instead (an older one, for ratios from
// interleaved runs of the same benchmarks).
const hardening::PluginModule& module() {
    static const char* other = std::getenv("TOLVANE_BENCH_PLUGIN");
    static const hardening::PluginModule loaded(other != nullptr && *other != '\0' ? other
                                                                                   : TOLVANE_PLUGIN_PATH);
    return loaded;
}

const std::vector<float>& voiceAt(int rate) {
    static std::map<int, std::unique_ptr<signals::SyntheticVoice>> voices;
    auto& voice = voices[rate];
    if (!voice) {
        signals::SyntheticVoiceOptions options;
        options.sampleRate = rate;
        voice = std::make_unique<signals::SyntheticVoice>(options);
    }
    return voice->samples();
}

// One loaded instance, opened and resumed like a host does it.
class Instance {
public:
    Instance(int rate, int block) {
        if (module().entry() != nullptr) {
            effect_ = module().entry()(benchHost);
        }
        if (effect_ == nullptr) {
            return;
        }
        dispatch(effOpen, 0, nullptr, 0.0f);
        dispatch(effSetSampleRate, 0, nullptr, static_cast<float>(rate));
        dispatch(effSetBlockSize, block, nullptr, 0.0f);
        dispatch(effMainsChanged, 1, nullptr, 0.0f);
    }
    ~Instance() {
        if (effect_ != nullptr) {
            dispatch(effMainsChanged, 0, nullptr, 0.0f);
            dispatch(effClose, 0, nullptr, 0.0f);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() const { return effect_; }
    void set(int index, float value) { effect_->setParameter(effect_, index, value); }
    void setPlain(int index, double plain) {
        set(index, static_cast<float>(corinParamTable[index].normalizedValue(plain)));
    }

    void everyPath(bool random) {
        hardening::setEveryPath([this](int index, double plain) { setPlain(index, plain); }, random);
    }
    // Off and on again, as a host does after a session's values: what they ask for is made then.
    void restart() {
        dispatch(effMainsChanged, 0, nullptr, 0.0f);
        dispatch(effMainsChanged, 1, nullptr, 0.0f);
    }

private:
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value, void* ptr, float opt) {
        return effect_->dispatcher(effect_, opcode, 0, value, ptr, opt);
    }
    AEffect* effect_ = nullptr;
};

// Two values per row that an automation lane would alternate between: the row's current value and its
// neighbouring step (a tenth less gain for level rows). On/off rows stay on their side, and "preset"
// writes 0, which chooses nothing, as a host does when it plays back what getParameter reported.
std::vector<float> automationValues(const Instance& instance, bool alternate) {
    std::vector<float> values(kNumCorinParams);
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& row = corinParamTable[i];
        const float base = instance.effect()->getParameter(instance.effect(), i);
        float v = base;
        if (i == kParamPreset) {
            v = 0.0f;
        } else if (alternate) {
            if (row.kind == ParamKind::level) {
                v = static_cast<float>(row.normalizedValue(0.9 * row.plainValue(base)));
            } else if (row.max - row.min == 1.0f) {
                v = base >= 0.5f ? 0.75f : 0.25f;
            } else {
                const double plain = row.plainValue(base);
                v = static_cast<float>(row.normalizedValue(plain < row.max ? plain + 1 : plain - 1));
            }
        }
        values[static_cast<std::size_t>(i)] = v;
    }
    return values;
}

// The set the module's engine runs on: it reads TOLVANE_ISA as this program does.
void labelSet(benchmark::State& state) {
    state.SetLabel(instructionSetName(defaultInstructionSet()));
}

void report(benchmark::State& state, long long samples, double seconds, int rate) {
    labelSet(state);
    const double n = static_cast<double>(samples);
    state.counters["ns_per_sample"] = seconds * 1e9 / n;
    state.counters["x_realtime"] = n / rate / seconds;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest ns per sample seen for each run of runPlugin (engine, block, rate, random), for the ratios
// printed at the end.
std::map<std::array<int, 4>, double>& fastestRuns() {
    static std::map<std::array<int, 4>, double> runs;
    return runs;
}

// What runs beside the sound: the classic engine alone, the refined one, or the classic one with chord
// mode, MIDI out and key learning on; or the classic engine alone called from a thread that flushes
// denormals already, as many hosts' audio threads do.
enum class Extra { none = 0, refined = 1, keyboard = 2, hostFlushing = 3 };

// The calling thread's floating-point mode with flush-to-zero and denormals-are-zero on, for one run.
class HostFlushing {
public:
    explicit HostFlushing(bool on) : on_(on) {
#if defined(__SSE2_MATH__) || defined(_M_X64)
        saved_ = _mm_getcsr();
        if (on_) {
            _mm_setcsr(saved_ | 0x8040u);
        }
#endif
    }
    ~HostFlushing() {
#if defined(__SSE2_MATH__) || defined(_M_X64)
        _mm_setcsr(saved_);
#endif
    }
    HostFlushing(const HostFlushing&) = delete;
    HostFlushing& operator=(const HostFlushing&) = delete;

private:
    bool on_;
    unsigned int saved_ = 0;
};

// A chord of three notes on the MIDI channel, another every half second: chord mode's voice leading and
// fades at work, as a player's left hand gives them.
class ChordPlayer {
public:
    explicit ChordPlayer(int rate) : every_(rate / 2) {
        list_.numEvents = 0;
        for (int i = 0; i < 6; ++i) {
            events_[i] = VstMidiEvent{};
            events_[i].type = kVstMidiType;
            events_[i].byteSize = sizeof(VstMidiEvent);
            list_.events[i] = reinterpret_cast<VstEvent*>(&events_[i]);
        }
    }
    // Before a block of `frames`: the chord changes due in it.
    void before(AEffect* effect, int frames) {
        int n = 0;
        for (; until_ < frames; until_ += every_) {
            static const int chords[4][3] = {{52, 55, 59}, {48, 52, 55}, {50, 54, 57}, {47, 50, 54}};
            for (int k = 0; k < 3 && n + 2 <= 6; ++k) {
                note(n++, until_, 0x80, chords[chord_][k], 0);
                note(n++, until_, 0x90, chords[(chord_ + 1) % 4][k], 100);
            }
            chord_ = (chord_ + 1) % 4;
        }
        until_ -= frames;
        if (n > 0) {
            list_.numEvents = n;
            effect->dispatcher(effect, effProcessEvents, 0, 0, &list_, 0.0f);
        }
    }

private:
    void note(int i, int frame, int status, int key, int velocity) {
        events_[i].deltaFrames = frame;
        events_[i].midiData[0] = static_cast<char>(status);
        events_[i].midiData[1] = static_cast<char>(key);
        events_[i].midiData[2] = static_cast<char>(velocity);
    }
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[6];
    } list_;
    VstMidiEvent events_[6];
    int every_;
    int until_ = 0;
    int chord_ = 0;
};

void runPlugin(benchmark::State& state, int block, int rate, bool random, Extra extra) {
    const bool refined = extra == Extra::refined;
    const bool keyboard = extra == Extra::keyboard;
    Instance instance(rate, block);
    if (instance.effect() == nullptr) {
        state.SkipWithError(module().error().empty() ? "no effect" : module().error().c_str());
        return;
    }
    instance.everyPath(random);
    if (refined) {
        // Set from this (a host's) thread after the resume: the refined state is made at the restart.
        instance.setPlain(kParamEngine, 1);
        instance.restart();
    }
    if (keyboard) {
        // Harmony 3 and 4 take the chord; every voice and MIDI out sound; key learning listens.
        instance.setPlain(kParamMidiMode, 1);
        instance.setPlain(voiceParam(3, kVoiceScale), kScaleMidi);
        instance.setPlain(voiceParam(4, kVoiceScale), kScaleMidi);
        instance.setPlain(kParamMidiOut, 1);
        instance.setPlain(kParamKeyLearn, 1);
    }
    ChordPlayer chords(rate);
    const HostFlushing flushing(extra == Extra::hostFlushing);
    const std::vector<float>& x = voiceAt(rate);
    const int n = static_cast<int>(x.size()) / block * block;
    std::vector<float> in(x.begin(), x.begin() + n);
    std::vector<float> outL(static_cast<std::size_t>(block)), outR(static_cast<std::size_t>(block));
    float* outs[2] = {outL.data(), outR.data()};
    AEffect* effect = instance.effect();
    int pos = 0;
    long long samples = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        // One pass of up to 4096 samples per iteration, in blocks of the chosen size.
        const int frames = block < 4096 ? 4096 / block * block : block;
        for (int done = 0; done < frames; done += block) {
            float* ins[2] = {in.data() + pos, in.data() + pos};
            if (keyboard) {
                chords.before(effect, block);
            }
            effect->processReplacing(effect, ins, outs, block);
            pos = pos + 2 * block <= n ? pos + block : 0;
        }
        // Key learning switches itself off once sure: on again, so that it always listens.
        if (keyboard && effect->getParameter(effect, kParamKeyLearn) < 0.5f) {
            instance.setPlain(kParamKeyLearn, 1);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        samples += frames;
    }
    const double seconds = since(start);
    report(state, samples, seconds, rate);
    // The short runs that size the timed ones stay within the voice's first notes, which cost less than
    // the whole phrase: only runs over the phrase eight times or more count for the ratios.
    if (samples < 8LL * n) {
        return;
    }
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    double& best =
        fastestRuns().try_emplace({static_cast<int>(extra), block, rate, random ? 1 : 0}, ns).first->second;
    best = std::min(best, ns);
}

// Arguments: block size, sample rate, random (0 or 1).
void BM_Plugin(benchmark::State& state) {
    runPlugin(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
              Extra::none);
}

// The same with "engine" at "Refined" (its state made when the host switches the instance on again after
// setting it, the switch done in the first block); arguments: block size, random.
void BM_PluginRefined(benchmark::State& state) {
    runPlugin(state, static_cast<int>(state.range(0)), 44100, state.range(1) != 0, Extra::refined);
}

// The classic engine with "midi mode" at "Chord" (harmony 3 and 4 on a chord changing every half second),
// "midi out" and "key learn" on; arguments: block size, random.
void BM_PluginKeyboard(benchmark::State& state) {
    runPlugin(state, static_cast<int>(state.range(0)), 44100, state.range(1) != 0, Extra::keyboard);
}

// The classic engine from a host thread that flushes already (the engine then leaves the mode as it is);
// arguments: block size, random.
void BM_PluginHostFlushing(benchmark::State& state) {
    runPlugin(state, static_cast<int>(state.range(0)), 44100, state.range(1) != 0, Extra::hostFlushing);
}

void pluginArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"block", "rate", "random"});
    for (int random : {1, 0}) {
        for (int rate : {44100, 96000, 192000}) {
            for (int block : {1, 16, 64, 512, 4096}) {
                b->Args({block, rate, random});
            }
        }
    }
}

// setParameter through the entry's function pointer, row after row over rows first..last-1 (every row, then
// the global and direct rows, the harmony voices' rows, the user scales' steps), each alternating between
// two values. ns_per_call is the mean over the rows.
void BM_SetParameterRows(benchmark::State& state) {
    const int first = static_cast<int>(state.range(0));
    const int last = static_cast<int>(state.range(1));
    Instance instance(44100, 512);
    if (instance.effect() == nullptr) {
        state.SkipWithError("no effect");
        return;
    }
    instance.everyPath(true);
    const std::vector<float> values[2] = {automationValues(instance, false),
                                          automationValues(instance, true)};
    AEffect* effect = instance.effect();
    long long calls = 0;
    int side = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        side ^= 1;
        const float* v = values[side].data();
        for (int i = first; i < last; ++i) {
            effect->setParameter(effect, i, v[i]);
        }
        calls += last - first;
    }
    state.counters["ns_per_call"] = since(start) * 1e9 / static_cast<double>(calls);
    labelSet(state);
}

// 64-frame blocks at 44.1 kHz with every path and random on; argument 1 writes every row before each
// block, as a host plays back an automation lane for each.
void BM_Automated64(benchmark::State& state) {
    constexpr int kBlock = 64;
    constexpr int kRate = 44100;
    Instance instance(kRate, kBlock);
    if (instance.effect() == nullptr) {
        state.SkipWithError("no effect");
        return;
    }
    instance.everyPath(true);
    const bool automated = state.range(0) != 0;
    const std::vector<float> values[2] = {automationValues(instance, false),
                                          automationValues(instance, true)};
    const std::vector<float>& x = voiceAt(kRate);
    const int n = static_cast<int>(x.size()) / kBlock * kBlock;
    std::vector<float> in(x.begin(), x.begin() + n);
    std::vector<float> outL(kBlock), outR(kBlock);
    float* outs[2] = {outL.data(), outR.data()};
    AEffect* effect = instance.effect();
    int pos = 0;
    int side = 0;
    long long samples = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int b = 0; b < 64; ++b) {
            if (automated) {
                side ^= 1;
                const float* v = values[side].data();
                for (int i = 0; i < kNumCorinParams; ++i) {
                    effect->setParameter(effect, i, v[i]);
                }
            }
            float* ins[2] = {in.data() + pos, in.data() + pos};
            effect->processReplacing(effect, ins, outs, kBlock);
            pos = pos + 2 * kBlock <= n ? pos + kBlock : 0;
        }
        benchmark::DoNotOptimize(outL.data());
        samples += 64 * kBlock;
    }
    report(state, samples, since(start), kRate);
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// One instance created, opened, given rate and block size and switched on, then closed: microseconds
// and heap kilobytes per instance (the heap of the last one created, before it is closed).
void BM_Instantiate(benchmark::State& state) {
    if (module().entry() == nullptr) {
        state.SkipWithError("no effect");
        return;
    }
    double created = 0.0;
    std::size_t heap = 0;
    long long count = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const Clock::time_point start = Clock::now();
        auto instance = std::make_unique<Instance>(44100, 64);
        created += since(start);
        heap = heapInUse() - before;
        benchmark::DoNotOptimize(instance->effect());
        ++count;
    }
    state.counters["us_per_instance"] = created * 1e6 / static_cast<double>(count);
    state.counters["heap_kB"] = static_cast<double>(heap) / 1024.0;
    labelSet(state);
}

// 1 000 instances, every path and random on, each given its 64-frame block at 44.1 kHz in turn as a host
// runs them on one core: period_used is the share of the 64-frame period (1.45 ms) they take, heap_MB
// what they hold.
void BM_Instances1000(benchmark::State& state) {
    constexpr int kInstances = 1000;
    constexpr int kBlock = 64;
    constexpr int kRate = 44100;
    if (module().entry() == nullptr) {
        state.SkipWithError("no effect");
        return;
    }
    const std::size_t before = heapInUse();
    std::vector<std::unique_ptr<Instance>> instances;
    instances.reserve(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<Instance>(kRate, kBlock));
        instances.back()->everyPath(true);
    }
    const double heap = static_cast<double>(heapInUse() - before);
    const std::vector<float>& x = voiceAt(kRate);
    const int n = static_cast<int>(x.size()) / kBlock * kBlock;
    std::vector<float> outL(kBlock), outR(kBlock);
    float* outs[2] = {outL.data(), outR.data()};
    int pos = 0;
    long long periods = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        float* ins[2] = {const_cast<float*>(x.data()) + pos, const_cast<float*>(x.data()) + pos};
        for (const auto& instance : instances) {
            AEffect* effect = instance->effect();
            effect->processReplacing(effect, ins, outs, kBlock);
        }
        benchmark::DoNotOptimize(outL.data());
        pos = pos + 2 * kBlock <= n ? pos + kBlock : 0;
        ++periods;
    }
    const double perPeriod = since(start) / static_cast<double>(periods);
    state.counters["period_used"] = perPeriod / (static_cast<double>(kBlock) / kRate);
    state.counters["heap_MB"] = heap / (1024.0 * 1024.0);
    labelSet(state);
}

// The machine is shared: with repetitions, the fastest one is the figure least disturbed by others.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_Plugin)
    ->Apply(pluginArguments)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_PluginRefined)
    ->ArgNames({"block", "random"})
    ->ArgsProduct({{1, 16, 64, 512, 4096}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_PluginKeyboard)
    ->ArgNames({"block", "random"})
    ->ArgsProduct({{16, 64, 512}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_PluginHostFlushing)
    ->ArgNames({"block", "random"})
    ->ArgsProduct({{1, 16, 512}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_SetParameterRows)
    ->ArgNames({"first", "last"})
    ->Args({0, kNumCorinParams})
    ->Args({0, voiceParam(1, kVoiceOn)})
    ->Args({voiceParam(1, kVoiceOn), userScaleParam(1, 0)})
    ->Args({userScaleParam(1, 0), kNumCorinParams})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Automated64)
    ->ArgName("automated")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Instantiate)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Instances1000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The ratios that matter for the refined engine, from the fastest run of each: its cost against the
// classic engine's, and 16-frame blocks against 512-frame blocks, at 44.1 kHz with every path on.
void printRatios() {
    const auto& runs = fastestRuns();
    for (int random : {1, 0}) {
        const auto at = [&](int refined, int block) {
            const auto found = runs.find({refined, block, 44100, random});
            return found == runs.end() ? 0.0 : found->second;
        };
        const double classic512 = at(0, 512), refined512 = at(1, 512), refined16 = at(1, 16);
        const double keyboard512 = at(2, 512);
        // A host's 1-frame blocks: what each call costs beyond its sample, with the host's thread in
        // either floating-point mode.
        for (int extra : {0, 3}) {
            const double one = at(extra, 1), full = at(extra, 512);
            if (one > 0.0 && full > 0.0) {
                std::printf("classic, random %s%s: 1-frame blocks %.2f x the 512-frame cost\n",
                            random ? "on" : "off", extra == 3 ? ", host thread flushing" : "", one / full);
            }
        }
        if (keyboard512 > 0.0) {
            std::printf(
                "chord mode, MIDI out and key learn on, random %s: %.0fx real time at 512-frame blocks",
                random ? "on" : "off", 1e9 / 44100.0 / keyboard512);
            if (classic512 > 0.0) {
                std::printf(", %.2f x the cost with them off", keyboard512 / classic512);
            }
            std::printf("\n");
        }
        if (refined512 > 0.0) {
            std::printf("refined, random %s: %.0fx real time at 512-frame blocks", random ? "on" : "off",
                        1e9 / 44100.0 / refined512);
            if (classic512 > 0.0) {
                std::printf(", %.2f x the classic cost", refined512 / classic512);
            }
            if (refined16 > 0.0) {
                std::printf(", 16-frame blocks %.2f x the 512-frame cost", refined16 / refined512);
            }
            std::printf("\n");
        }
    }
}

} // namespace
} // namespace tolvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tolvane::printRatios();
    return 0;
}
