// Cost of chord mode's voicing and of MIDI out's note following, as shares of real time at 44.1 kHz.
#include "ChordVoicing.h"
#include "KeyFinder.h"
#include "NoteFollower.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace tolvane {
namespace {

constexpr double kRate = 44100.0;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The dearest change: three notes on four voices with spares doubled (9^4 assignments weighed), one
// chord every 64-sample block; x_realtime is how much faster than the blocks' own time that runs.
void BM_ChordChangeEveryBlock(benchmark::State& state) {
    ChordVoicing cv;
    cv.setSampleRate(kRate);
    cv.setVoices(0xF);
    cv.setSungNote(62.0);
    std::int64_t now = 0;
    long long changes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int root = 48 + static_cast<int>(changes % 12);
        for (int n : {0, 4, 7}) cv.noteOn(now, root + n);
        cv.advanceTo(now + 882);
        for (int n : {0, 4, 7}) cv.noteOff(now + 882, root + n);
        cv.advanceTo(now + 2 * 882);
        benchmark::DoNotOptimize(cv.note(3));
        now += 2 * 882;
        ++changes;
    }
    const double seconds = since(start);
    state.counters["us_per_change"] = seconds * 1e6 / static_cast<double>(changes);
    state.counters["x_realtime"] = static_cast<double>(changes) * 64.0 / kRate / seconds;
}

// The lead and four harmony voices followed every sample through vibrato, the pitch a new estimate
// every 256 samples as a tracker gives it.
void BM_FiveFollowersPerSample(benchmark::State& state) {
    NoteFollower f[5];
    for (int v = 0; v < 5; ++v) {
        f[v].setSampleRate(kRate);
        f[v].setChannel(v);
        f[v].setBends(v == 0);
        f[v].setGlideGuard(v == 0);
    }
    MidiOutBuffer out;
    std::int64_t t = 0;
    long long samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        out.clear();
        double pitch = 60.0;
        for (int i = 0; i < 512; ++i, ++t) {
            if (t % 256 == 0) pitch = 60.0 + 0.4 * std::sin(static_cast<double>(t / 256) * 0.2);
            for (int v = 0; v < 5; ++v) f[v].update(out, t, i, true, pitch + 3 * v);
        }
        benchmark::DoNotOptimize(out.count());
        samples += 512;
    }
    const double seconds = since(start);
    state.counters["x_realtime"] = static_cast<double>(samples) / kRate / seconds;
}

// The key finder fed every sample and asked for its three likeliest keys every block.
void BM_KeyFinderPerSample(benchmark::State& state) {
    keys::KeyFinder finder;
    long long samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 512; ++i)
            finder.add(60.0 + static_cast<double>((samples / 9000) % 12), 1.0 / kRate);
        keys::KeyChoice best[3];
        finder.rank(keys::Span::window, best, 3);
        benchmark::DoNotOptimize(best[0].confidence);
        samples += 512;
    }
    const double seconds = since(start);
    state.counters["x_realtime"] = static_cast<double>(samples) / kRate / seconds;
}

BENCHMARK(BM_ChordChangeEveryBlock);
BENCHMARK(BM_FiveFollowersPerSample);
BENCHMARK(BM_KeyFinderPerSample);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
