// What the open editor costs the thread that changes parameters (the audio thread for a MIDI
// program change), and what drawing costs the GUI thread. The counter "per_block" gives how many
// such operations fit into one 64-sample block at 44.1 kHz (1.45 ms): the larger, the safer (the
// library prints it as a rate, "/s").
#include "CorinEffect.h"
#include "HarmonizerEditor.h"
#include "toolkit/Headless.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tolvane {
namespace {

VstIntPtr TOLVANE_VSTCALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr double kBlockSeconds = 64.0 / 44100.0;

void reportBlocks(benchmark::State& state) {
    state.counters["per_block"] =
        benchmark::Counter(kBlockSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void presetRecall(benchmark::State& state, bool open) {
    auto effect = std::make_unique<CorinEffect>(&host);
    auto* editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    if (open) editor->open(nullptr);
    int program = 0;
    for (auto _ : state) {
        effect->setProgram(program);
        program = (program + 1) & 3;
    }
    reportBlocks(state);
}

void BM_PresetRecallEditorClosed(benchmark::State& state) {
    presetRecall(state, false);
}
void BM_PresetRecallEditorOpen(benchmark::State& state) {
    presetRecall(state, true);
}
BENCHMARK(BM_PresetRecallEditorClosed);
BENCHMARK(BM_PresetRecallEditorOpen);

void BM_UserScaleEntryOnGridPage(benchmark::State& state) {
    auto effect = std::make_unique<CorinEffect>(&host);
    auto* editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    editor->open(nullptr);
    editor->showUserScalePage();
    float v = 0.5f;
    for (auto _ : state) {
        effect->setParameter(50, v);
        v = v == 0.5f ? 0.52f : 0.5f;
    }
    reportBlocks(state);
}
BENCHMARK(BM_UserScaleEntryOnGridPage);

void BM_InputLevelUnchanged(benchmark::State& state) {
    auto effect = std::make_unique<CorinEffect>(&host);
    auto* editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    editor->open(nullptr);
    editor->showInputLevel(2);
    for (auto _ : state) editor->showInputLevel(2);
    reportBlocks(state);
}
BENCHMARK(BM_InputLevelUnchanged);

// GUI thread: a full repaint of the main page, and opening plus closing the window.
void BM_FullRedrawMainPage(benchmark::State& state) {
    auto effect = std::make_unique<CorinEffect>(&host);
    auto* editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    editor->open(nullptr);
    for (auto _ : state) {
        editor->getFrame()->setDirty();
        editor->idle();
    }
    state.counters["redraws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullRedrawMainPage);

void BM_OpenAndClose(benchmark::State& state) {
    auto effect = std::make_unique<CorinEffect>(&host);
    auto* editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    for (auto _ : state) {
        editor->open(nullptr);
        editor->close();
    }
}
BENCHMARK(BM_OpenAndClose);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
