// Redraw cost of the software renderer at the editor's size (564 x 556): a full redraw with a
// background and a hundred knobs and fields, and the usual idle case of one changed knob. Counters
// are redraws per second and how many times faster than a 60 Hz display that is.
#include "toolkit/Toolkit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace tolvane {
namespace {

struct Scene {
    CFrame frame{CRect(0, 0, 564, 556), nullptr, nullptr};
    std::vector<CControl*> controls;
    CBitmap* background = new CBitmap(564, 556, CColor{120, 120, 124, 255});
    CBitmap* strip = new CBitmap(44, 34 * 37, CColor{30, 30, 30, 255});

    Scene() {
        frame.setBackground(background);
        for (int i = 0; i < 100; ++i) {
            const int x = 10 + (i % 10) * 55, y = 10 + (i / 10) * 54;
            auto* knob = new CAnimKnob(CRect(x, y, x + 44, y + 34), nullptr, i, 37, 34, strip);
            auto* field = new CTextEdit(CRect(x + 7, y + 34, x + 34, y + 46), nullptr, 200 + i, "-12.5");
            field->setFont(kNormalFontVerySmall);
            field->setFontColor(kYellowCColor);
            for (CControl* c : {static_cast<CControl*>(knob), static_cast<CControl*>(field)}) {
                frame.addView(c);
                controls.push_back(c);
            }
        }
        frame.idle();
    }
    ~Scene() {
        frame.removeAll();
        for (CControl* c : controls) c->forget();
        background->forget();
        strip->forget();
    }
};

void report(benchmark::State& state) {
    state.counters["redraws_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_60Hz"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}

void FullRedraw(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.frame.setDirty();
        scene.frame.idle();
        benchmark::DoNotOptimize(scene.frame.getPixels());
    }
    report(state);
}
BENCHMARK(FullRedraw);

void OneKnobChanged(benchmark::State& state) {
    Scene scene;
    float v = 0.f;
    for (auto _ : state) {
        v = v > 0.9f ? 0.f : v + 0.05f;
        scene.controls[42]->setValue(v);
        scene.frame.idle();
        benchmark::DoNotOptimize(scene.frame.getPixels());
    }
    report(state);
}
BENCHMARK(OneKnobChanged);

void NothingChanged(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.frame.idle();
    report(state);
}
BENCHMARK(NothingChanged);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
