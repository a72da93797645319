// Our CLAP test host against our tiny CLAP plug-in: entry and factory, parameter and note events at
// their sample times (CLAP and MIDI dialects), flush without audio, state through short reads, a
// malformed state refused, and many instances created and destroyed.
#include "FormatModuleTest.h"

namespace tolvane::test {
namespace {

using namespace clap;

// Runs the CLAP test host against a small plug-in whose output is easy to predict: the input times
// a gain, and silence while a note is held. Expected samples can thus be computed in the test, and
// an event applied at the wrong frame shows. instance() hands out activated plug-ins, and
// liveObjects() asks the loaded module itself how many objects it still holds.
class ClapProbe : public ClapModuleTest {
protected:
    ClapProbe() : ClapModuleTest(TOLVANE_CLAP_PROBE, "org.tolvane.tests.probe") {}
    std::unique_ptr<ClapInstance> instance() {
        auto in = create();
        if (in) {
            EXPECT_TRUE(in->activate(44100, 256));
        }
        return in;
    }
    int liveObjects() { return reinterpret_cast<int (*)()>(module->symbol("tolvaneProbeLiveObjects"))(); }
};

TEST_F(ClapProbe, EventsOfEitherDialectTakeEffectAtTheirTimes) {
    // With blocks of 128 frames all three events fall inside a block: frame 300 is 44 frames into
    // the third, and 400 and 450 are 16 and 66 into the fourth. A host or plug-in that rounded to
    // block starts would fail.
    const std::vector<float> input[2] = {ramp(700), ramp(700)};
    struct Case {
        const char* name;
        std::vector<ClapEvent> events;
    } cases[] = {
        {"clap notes", {clapParam(300, 0, 0.5), clapNoteOn(400, 0, 60, 1.0), clapNoteOff(450, 0, 60)}},
        {"midi notes", {clapParam(300, 0, 0.5), clapMidi(400, 0x90, 60, 100), clapMidi(450, 0x90, 60, 0)}},
    };
    for (const Case& c : cases) {
        auto in = instance();
        ASSERT_TRUE(in);
        std::vector<float> out[2];
        ASSERT_TRUE(in->render(input, out, 128, c.events));
        for (int i = 0; i < 700; ++i) {
            // The gain is 1 up to frame 299, 0.5 from 300, 0 from 400 to 449 and 0.5 again
            // afterwards. In the MIDI case a note on with velocity 0 ends the note.
            const float g = i >= 400 && i < 450 ? 0.0f : i >= 300 ? 0.5f : 1.0f;
            ASSERT_EQ(out[0][i], g * input[0][i]) << c.name << ", frame " << i;
        }
        EXPECT_TRUE(in->violations().empty());
    }
}

TEST_F(ClapProbe, FlushSetsParametersWithoutAudio) {
    auto in = instance();
    ASSERT_TRUE(in);
    in->flush({clapParam(0, 0, 1.5)});
    double v = 0;
    ASSERT_TRUE(in->paramValue(0, v));
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(in->valueText(0, v), "1.50");
    EXPECT_EQ(in->paramName(0), "Gain");
}

TEST_F(ClapProbe, StateRoundTripsThroughShortReadsAndAMalformedStateChangesNothing) {
    auto a = instance();
    ASSERT_TRUE(a);
    a->flush({clapParam(0, 0, 0.25)});
    std::vector<unsigned char> state;
    ASSERT_TRUE(a->saveState(state));
    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->loadState(state, 5));
    double v = 0;
    ASSERT_TRUE(b->paramValue(0, v));
    EXPECT_EQ(v, 0.25);
    std::vector<unsigned char> longer = state;
    longer.push_back(0);
    // The three bad states are empty, one byte short and one byte too long. `b` must keep 0.25
    // after each, so a state has to be checked whole before it is applied.
    for (const auto& bad :
         {std::vector<unsigned char>{}, std::vector<unsigned char>(state.begin(), state.end() - 1), longer}) {
        EXPECT_FALSE(b->loadState(bad));
        ASSERT_TRUE(b->paramValue(0, v));
        EXPECT_EQ(v, 0.25);
    }
}

TEST_F(ClapProbe, InstancesCreatedAndDestroyedManyTimesLeaveNothingAlive) {
    for (int i = 0; i < 200; ++i) {
        auto in = instance();
        ASSERT_TRUE(in);
    }
    // Each instance ends with its pass of the loop, so nothing may be alive here.
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
} // namespace tolvane::test
