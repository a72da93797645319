// The live callback's work for one JACK period at 48 kHz, on the built plug-in with every voice sounding:
// the share of the period it takes (what the status line shows as cpu) and the factor faster than real time.
#include "LiveProcessor.h"
#include "PluginHost.h"
#include "SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace tolvane {
namespace {

constexpr double kRate = 48000.0;

void livePeriod(benchmark::State& state) {
    const int period = static_cast<int>(state.range(0));
    host::PluginHost host;
    std::string error;
    if (!host.load(TOLVANE_PLUGIN_FILE, "", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.setRecordAutomation(false);
    // Rows advance by eight per voice: voice 1 sets rows 15, 16 and 18, voice 4 sets rows 39, 40
    // and 42.
    for (int voice = 1; voice <= 4; ++voice) {
        host.setParameter(7 + 8 * voice, 1.0f);  // on
        host.setParameter(8 + 8 * voice, 1.0f);  // its double
        host.setParameter(10 + 8 * voice, 0.3f); // random
    }
    host.setParameter(9, 1.0f);
    host.start(kRate, period);
    live::LiveProcessor processor(host, period);
    signals::SyntheticVoiceOptions options;
    // Must match the rate given to host.start, or the voice would play at the wrong pitch and
    // speed.
    options.sampleRate = kRate;
    const std::vector<float> voice = signals::SyntheticVoice(options).samples();
    std::vector<float> left(static_cast<size_t>(period)), right(static_cast<size_t>(period));
    live::RawMidi note;
    note.size = 3;
    // A MIDI note-on for channel 1: note 64 at velocity 100.
    note.bytes[0] = 0x90;
    note.bytes[1] = 64;
    note.bytes[2] = 100;

    size_t at = 0;
    long long frames = 0;
    const auto begun = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Checked before the read, so a tail shorter than one period is skipped and the voice
        // restarts.
        if (at + static_cast<size_t>(period) > voice.size()) {
            at = 0;
        }
        const float* in[2] = {voice.data() + at, voice.data() + at};
        float* out[2] = {left.data(), right.data()};
        // The note goes out with the first period and again when frames is a multiple of 48000:
        // after 750 periods of 64, but after 375 periods of 256, which is 96000 frames.
        processor.process(in, out, period, &note, frames % 48000 == 0 ? 1 : 0,
                          static_cast<std::uint64_t>(frames));
        live::MeterRecord meter;
        // Empties both queues after each period, as a reader would, so they do not fill up over a
        // long run. This draining is inside the timed loop and counts towards the load.
        while (processor.meters().pop(meter)) {
        }
        float drain[1024];
        while (processor.inputSamples().popSome(drain, 1024) > 0) {
        }
        at += static_cast<size_t>(period);
        frames += period;
        benchmark::DoNotOptimize(left.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // The two counters are reciprocal: 10 s of audio processed in 0.5 s gives a factor of 20 and a
    // load of 5 percent.
    state.counters["x_realtime"] = static_cast<double>(frames) / kRate / seconds;
    state.counters["period_load_percent"] = 100.0 * seconds / (static_cast<double>(frames) / kRate);
}
BENCHMARK(livePeriod)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
