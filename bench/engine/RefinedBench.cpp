// The refined engine's cost at 44.1 kHz on the synthetic sung voice, every voice and double on, beside
// the classic engine's on the same input: ns per sample, the factor faster than real time, and the
// ratios that matter (refined against classic, 16-sample calls against 512-sample calls).
#include "CorinEngine.h"
#include "Harness.h"
#include "RefinedTracker.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Times the classic and the refined engine on the same looped voice with the same path settings,
// and the refined tracker by itself. Every engine run goes through run(), which leaves its ns per
// sample in a map under a fixed name. main() reads that map once all benchmarks have finished and
// prints the cost ratios, so the names there must match those passed to run().
constexpr float kRate = 44100.0f;

const std::vector<float>& voiceSamples() {
    static const signals::SyntheticVoice voice;
    return voice.samples();
}

std::map<std::string, double>& nsPerSample() {
    static std::map<std::string, double> figures;
    return figures;
}

// The engine choice is set before prepare() and reset(), so both run with it already in place.
void configure(CorinEngine& e, bool refinedMode) {
    harness::setEveryPath(e);
    e.setControl(EngineControl::engine, refinedMode ? 1.0f : 0.0f, 0.0f);
    e.prepare();
    e.reset();
}

void run(benchmark::State& state, bool refinedMode, int block, const char* name) {
    const std::vector<float>& x = voiceSamples();
    const int n = static_cast<int>(x.size()) / 512 * 512;
    CorinEngine engine;
    engine.init(kRate);
    configure(engine, refinedMode);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    int pos = 0;
    long long samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The block must divide 512, because 512 samples are counted per iteration: 16 gives 32
        // calls, whereas 100 would give 5 calls and only 500 samples processed.
        for (int k = 0; k < 512 / block; ++k) {
            engine.process(block, x.data() + pos, 1, left.data(), right.data(), 1);
            benchmark::DoNotOptimize(left.data());
            pos = pos + block < n ? pos + block : 0;
        }
        samples += 512;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    state.SetItemsProcessed(samples);
    state.counters["ns_per_sample"] = ns;
    state.counters["x_realtime"] = 1e9 / ns / kRate;
    // The library may call a benchmark several times while it settles the iteration count; each
    // call overwrites the figure, so the last one stands.
    nsPerSample()[name] = ns;
}

void BM_ClassicAllPaths512(benchmark::State& s) {
    run(s, false, 512, "classic512");
}
void BM_RefinedAllPaths512(benchmark::State& s) {
    run(s, true, 512, "refined512");
}
void BM_RefinedAllPaths16(benchmark::State& s) {
    run(s, true, 16, "refined16");
}

void BM_RefinedTrackerAlone(benchmark::State& state) {
    const std::vector<float>& x = voiceSamples();
    const int n = static_cast<int>(x.size()) / 512 * 512;
    refined::RefinedTracker tracker;
    tracker.init(kRate);
    int pos = 0;
    long long samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < 512;) {
            // Cuts the input at the tracker's hop boundaries. With 300 samples left to the hop,
            // 300 are pushed and evaluate() runs, then at most 212 follow. A hop unfinished at the
            // end of the 512 carries over into the next iteration.
            const int m = std::min(512 - i, tracker.samplesToHop());
            tracker.push(x.data() + pos + i, m);
            i += m;
            if (tracker.samplesToHop() == 0) tracker.evaluate();
        }
        benchmark::DoNotOptimize(tracker.period());
        pos = pos + 512 < n ? pos + 512 : 0;
        samples += 512;
    }
    state.SetItemsProcessed(samples);
}

BENCHMARK(BM_ClassicAllPaths512);
BENCHMARK(BM_RefinedAllPaths512);
BENCHMARK(BM_RefinedAllPaths16);
BENCHMARK(BM_RefinedTrackerAlone);

} // namespace
} // namespace tolvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& f = tolvane::nsPerSample();
    // A command-line filter can leave a benchmark out, so a ratio is printed only when both its
    // figures exist. Checking with count() first also keeps operator[] from inserting a zero that
    // would then be divided by.
    if (f.count("classic512") && f.count("refined512"))
        std::printf("refined / classic cost, 512-sample calls: %.2f\n", f["refined512"] / f["classic512"]);
    if (f.count("refined512") && f.count("refined16"))
        std::printf("refined, 16-sample calls / 512-sample calls: %.2f\n", f["refined16"] / f["refined512"]);
    return 0;
}
