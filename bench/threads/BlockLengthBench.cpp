// The whole effect (every voice on) over one second of a sung voice, sent in host blocks of 64 to 8192
// frames: blocks past the effect's slice length run as several slices, and should cost no more per second
// of audio than blocks within it. Counter x_realtime: seconds of audio processed per second.
#include "EffectRig.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kRate = 44100;

void blockLength(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    static const tolvane::signals::SyntheticVoice voice;
    const std::vector<float> input(voice.samples().begin(), voice.samples().begin() + kRate);
    tolvane::hardening::EffectRig rig;
    rig.allVoices();
    std::vector<float> left, right;
    left.reserve(2 * kRate);
    right.reserve(2 * kRate);
    for (auto _ : state) {
        left.clear();
        right.clear();
        rig.render(input.data(), nullptr, kRate, block, left, right);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(blockLength)->Arg(64)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
