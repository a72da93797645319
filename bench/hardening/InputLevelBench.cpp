// Cost per sample of the whole effect (every voice on) for one second of silence, of denormal-level
// noise and of a sung voice, each right after a loud passage, whose decaying tails are where denormals
// would slow a filter or a grain down. The three must stay within 20 % of each other; the program prints
// the ratios after the table.
#include "EffectRig.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using tolvane::hardening::EffectRig;

constexpr int kRate = 44100;
constexpr int kBlock = 512;

enum class Input { silence, denormal, speech };

const tolvane::signals::SyntheticVoice& singer() {
    static const tolvane::signals::SyntheticVoice voice;
    return voice;
}

std::vector<float> makeInput(Input kind) {
    std::vector<float> x(kRate, 0.0f);
    std::uint32_t state = 12345;
    for (int i = 0; i < kRate; ++i) {
        switch (kind) {
        case Input::silence:
            break;
        case Input::denormal:
            state = state * 1664525u + 1013904223u;
            // Noise below the smallest normal float (1.18e-38): every sample a denormal.
            x[static_cast<std::size_t>(i)] = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 2e-38f;
            break;
        case Input::speech:
            x[static_cast<std::size_t>(i)] = singer().samples()[static_cast<std::size_t>(kRate + i)];
            break;
        }
    }
    return x;
}

void runInput(benchmark::State& state, Input kind) {
    EffectRig rig;
    rig.allVoices();
    const std::vector<float> input = makeInput(kind);
    std::vector<float> loud(singer().samples().begin(), singer().samples().begin() + kRate / 4);
    for (float& v : loud) {
        v *= 1.8f;
    }
    std::vector<float> left, right;
    left.reserve(2 * kRate);
    right.reserve(2 * kRate);
    long long samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        left.clear();
        right.clear();
        rig.render(loud.data(), nullptr, static_cast<int>(loud.size()), kBlock, left, right);
        left.clear();
        right.clear();
        state.ResumeTiming();
        rig.render(input.data(), nullptr, kRate, kBlock, left, right);
        benchmark::DoNotOptimize(left.data());
        samples += kRate;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_SilenceAfterLoud(benchmark::State& state) {
    runInput(state, Input::silence);
}
void BM_DenormalAfterLoud(benchmark::State& state) {
    runInput(state, Input::denormal);
}
void BM_SpeechAfterLoud(benchmark::State& state) {
    runInput(state, Input::speech);
}

BENCHMARK(BM_SilenceAfterLoud)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DenormalAfterLoud)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpeechAfterLoud)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // One run, or the median of repetitions when there are some.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                // CPU time: the ratios should not depend on what else the machine is doing.
                times[run.run_name.function_name] = run.GetAdjustedCPUTime() * 1e6 / kRate; // ms -> ns
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times; // ns per sample
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const char* name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double speech = find("BM_SpeechAfterLoud");
    if (speech > 0) {
        const double silence = find("BM_SilenceAfterLoud") / speech;
        const double denormal = find("BM_DenormalAfterLoud") / speech;
        const bool within = silence > 0.8 && silence < 1.2 && denormal > 0.8 && denormal < 1.2;
        std::printf("ns per sample (CPU): silence %.1f, denormal %.1f, speech %.1f\n",
                    find("BM_SilenceAfterLoud"), find("BM_DenormalAfterLoud"), speech);
        std::printf("cost relative to speech: silence %.3f, denormal %.3f (%s 20 %%)\n", silence, denormal,
                    within ? "within" : "NOT within");
    }
    benchmark::Shutdown();
    return 0;
}
