// The VST3 build in our VST3 host: identity and parameters as hosts read them, output equal sample for
// sample to the VST 2.x module's for the same settings and MIDI, parameter queue points at their sample
// offsets, presets through the program list, and instances created and released many times.
#include "FormatModuleTest.h"
#include "Vst2Reference.h"
#include "Vst3Text.h"
#include "Vst3View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tolvane::test {
namespace {

using namespace vst3;

constexpr int kMidiOutRow = 99; // "midi out", as hosts index it

// instance() makes a plug-in that is set up and ready, render() drives it from MIDI, and
// reference() puts the same settings, MIDI and input through the VST 2.x module, so a test can
// compare the two results.
class Vst3Plugin : public Vst3ModuleTest {
protected:
    Vst3Plugin() : Vst3ModuleTest(TOLVANE_VST3_BUNDLE, "Tolvane") {}
    // Settings go in through the controller before setup, so they already hold when the first
    // block is processed. A failed create comes back as null, which callers must assert on; a
    // failed setting or setup is only recorded as a test failure and the instance is still
    // returned.
    std::unique_ptr<Vst3Instance> instance(const std::vector<NormSetting>& settings = {}) {
        std::string error;
        auto in = create();
        if (!in) {
            return in;
        }
        for (const NormSetting& s : settings) {
            EXPECT_EQ(in->controller()->setParamNormalized(static_cast<ParamID>(s.index), s.value),
                      kResultOk);
        }
        EXPECT_TRUE(in->setup(kRenderRate, kRenderBlock, error)) << error;
        return in;
    }
    // Turns raw MIDI into what a VST3 takes: notes become events and program changes become
    // parameter points. Messages of other kinds are dropped without a failure, so a phrase for
    // this helper should hold only these three.
    Stereo render(Vst3Instance& in, const Stereo& input, const std::vector<MidiAt>& midi = {},
                  const std::vector<ParamPoint>& points = {}) {
        std::vector<Event> events;
        for (const MidiAt& m : midi) {
            // The high four bits are the message kind and the low four the channel: 0x91 is a
            // note-on (0x90) for channel 1, counted from 0.
            const int kind = m.bytes[0] & 0xF0, channel = m.bytes[0] & 0x0F;
            if (kind == 0x90) {
                // MIDI velocity 0 to 127 becomes 0.0 to 1.0. A note-on with velocity 0 stays a
                // note-on here and is not turned into a note-off.
                events.push_back(noteOn(static_cast<int>(m.frame), channel, m.bytes[1], m.bytes[2] / 127.0f));
            } else if (kind == 0x80) {
                events.push_back(noteOff(static_cast<int>(m.frame), channel, m.bytes[1]));
            } else if (kind == 0xC0) {
                // Program changes reach a VST3 as the program-change parameter (parameter 0).
                extraPoints.push_back({0, static_cast<int32>(m.frame), m.bytes[1] / 3.0});
            }
        }
        // The program points follow the caller's own points and are not merged by frame. The
        // member is emptied before rendering, so a second render() on the same fixture does not
        // replay them.
        std::vector<ParamPoint> all = points;
        all.insert(all.end(), extraPoints.begin(), extraPoints.end());
        extraPoints.clear();
        Stereo out;
        // A failed render is recorded without stopping the test, so the caller may receive
        // incomplete output.
        EXPECT_TRUE(in.render(input.ch, out.ch, kRenderBlock, all, events));
        return out;
    }
    Stereo reference(const std::vector<NormSetting>& settings, const std::vector<MidiAt>& midi,
                     const Stereo& input) {
        Stereo out;
        std::string error;
        EXPECT_TRUE(renderVst2(TOLVANE_VST2_MODULE, settings, midi, input, out, error)) << error;
        return out;
    }

    // Scratch for render(): filled from program changes and emptied again within the same call.
    std::vector<ParamPoint> extraPoints;
};

TEST_F(Vst3Plugin, ShowsOneStereoEffectClassWithTheNinetySixParameters) {
    const auto classes = module->classes();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "Tolvane");
    EXPECT_EQ(classes[0].vendor, "Orlenk");
    EXPECT_EQ(classes[0].category, "Audio Module Class");
    auto in = instance();
    ASSERT_TRUE(in);
    ASSERT_EQ(in->controller()->getParameterCount(), 104);
    struct Row {
        int index;
        const char* title;
        int32 steps;
        int32 flags;
    } rows[] = {
        {0, "preset", 3,
         ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange | ParameterInfo::kIsList},
        {1, "key", 11, ParameterInfo::kCanAutomate | ParameterInfo::kIsList},
        {17, "h1 scale", 36, ParameterInfo::kCanAutomate | ParameterInfo::kIsList},
    };
    for (const Row& r : rows) {
        ParameterInfo info{};
        ASSERT_EQ(in->controller()->getParameterInfo(r.index, info), kResultOk);
        EXPECT_EQ(toUtf8(info.title, 128), r.title);
        EXPECT_EQ(info.stepCount, r.steps) << r.title;
        EXPECT_EQ(info.flags, r.flags) << r.title;
    }
    EXPECT_EQ(in->parameterText(17, 0.555555582), "High 3rd|Modal 1");
    ParamValue v = 0;
    std::u16string text = u"high 3rd|modal 1";
    ASSERT_EQ(in->controller()->getParamValueByString(17, text.data(), v), kResultOk);
    EXPECT_EQ(in->parameterText(17, v), "High 3rd|Modal 1");
}

// "midi out" on the event output bus: the events the VST 2.x module sends, at the same frames, as notes
// and pitch bends (legacy MIDI CC out).
TEST_F(Vst3Plugin, MidiOutSendsWhatTheVst2ModuleSendsOnTheEventOutputBus) {
    std::vector<NormSetting> settings = harmonySettings();
    settings.push_back({kMidiOutRow, 1.0f});
    auto in = instance(settings);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->component()->getBusCount(kEvent, kOutput), 1);
    const Stereo input = sungVoice();
    const std::size_t n = input.ch[0].size() - input.ch[0].size() % kRenderBlock;
    std::vector<MidiAt> got;
    Stereo out;
    out.ch[0].resize(kRenderBlock);
    out.ch[1].resize(kRenderBlock);
    for (std::size_t at = 0; at < n; at += kRenderBlock) {
        const float* block[2] = {input.ch[0].data() + at, input.ch[1].data() + at};
        float* outs[2] = {out.ch[0].data(), out.ch[1].data()};
        ASSERT_TRUE(in->process(block, outs, kRenderBlock));
        for (const Event& e : in->outputEvents()) {
            const long frame = static_cast<long>(at) + e.sampleOffset;
            if (e.type == Event::kNoteOnEvent) {
                got.push_back({frame,
                               {static_cast<unsigned char>(0x90 | e.noteOn.channel),
                                static_cast<unsigned char>(e.noteOn.pitch),
                                static_cast<unsigned char>(std::lround(e.noteOn.velocity * 127.0f))}});
            } else if (e.type == Event::kNoteOffEvent) {
                got.push_back({frame,
                               {static_cast<unsigned char>(0x80 | e.noteOff.channel),
                                static_cast<unsigned char>(e.noteOff.pitch), 0}});
            } else if (e.type == Event::kLegacyMIDICCOutEvent && e.midiCCOut.controlNumber == kPitchBend) {
                got.push_back({frame,
                               {static_cast<unsigned char>(0xE0 | e.midiCCOut.channel),
                                static_cast<unsigned char>(e.midiCCOut.value),
                                static_cast<unsigned char>(e.midiCCOut.value2)}});
            }
        }
    }
    Stereo reference;
    std::vector<MidiAt> want;
    std::string error;
    ASSERT_TRUE(renderVst2(TOLVANE_VST2_MODULE, settings, {}, sungVoice(n), reference, error, &want))
        << error;
    ASSERT_GT(want.size(), 10u);
    expectSameMidi(got, want);
}

TEST_F(Vst3Plugin, RendersTheSungVoiceAndAMidiPhraseExactlyAsTheVst2Module) {
    const Stereo input = sungVoice();
    struct Case {
        const char* name;
        std::vector<NormSetting> settings;
        std::vector<MidiAt> midi;
    } cases[] = {{"harmony rules", harmonySettings(), {}},
                 {"MIDI mode", midiModeSettings(), midiModePhrase()}};
    for (const Case& c : cases) {
        auto in = instance(c.settings);
        ASSERT_TRUE(in);
        const Stereo got = render(*in, input, c.midi);
        const Stereo want = reference(c.settings, c.midi, input);
        // -1 stands for no difference at all; there is no tolerance, so any change in the
        // arithmetic of one format alone fails here.
        EXPECT_EQ(firstDifference(got, want), -1) << c.name;
    }
}

TEST_F(Vst3Plugin, AQueuePointTakesEffectAtItsSampleOffset) {
    // Direct level to silence from frame 1000 (inside the second block); everything else off.
    const Stereo input = sungVoice();
    auto in = instance({{6, 1.0f}, {9, 0.0f}});
    ASSERT_TRUE(in);
    const Stereo out = render(*in, input, {}, {{7, 1000, 0.0}});
    // The output must sound before the point, or the silence after it would prove nothing.
    bool soundBefore = false;
    for (int i = 0; i < 1000; ++i) {
        soundBefore = soundBefore || out.ch[0][i] != 0.0f;
    }
    EXPECT_TRUE(soundBefore);
    // Frame 1000 itself must already be exactly zero, so neither a late change nor a fade after
    // the point passes.
    for (int i = 1000; i < 3000; ++i) {
        ASSERT_EQ(out.ch[0][i], 0.0f) << "frame " << i;
    }
}

TEST_F(Vst3Plugin, PointsPastTheBlocksEndStillTakeEffectAtItsEnd) {
    // A host's offsets beyond the block are faults of its own; the value set must not be lost for it.
    auto in = instance({{15, 1.0f}, {17, 0.0f}});
    ASSERT_TRUE(in);
    BlockBuffers b(kRenderBlock);
    ASSERT_TRUE(in->process(b.in, b.out, kRenderBlock, {{7, kRenderBlock + 100, 0.25}, {8, 1 << 30, 0.75}}));
    EXPECT_NEAR(in->controller()->getParamNormalized(7), 0.25, 1e-6);
    EXPECT_NEAR(in->controller()->getParamNormalized(8), 0.75, 1e-6);
}

// However many points a host sends, every queue's last value is kept, whichever queue comes first.
TEST_F(Vst3Plugin, ADenseQueueNeitherCrowdsOutAnotherNorLosesItsOwnLastPoint) {
    constexpr int kFrames = 4096;
    std::vector<ParamPoint> dense;
    for (int i = 0; i < kFrames; ++i) {
        dense.push_back({7, i, i == kFrames - 1 ? 0.75 : 0.001 * (i % 500)});
    }
    const ParamPoint single{8, 100, 0.25};
    struct Case {
        const char* name;
        bool denseFirst;
    } cases[] = {{"dense queue first", true}, {"dense queue last", false}};
    for (const Case& c : cases) {
        auto in = create();
        ASSERT_TRUE(in);
        std::string error;
        ASSERT_TRUE(in->setup(kRenderRate, kFrames, error)) << error;
        std::vector<ParamPoint> points = c.denseFirst ? dense : std::vector<ParamPoint>{single};
        points.insert(points.end(), c.denseFirst ? &single : dense.data(),
                      c.denseFirst ? &single + 1 : dense.data() + dense.size());
        BlockBuffers b(kFrames);
        ASSERT_TRUE(in->process(b.in, b.out, kFrames, points));
        EXPECT_NEAR(in->controller()->getParamNormalized(7), 0.75, 1e-6) << c.name;
        EXPECT_NEAR(in->controller()->getParamNormalized(8), 0.25, 1e-6) << c.name;
    }
}

// A negative sample count is refused whole, before it can enter any arithmetic (UBSan watches); the
// instance then goes on as before.
TEST_F(Vst3Plugin, ANegativeSampleCountIsRefusedAndChangesNothing) {
    auto in = instance();
    ASSERT_TRUE(in);
    BlockBuffers b(kRenderBlock);
    const double before = in->controller()->getParamNormalized(7);
    for (int frames : {std::numeric_limits<int>::min(), -1}) {
        EXPECT_FALSE(in->process(b.in, b.out, frames, {{7, 0, 0.5}}, {noteOn(0, 0, 60, 0.5f)})) << frames;
        EXPECT_EQ(in->controller()->getParamNormalized(7), before) << frames;
    }
    EXPECT_TRUE(in->process(b.in, b.out, kRenderBlock));
}

// Counts a host made up (2^31 - 1 queues, points and events) cost a walk of bounded length, and the
// values it did send still count.
TEST_F(Vst3Plugin, ListsClaimingBillionsOfItemsAreReadOnlyUpToTheirBounds) {
    auto in = instance();
    ASSERT_TRUE(in);
    BlockBuffers b(kRenderBlock);
    in->claimCounts(std::numeric_limits<int32>::max(), std::numeric_limits<int32>::max(),
                    std::numeric_limits<int32>::max());
    ASSERT_TRUE(in->process(b.in, b.out, kRenderBlock, {{7, 10, 0.25}}, {noteOn(0, 0, 60, 0.5f)}));
    // Queues (1 024), points (4 096 and one per queue) and events (65 536).
    EXPECT_LE(in->itemsRead(), 1024u + 4096u + 1024u + 65536u);
    EXPECT_NEAR(in->controller()->getParamNormalized(7), 0.25, 1e-6);
}

TEST_F(Vst3Plugin, PresetsAreAProgramListAndTheProgramParameterRecallsThem) {
    auto in = instance();
    ASSERT_TRUE(in);
    IUnitInfo* units = in->query<IUnitInfo>();
    ASSERT_NE(units, nullptr);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 4);
    // The unit has to name the same list by its id, since that is how a host finds the programs
    // belonging to it.
    EXPECT_EQ(unit.programListId, list.id);
    String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 2, name), kResultOk);
    EXPECT_EQ(toUtf8(name, 128), "Init");
    // Value 1.0 is program 3 (1.0 * 3), while the name read above is that of program 2; both slots
    // are called "Init".
    EXPECT_EQ(in->parameterText(0, 1.0), "Init");

    // Program p arrives as p / 3; the parameter reads back the current preset.
    EXPECT_EQ(in->controller()->getParamNormalized(0), 0.0);
    ASSERT_EQ(in->controller()->setParamNormalized(0, 2.0 / 3.0), kResultOk);
    // Exact equality is meant: the value read back must be the same double as 2.0 / 3.0, and its
    // plain value the whole number 2.
    EXPECT_EQ(in->controller()->getParamNormalized(0), 2.0 / 3.0);
    EXPECT_EQ(in->controller()->normalizedParamToPlain(0, 2.0 / 3.0), 2.0);
}

TEST_F(Vst3Plugin, AViewKeepsItsPluginAliveUntilTheHostReleasesIt) {
    // Hosts release views and plug-ins in either order; under AddressSanitizer a freed object shows.
    auto in = instance();
    ASSERT_TRUE(in);
    IPlugView* view = in->controller()->createView(kViewTypeEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right - size.left, 564);
    EXPECT_EQ(size.bottom - size.top, 556);
    EXPECT_EQ(in->controller()->createView("no such view"), nullptr);
    // Drops the instance while the view is still held. The getSize call after it reaches into an
    // object that only the view's own reference can be keeping alive.
    in.reset();
    EXPECT_EQ(view->getSize(&size), kResultOk);
    // This gives up the last reference the test holds, so the view must not be used after it.
    view->release();
}

TEST_F(Vst3Plugin, InstancesCreatedAndReleasedManyTimes) {
    // Leaks and use after release show under AddressSanitizer.
    const Stereo shortInput = sungVoice(2048);
    for (int i = 0; i < 40; ++i) {
        auto in = instance({{15, 1.0f}});
        ASSERT_TRUE(in);
        // Each instance also processes some audio, so whatever is allocated during processing is
        // covered as well as creation and release. The short input keeps forty rounds quick.
        render(*in, shortInput);
    }
}

} // namespace
} // namespace tolvane::test
