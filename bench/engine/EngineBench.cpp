// Engine cost at 44.1 kHz on the synthetic sung voice: ns per sample and the factor faster than real time.
#include "CorinEngine.h"
#include "HarmonyData.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace tolvane {
namespace {

// Feeds a looped synthetic voice in 512-sample blocks to the whole engine, and to the pitch
// tracker by itself, and times both. Each run sets up a fresh object, then passes its sample count
// and wall-clock seconds to report(). The engine benchmarks differ only in the gains that
// setPaths() applies after init(), so their figures compare directly. The voice is fetched before
// the clock starts, which keeps its one-time construction out of the result.
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

const std::vector<float>& voiceSamples() {
    static const signals::SyntheticVoice voice;
    return voice.samples();
}

// Wall-clock time of the measured loop, so the counters read as plain numbers.
class Clock {
public:
    Clock() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void report(benchmark::State& state, long long samples, double seconds) {
    const double n = static_cast<double>(samples);
    state.SetItemsProcessed(samples);
    // With 441000 samples in 0.1 s this gives about 227 ns per sample, and the next counter 10 s
    // of sound / 0.1 s = 100 times real time.
    state.counters["ns_per_sample"] = seconds * 1e9 / n;
    state.counters["x_realtime"] = n / kRate / seconds;
}

enum class Paths { Direct, Dual, AllShifted };

void setPaths(CorinEngine& e, Paths paths) {
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        // AllShifted leaves voice 0's primary path off: primaries 1 to 4 and secondaries 0 to 4
        // make the nine paths. Direct and Dual each open one path, on voice 0.
        const bool primaryOn = paths == Paths::AllShifted ? v > 0 : (paths == Paths::Direct && v == 0);
        const bool secondaryOn = paths == Paths::AllShifted || (paths == Paths::Dual && v == 0);
        e.setControl(EngineControl::priGainLeft, f, primaryOn ? 0.4f : 0.0f);
        e.setControl(EngineControl::priGainRight, f, primaryOn ? 0.6f : 0.0f);
        e.setControl(EngineControl::secGainLeft, f, secondaryOn ? 0.6f : 0.0f);
        e.setControl(EngineControl::secGainRight, f, secondaryOn ? 0.4f : 0.0f);
        e.setControl(EngineControl::random, f, 40.0f);
        // Spreads the voices evenly around zero: -20, -10, 0, 10, 20.
        e.setControl(EngineControl::formant, f, 10.0f * (v - 2));
        e.setControl(EngineControl::quantize, f, 50.0f);
    }
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    e.setScale(1, values, kScaleGap);
}

void runEngine(benchmark::State& state, Paths paths) {
    const std::vector<float>& x = voiceSamples();
    // Rounds down to whole blocks, so 1300 samples give 1024. The voice must hold at least one
    // block, as the first call reads 512 samples whatever n is.
    const int n = static_cast<int>(x.size()) / kBlock * kBlock;
    CorinEngine engine;
    engine.init(kRate);
    setPaths(engine, paths);
    std::vector<float> left(kBlock), right(kBlock);
    int pos = 0;
    long long samples = 0;
    const Clock clock;
    for (auto _ : state) {
        engine.process(kBlock, x.data() + pos, 1, left.data(), right.data(), 1);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        // Goes back to the start after the last whole block; with n = 1024, pos runs 0, 512, 0.
        pos = pos + kBlock < n ? pos + kBlock : 0;
        samples += kBlock;
    }
    report(state, samples, clock.seconds());
}

void BM_DirectOnly(benchmark::State& state) {
    runEngine(state, Paths::Direct);
}
void BM_DualOnly(benchmark::State& state) {
    runEngine(state, Paths::Dual);
}
void BM_AllNineShifted(benchmark::State& state) {
    runEngine(state, Paths::AllShifted);
}

void BM_TrackerAlone(benchmark::State& state) {
    const std::vector<float>& x = voiceSamples();
    const int n = static_cast<int>(x.size()) / kBlock * kBlock;
    PitchTrack tracker;
    tracker.init(kRate);
    int pos = 0;
    long long samples = 0;
    const Clock clock;
    for (auto _ : state) {
        int changes = 0;
        // The results are summed and the sum handed to DoNotOptimize, so the compiler can't
        // discard the calls as unused.
        for (int i = 0; i < kBlock; ++i) changes += tracker.process(x[pos + i]) ? 1 : 0;
        benchmark::DoNotOptimize(changes);
        pos = pos + kBlock < n ? pos + kBlock : 0;
        samples += kBlock;
    }
    report(state, samples, clock.seconds());
}

BENCHMARK(BM_DirectOnly);
BENCHMARK(BM_DualOnly);
BENCHMARK(BM_AllNineShifted);
BENCHMARK(BM_TrackerAlone);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
