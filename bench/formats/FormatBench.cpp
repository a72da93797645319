// The three builds side by side, each in its own host of ours: the VST 2.x module, the VST3 bundle and
// the CLAP, all voices and doubles on, fed the synthetic sung voice in blocks of 64 and 512 frames, plain
// and with four parameter changes inside every block (which the VST3 and CLAP shells run as slices).
// Prints the factor faster than real time; the shells' translation is the difference to the VST 2.x row.
#include "ClapTestHost.h"
#include "PluginHost.h"
#include "SyntheticVoice.h"
#include "Vst3TestHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tolvane {
namespace {

constexpr double kRate = 44100.0;
// Every harmony voice and every double on (normalised values of the on/off rows).
const int kOnRows[] = {6, 9, 15, 16, 23, 24, 31, 32, 39, 40};

const std::vector<float>& voice() {
    static const signals::SyntheticVoice v;
    return v.samples();
}

template <class RunBlock> void measure(benchmark::State& state, int block, RunBlock run) {
    const std::vector<float>& x = voice();
    std::vector<float> out[2] = {std::vector<float>(static_cast<std::size_t>(block)),
                                 std::vector<float>(static_cast<std::size_t>(block))};
    std::size_t at = 0;
    long frames = 0;
    for (auto _ : state) {
        if (at + static_cast<std::size_t>(block) > x.size()) {
            at = 0;
        }
        const float* in[2] = {x.data() + at, x.data() + at};
        float* o[2] = {out[0].data(), out[1].data()};
        run(in, o);
        benchmark::DoNotOptimize(out[0].data());
        at += static_cast<std::size_t>(block);
        frames += block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void vst2(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    host::PluginHost h;
    std::string error;
    if (!h.load(TOLVANE_PLUGIN_PATH, "", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int row : kOnRows) {
        h.setParameter(row, 1.0f);
    }
    h.start(kRate, block);
    AEffect* e = h.effect();
    measure(state, block, [&](const float* in[2], float* out[2]) {
        e->processReplacing(e, const_cast<float**>(in), out, block);
    });
}

void vst3(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const bool automated = state.range(1) != 0;
    std::string error;
    auto module = test::Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
    vst3::Uid cid{};
    auto in = module && module->findProcessor("Tolvane", cid)
                  ? test::Vst3Instance::create(*module, cid, error)
                  : nullptr;
    if (!in || !in->setup(kRate, block, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int row : kOnRows) {
        in->controller()->setParamNormalized(static_cast<vst3::ParamID>(row), 1.0);
    }
    std::vector<test::ParamPoint> points;
    if (automated) {
        for (int k = 1; k <= 4; ++k) {
            points.push_back({static_cast<vst3::ParamID>(7), k * block / 5, 0.2 * k});
        }
    }
    const float* first[2] = {voice().data(), voice().data()};
    std::vector<float> scratch(static_cast<std::size_t>(block) * 2);
    float* o[2] = {scratch.data(), scratch.data() + block};
    in->process(first, o, block, points); // the queues of every block to come
    measure(state, block, [&](const float* i[2], float* out[2]) { in->processAgain(i, out, block); });
}

void clap(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const bool automated = state.range(1) != 0;
    std::string error;
    auto module = test::ClapModule::load(TOLVANE_CLAP_MODULE, error);
    auto in = module ? test::ClapInstance::create(*module, "com.orlenk.tolvane", error) : nullptr;
    if (!in || !in->activate(kRate, static_cast<std::uint32_t>(block))) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<test::ClapEvent> settings, events;
    for (int row : kOnRows) {
        settings.push_back(test::clapParam(0, static_cast<clap::clap_id>(row), 1.0));
    }
    in->flush(settings);
    if (automated) {
        for (int k = 1; k <= 4; ++k) {
            events.push_back(test::clapParam(static_cast<std::uint32_t>(k * block / 5), 7, 0.2 * k));
        }
    }
    measure(state, block, [&](const float* i[2], float* out[2]) {
        in->processHere(i, out, static_cast<std::uint32_t>(block), events);
        in->clearOutEvents();
    });
}

BENCHMARK(vst2)->ArgName("block")->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(vst3)
    ->ArgNames({"block", "automated"})
    ->ArgsProduct({{64, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(clap)
    ->ArgNames({"block", "automated"})
    ->ArgsProduct({{64, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
