// What an instance costs before and after its editor opens, through the module as a host loads it:
// creation (entry point, open, rate, block size, mains on) in microseconds and heap bytes per instance
// with no editor, the editor's first open at 100 % (nothing shared yet) and an open while another
// instance's editor shows, and the very first open in the module on its own. With TOLVANE_BASELINE_PLUGIN
// naming another build of the module (an earlier commit's), each figure is also given as a ratio of the two,
// measured in the same run.
#include "PluginLoader.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

VstIntPtr TOLVANE_VSTCALL benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

const hardening::PluginModule& module(bool baseline) {
    static const hardening::PluginModule ours(TOLVANE_PLUGIN_PATH);
    static const char* other = std::getenv("TOLVANE_BASELINE_PLUGIN");
    static const std::unique_ptr<hardening::PluginModule> theirs(
        other && *other ? std::make_unique<hardening::PluginModule>(other) : nullptr);
    return baseline && theirs ? *theirs : ours;
}

bool haveBaseline() {
    const char* other = std::getenv("TOLVANE_BASELINE_PLUGIN");
    return other && *other;
}

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, opcode, 0, value, ptr, opt);
}

AEffect* create(bool baseline) {
    const hardening::PluginModule& m = module(baseline);
    AEffect* e = m.entry() ? m.entry()(benchHost) : nullptr;
    if (!e) return nullptr;
    dispatch(e, effOpen);
    dispatch(e, effSetSampleRate, 0, nullptr, 44100.0f);
    dispatch(e, effSetBlockSize, 64);
    dispatch(e, effMainsChanged, 1);
    return e;
}

void destroy(AEffect* e) {
    dispatch(e, effMainsChanged, 0);
    dispatch(e, effClose);
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Figures of the last run of each kind, ours [0] and the baseline's [1], for the ratios.
double figures[4][2];

void ratio(benchmark::State& state, int kind, bool baseline, double value, const char* name) {
    figures[kind][baseline ? 1 : 0] = value;
    if (!baseline && haveBaseline() && figures[kind][1] > 0.0)
        state.counters[name] = value / figures[kind][1];
}

// Arguments: baseline (0 ours, 1 the other build). Creates batches of 64 instances and destroys them
// untimed; reports microseconds a creation and heap bytes an instance.
void BM_CreateInstance(benchmark::State& state) {
    const bool baseline = state.range(0) != 0;
    if (baseline && !haveBaseline()) {
        state.SkipWithError("TOLVANE_BASELINE_PLUGIN not set");
        return;
    }
    constexpr int kBatch = 64;
    std::vector<AEffect*> batch(kBatch);
    double created = 0, spent = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const Clock::time_point start = Clock::now();
        for (AEffect*& e : batch) e = create(baseline);
        const Clock::time_point end = Clock::now();
        heap = heapInUse() - before;
        state.PauseTiming();
        for (AEffect* e : batch)
            if (e) destroy(e);
        state.ResumeTiming();
        if (!batch[0]) {
            state.SkipWithError("the module gave no effect");
            return;
        }
        spent += seconds(end - start);
        created += kBatch;
    }
    state.counters["us_per_instance"] = spent / created * 1e6;
    state.counters["heap_kB_per_instance"] = double(heap) / kBatch / 1024.0;
    ratio(state, 0, baseline, spent / created, "time_ratio");
    ratio(state, 1, baseline, double(heap), "heap_ratio");
}

// Arguments: baseline, whether another instance's editor is open meanwhile. Times effEditOpen with no
// parent window (a headless frame), the same work as in a host but for the window system.
void BM_OpenEditor(benchmark::State& state) {
    const bool baseline = state.range(0) != 0, shared = state.range(1) != 0;
    if (baseline && !haveBaseline()) {
        state.SkipWithError("TOLVANE_BASELINE_PLUGIN not set");
        return;
    }
    AEffect* e = create(baseline);
    AEffect* other = shared ? create(baseline) : nullptr;
    if (!e || (shared && !other)) {
        state.SkipWithError("the module gave no effect");
        return;
    }
    // The module's first editor decodes the bitmaps that every later one shares: timed on its own.
    static double firstOpen[2] = {-1.0, -1.0};
    double& first = firstOpen[baseline ? 1 : 0];
    if (first < 0.0) {
        const Clock::time_point start = Clock::now();
        dispatch(e, effEditOpen);
        first = seconds(Clock::now() - start);
        dispatch(e, effEditClose);
    }
    state.counters["first_open_us"] = first * 1e6;
    if (other) dispatch(other, effEditOpen);
    double spent = 0;
    long long opens = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        dispatch(e, effEditOpen);
        spent += seconds(Clock::now() - start);
        ++opens;
        state.PauseTiming();
        dispatch(e, effEditClose);
        state.ResumeTiming();
    }
    if (other) {
        dispatch(other, effEditClose);
        destroy(other);
    }
    destroy(e);
    state.counters["us_per_open"] = spent / double(opens) * 1e6;
    ratio(state, shared ? 3 : 2, baseline, spent / double(opens), "time_ratio");
}

// The baseline's run first, so that ours prints the ratio.
BENCHMARK(BM_CreateInstance)->ArgName("ours0_base1")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenEditor)
    ->ArgNames({"ours0_base1", "other_open"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
