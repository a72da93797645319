// Our VST3 test host against our tiny VST3 plug-in: the bundle's exports and factory, the single
// component-and-controller object, parameter queue points and note events at their sample offsets,
// state saved and restored, a malformed state refused, and instances created and released many times.
#include "FormatModuleTest.h"

namespace tolvane::test {
namespace {

using namespace vst3;

class Vst3Probe : public Vst3ModuleTest {
protected:
    Vst3Probe() : Vst3ModuleTest(TOLVANE_VST3_PROBE, "TolvaneProbe") {}
    std::unique_ptr<Vst3Instance> instance() {
        std::string error;
        auto in = create();
        if (in) {
            EXPECT_TRUE(in->setup(44100, 256, error)) << error;
        }
        return in;
    }
    int liveObjects() { return reinterpret_cast<int (*)()>(module->symbol("tolvaneProbeLiveObjects"))(); }
};

TEST_F(Vst3Probe, FactoryNamesOneProcessorClassAndOneObjectServesAsController) {
    const auto classes = module->classes();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].category, "Audio Module Class");
    EXPECT_EQ(classes[0].subCategories, "Fx");
    auto in = instance();
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->singleObject());
    EXPECT_EQ(in->parameterTitle(0), "Gain");
    EXPECT_EQ(in->parameterText(0, 0.25), "0.50");
}

TEST_F(Vst3Probe, QueuePointsAndNotesTakeEffectAtTheirSampleOffsets) {
    auto in = instance();
    ASSERT_TRUE(in);
    const std::vector<float> input[2] = {ramp(600), ramp(600)};
    std::vector<float> out[2];
    // Gain 1 to frame 300, then 0.5; muted from 400 (a note-on) to 450 (its note-off); blocks of 128.
    ASSERT_TRUE(
        in->render(input, out, 128, {{0, 300, 0.25}}, {noteOn(400, 0, 60, 1.0f), noteOff(450, 0, 60)}));
    for (int i = 0; i < 600; ++i) {
        const float g = i >= 400 && i < 450 ? 0.0f : i >= 300 ? 0.5f : 1.0f;
        ASSERT_EQ(out[0][i], g * input[0][i]) << "frame " << i;
        ASSERT_EQ(out[1][i], out[0][i]) << "frame " << i;
    }
}

TEST_F(Vst3Probe, StateRoundTripsAndAMalformedStateChangesNothing) {
    auto a = instance();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->controller()->setParamNormalized(0, 0.75), kResultOk);
    std::vector<unsigned char> state;
    ASSERT_TRUE(a->saveComponentState(state));
    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->loadComponentState(state), kResultOk);
    EXPECT_EQ(b->controller()->getParamNormalized(0), 0.75);

    for (std::vector<unsigned char> bad :
         {std::vector<unsigned char>{}, std::vector<unsigned char>(state.begin(), state.end() - 1),
          std::vector<unsigned char>(12, 0xFF)}) {
        EXPECT_NE(b->loadComponentState(bad), kResultOk);
        EXPECT_EQ(b->controller()->getParamNormalized(0), 0.75);
    }
}

TEST_F(Vst3Probe, InstancesCreatedAndReleasedManyTimesLeaveNothingAlive) {
    for (int i = 0; i < 200; ++i) {
        auto in = instance();
        ASSERT_TRUE(in);
    }
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
} // namespace tolvane::test
