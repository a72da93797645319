// The CLAP build in our CLAP host: descriptor, ports and parameters as hosts read them, output equal
// sample for sample to the VST 2.x module's (MIDI as MIDI-dialect events, notes also as CLAP note
// events), parameter events at their sample times, flush without audio, the editor's edits sent to the
// host as events, CLAP's thread rules, and instances created and destroyed many times.
#include "CommaLocale.h"
#include "FormatModuleTest.h"
#include "Vst2Reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::test {
namespace {

using namespace clap;

constexpr int kMidiOutRow = 99; // "midi out", as hosts index it

// The tests get a running plug-in from instance(), which works in a fixed order: create, flush the
// settings, activate. The first processed block thus already has its settings, with no change in
// the middle of the sound.
class ClapPlugin : public ClapModuleTest {
protected:
    ClapPlugin() : ClapModuleTest(TOLVANE_CLAP_MODULE, "com.orlenk.tolvane") {}
    // Settings arrive through flush before activation, as plain values.
    std::unique_ptr<ClapInstance> instance(const std::vector<NormSetting>& settings = {}) {
        // A null result goes back to the caller, whose ASSERT_TRUE(in) ends the test; the checks
        // in here are EXPECT because gtest's ASSERT cannot be used in a function that returns a
        // value.
        auto in = create();
        if (!in) {
            return in;
        }
        std::vector<ClapEvent> events;
        for (const NormSetting& s : settings) {
            // The setting's index serves as the parameter id too. The first test checks that the
            // two are equal for four of the rows, and the other tests here pass plain indices as
            // ids.
            events.push_back(clapParam(0, static_cast<clap_id>(s.index), plain(*in, s.index, s.value)));
        }
        in->flush(events);
        EXPECT_TRUE(in->activate(kRenderRate, kRenderBlock));
        return in;
    }
    // Turns a 0..1 setting into the value a CLAP event carries. A stepped row takes the nearest
    // step, counted from 0: with "tune" (maximum 26), 0.6 gives floor(15.6 + 0.5) = 16. A row
    // without steps keeps its 0..1 value, so this holds only while such rows have the range 0..1.
    static double plain(ClapInstance& in, int index, float normalized) {
        clap_param_info_t info{};
        EXPECT_TRUE(in.params()->get_info(in.plugin(), static_cast<std::uint32_t>(index), &info));
        return (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::floor(normalized * info.max_value + 0.5)
                                                         : normalized;
    }
};

TEST_F(ClapPlugin, DescribesAStereoEffectWithAMidiInputAndEveryParameter) {
    const auto descriptors = module->descriptors();
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_STREQ(descriptors[0]->name, "Tolvane");
    EXPECT_STREQ(descriptors[0]->vendor, "Orlenk");
    auto in = instance();
    ASSERT_TRUE(in);
    const auto* notes = in->extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->count(in->plugin(), true), 1u);
    clap_note_port_info_t port{};
    ASSERT_TRUE(notes->get(in->plugin(), 0, true, &port));
    EXPECT_NE(port.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    const auto* latency = in->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(in->plugin()), 0u);

    // The preset parameter at index 0 is counted here, so this is one more than the 103 controls
    // that Ardour shows for the VST3 build.
    ASSERT_EQ(in->params()->count(in->plugin()), 104u);
    // The rows cover the three kinds of parameter: stepped with named values, stepped with
    // numbers, and continuous. Flags are compared as a whole, so an additional flag fails the test
    // just as a missing one does.
    struct Row {
        std::uint32_t index;
        const char* name;
        std::uint32_t flags;
        double max;
    } rows[] = {
        {0, "preset", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM, 3},
        {3, "tune", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, 26},
        {17, "h1 scale", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM, 36},
        {7, "direct level", CLAP_PARAM_IS_AUTOMATABLE, 1},
    };
    for (const Row& r : rows) {
        clap_param_info_t info{};
        ASSERT_TRUE(in->params()->get_info(in->plugin(), r.index, &info));
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.id, r.index);
        EXPECT_EQ(info.flags, r.flags) << r.name;
        EXPECT_EQ(info.max_value, r.max) << r.name;
    }
    EXPECT_EQ(in->valueText(17, 20), "High 3rd|Modal 1");
    EXPECT_EQ(in->valueText(3, 15), "442");
    // Plain preset values count from 0, so 1 is the second preset.
    EXPECT_EQ(in->valueText(0, 1), "Init");
    double v = 0;
    ASSERT_TRUE(in->params()->text_to_value(in->plugin(), 17, "High 3rd|Modal 1", &v));
    EXPECT_EQ(v, 20.0);
    EXPECT_FALSE(in->params()->text_to_value(in->plugin(), 17, "no such scale", &v));
}

// A host that follows a German desktop runs with a comma decimal point: typed values read as they do
// anywhere, and the displays it shows there read back.
TEST_F(ClapPlugin, ReadsValueTextTheSameUnderAHostsCommaLocale) {
    auto in = instance();
    ASSERT_TRUE(in);
    const struct {
        clap_id id;
        const char* text;
    } cases[] = {{7, "-6.5"}, {3, "441.6"}, {8, "-12.4"}, {17, "High 3rd|Modal 1"}};
    // What each text means before the locale changes. These values must be collected before
    // CommaLocale is constructed, since they are the measure for the second pass.
    std::vector<double> inC;
    for (const auto& c : cases) {
        double v = -1;
        ASSERT_TRUE(in->params()->text_to_value(in->plugin(), c.id, c.text, &v)) << c.text;
        inC.push_back(v);
    }
    // From here on C number parsing expects a comma: a plain strtod would stop at the point and
    // read "-6.5" as -6.
    CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no comma locale here (de_DE.UTF-8, or localedef with the locales package)";
    }
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        double v = -1;
        ASSERT_TRUE(in->params()->text_to_value(in->plugin(), cases[k].id, cases[k].text, &v))
            << cases[k].text;
        EXPECT_EQ(v, inC[k]) << cases[k].text;
        // The display is made under the comma locale and may hold a comma itself. Reading it back
        // must give exactly the same value, so it has to carry enough digits for that.
        const std::string display = in->valueText(cases[k].id, v);
        ASSERT_TRUE(in->params()->text_to_value(in->plugin(), cases[k].id, display.c_str(), &v)) << display;
        EXPECT_EQ(v, inC[k]) << display;
    }
}

TEST_F(ClapPlugin, RendersTheSungVoiceAndAMidiPhraseExactlyAsTheVst2Module) {
    const Stereo input = sungVoice();
    // One phrase in two encodings: raw MIDI messages, and CLAP note events with whatever is not a
    // note left as MIDI. Both must lead to the same samples.
    std::vector<ClapEvent> midi, notes;
    for (const MidiAt& m : midiModePhrase()) {
        const auto t = static_cast<std::uint32_t>(m.frame);
        midi.push_back(clapMidi(t, m.bytes[0], m.bytes[1], m.bytes[2]));
        // Drops the channel, which the low four bits hold: 0x93 is a note-on (0x90) on channel 3,
        // counted from 0. A note-on with velocity 0 means note-off in MIDI, so it fails the first
        // condition below and becomes a CLAP note-off. Velocities 0..127 become 0..1, so 127 gives
        // 1.0.
        const int kind = m.bytes[0] & 0xF0;
        notes.push_back(kind == 0x90 && m.bytes[2] > 0
                            ? clapNoteOn(t, m.bytes[0] & 15, m.bytes[1], m.bytes[2] / 127.0)
                        : kind == 0x80 || kind == 0x90 ? clapNoteOff(t, m.bytes[0] & 15, m.bytes[1])
                                                       : clapMidi(t, m.bytes[0], m.bytes[1], m.bytes[2]));
    }
    // The VST 2.x module gets "reference" and the CLAP build gets "events". A new MIDI case needs
    // both to describe the same music.
    struct Case {
        const char* name;
        std::vector<NormSetting> settings;
        std::vector<MidiAt> reference;
        std::vector<ClapEvent> events;
    } cases[] = {
        {"harmony rules", harmonySettings(), {}, {}},
        {"MIDI mode, MIDI events", midiModeSettings(), midiModePhrase(), midi},
        {"MIDI mode, CLAP notes", midiModeSettings(), midiModePhrase(), notes},
    };
    for (const Case& c : cases) {
        // A new instance for each case, so that no held note or sounding voice from the case
        // before reaches this one.
        auto in = instance(c.settings);
        ASSERT_TRUE(in);
        Stereo got, want;
        ASSERT_TRUE(in->render(input.ch, got.ch, kRenderBlock, c.events));
        std::string error;
        ASSERT_TRUE(renderVst2(TOLVANE_VST2_MODULE, c.settings, c.reference, input, want, error)) << error;
        EXPECT_EQ(firstDifference(got, want), -1) << c.name;
        EXPECT_TRUE(in->violations().empty()) << in->violations().front();
    }
}

// "midi out" on a note output port: the same events at the same frames as the VST 2.x module sends.
TEST_F(ClapPlugin, MidiOutSendsWhatTheVst2ModuleSendsOnItsNoteOutputPort) {
    std::vector<NormSetting> settings = harmonySettings();
    settings.push_back({kMidiOutRow, 1.0f});
    auto in = instance(settings);
    ASSERT_TRUE(in);
    const auto* notes = in->extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->count(in->plugin(), false), 1u);
    clap_note_port_info_t port{};
    ASSERT_TRUE(notes->get(in->plugin(), 0, false, &port));
    EXPECT_NE(port.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);

    const Stereo input = sungVoice();
    const std::size_t n = input.ch[0].size();
    std::vector<MidiAt> got;
    Stereo out;
    out.ch[0].resize(kRenderBlock);
    out.ch[1].resize(kRenderBlock);
    // Whole blocks only; a shorter rest at the end is not played. The reference input below is cut
    // to the same length: with blocks of 512, 1100 frames would give two blocks and a reference of
    // 1100 - 76 = 1024 frames.
    for (std::size_t at = 0; at + kRenderBlock <= n; at += kRenderBlock) {
        const float* block[2] = {input.ch[0].data() + at, input.ch[1].data() + at};
        float* outs[2] = {out.ch[0].data(), out.ch[1].data()};
        // Event times count from the start of their block, so the list must hold this block's
        // events alone when "at" is added to them: time 10 in the block at 1024 is frame 1034.
        in->clearOutEvents();
        ASSERT_TRUE(in->process(block, outs, kRenderBlock));
        for (const ClapOutEvent& e : in->outEvents()) {
            if (e.type == CLAP_EVENT_MIDI) {
                got.push_back({static_cast<long>(at + e.time), {e.midi[0], e.midi[1], e.midi[2]}});
            }
        }
    }
    Stereo reference;
    std::vector<MidiAt> want;
    std::string error;
    ASSERT_TRUE(renderVst2(TOLVANE_VST2_MODULE, settings, {}, sungVoice(n - n % kRenderBlock), reference,
                           error, &want))
        << error;
    // Two empty lists would also be equal, so the reference has to contain a fair number of
    // messages before the comparison means anything.
    ASSERT_GT(want.size(), 10u);
    expectSameMidi(got, want);
    EXPECT_TRUE(in->violations().empty()) << in->violations().front();
}

TEST_F(ClapPlugin, AParameterEventTakesEffectAtItsSampleAndAProgramChangeIsReported) {
    const Stereo input = sungVoice();
    auto in = instance({{6, 1.0f}, {9, 0.0f}});
    ASSERT_TRUE(in);
    Stereo out;
    // Direct level to silence at frame 1000; program change to preset 2 on channel 1 at 1500.
    ASSERT_TRUE(
        in->render(input.ch, out.ch, kRenderBlock, {clapParam(1000, 7, 0.0), clapMidi(1500, 0xC0, 1, 0)}));
    // Silence after the event proves something only if the direct signal was heard before it.
    bool soundBefore = false;
    for (int i = 0; i < 1000; ++i) {
        soundBefore = soundBefore || out.ch[0][i] != 0.0f;
    }
    EXPECT_TRUE(soundBefore);
    // The level must be exactly zero from the event's own frame, with no fade. The check stops at
    // 1500 because the program change there brings in another preset's values.
    for (int i = 1000; i < 1500; ++i) {
        ASSERT_EQ(out.ch[0][i], 0.0f) << "frame " << i;
    }
    double preset = -1;
    ASSERT_TRUE(in->paramValue(0, preset));
    EXPECT_EQ(preset, 1.0);
    bool reported = false;
    for (const ClapOutEvent& e : in->outEvents()) {
        // Reading the parameter is not enough: the host must also be told by an output event, or
        // its own preset display would keep the old value.
        reported = reported || (e.type == CLAP_EVENT_PARAM_VALUE && e.id == 0 && e.value == 1.0);
    }
    EXPECT_TRUE(reported);
}

TEST_F(ClapPlugin, FlushSetsParametersWithoutAudio) {
    auto in = instance();
    ASSERT_TRUE(in);
    // No block is processed between this flush and the reads below, so the values must be in place
    // when flush returns.
    in->flush({clapParam(0, 1, 4), clapParam(0, 3, 15)});
    double key = 0, tune = 0;
    ASSERT_TRUE(in->paramValue(1, key));
    ASSERT_TRUE(in->paramValue(3, tune));
    EXPECT_EQ(key, 4.0);
    EXPECT_EQ(in->valueText(3, tune), "442");
    EXPECT_TRUE(in->violations().empty());
}

// A host's event out of order costs that event its timing and nothing else: the block sounds as the same
// block with the event moved to where the plug-in has got to (here the parameter change before it).
TEST_F(ClapPlugin, AnEventOutOfOrderOnlyMovesToWhereTheBlockHasGot) {
    constexpr int kBlocks = 24;
    const Stereo input = sungVoice(kBlocks * kRenderBlock);
    // The first block's events, then the rest of the input; the notes set the MIDI-mode voice's pitch.
    auto render = [&](const std::vector<ClapEvent>& events) {
        Stereo out;
        auto in = instance(midiModeSettings());
        EXPECT_TRUE(in);
        for (int b = 0; in && b < kBlocks; ++b) {
            const float* i[2] = {input.ch[0].data() + b * kRenderBlock,
                                 input.ch[1].data() + b * kRenderBlock};
            std::vector<float> l(kRenderBlock), r(kRenderBlock);
            float* o[2] = {l.data(), r.data()};
            // The events go into block 0 only. The blocks after it run without events, so a note
            // that started wrongly has time to show in the output.
            EXPECT_TRUE(in->process(i, o, kRenderBlock, b == 0 ? events : std::vector<ClapEvent>{}));
            out.ch[0].insert(out.ch[0].end(), l.begin(), l.end());
            out.ch[1].insert(out.ch[1].end(), r.begin(), r.end());
        }
        return out;
    };
    // The first case's parameter change without its two notes. If that case sounded like this, its
    // notes would have no effect and their order could not be tested.
    const Stereo withoutNotes = render({clapParam(200, 7, 0.0)});
    // "sent" is what the host delivers, "meant" an ordered list that must sound the same. In the
    // first case the change at 200 has been applied, so the note for 100 starts at 200. In the
    // second nothing lies between the notes, and each keeps its own time. In the third the change
    // lies past the block's end and must not hold back the note at 300.
    struct Case {
        const char* name;
        std::vector<ClapEvent> sent, meant;
    } cases[] = {
        {"a note before a change already applied",
         {clapParam(200, 7, 0.0), clapNoteOn(100, 0, 64, 0.8), clapNoteOn(400, 0, 67, 0.8)},
         {clapParam(200, 7, 0.0), clapNoteOn(200, 0, 64, 0.8), clapNoteOn(400, 0, 67, 0.8)}},
        {"notes in reverse order, no change between",
         {clapNoteOn(400, 0, 67, 0.8), clapNoteOn(100, 0, 64, 0.8)},
         {clapNoteOn(100, 0, 64, 0.8), clapNoteOn(400, 0, 67, 0.8)}},
        {"a note after a change past the block's end",
         {clapParam(kRenderBlock + 50, 7, 0.0), clapNoteOn(300, 0, 64, 0.8)},
         {clapNoteOn(300, 0, 64, 0.8), clapParam(kRenderBlock + 50, 7, 0.0)}},
    };
    for (const Case& c : cases) {
        const Stereo meant = render(c.meant);
        ASSERT_NE(firstDifference(meant, withoutNotes), -1) << c.name << ": the notes must be heard";
        EXPECT_EQ(firstDifference(render(c.sent), meant), -1) << c.name;
    }
}

// A host that claims more events than it has (or than any block could carry) costs a bounded walk.
TEST_F(ClapPlugin, AnEventListClaimingBillionsIsWalkedOnlyUpToTheBound) {
    auto in = instance();
    ASSERT_TRUE(in);
    BlockBuffers b(kRenderBlock);
    // The list now reports 4294967295 events although one is passed. That real event must still
    // take effect, as the value check after the block shows.
    in->claimEventCount(UINT32_MAX);
    ASSERT_TRUE(in->process(b.in, b.out, kRenderBlock, {clapParam(10, 7, 0.25)}));
    EXPECT_LE(in->eventsRead(), 1u << 16);
    double v = 0;
    ASSERT_TRUE(in->paramValue(7, v));
    EXPECT_EQ(v, 0.25);
    in->flush({clapParam(0, 7, 0.5)});
    // The count runs on from the block above, so the limit is two walks of 65536 entries, 131072
    // together.
    EXPECT_LE(in->eventsRead(), 2u << 16);
    ASSERT_TRUE(in->paramValue(7, v));
    EXPECT_EQ(v, 0.5);
}

TEST_F(ClapPlugin, InstancesCreatedAndDestroyedManyTimes) {
    // Leaks and use after destroy show under AddressSanitizer.
    const Stereo shortInput = sungVoice(2048);
    // Each round renders before the instance goes out of scope, so what is destroyed has been
    // active and has processed audio. The input is short to keep forty rounds quick.
    for (int i = 0; i < 40; ++i) {
        auto in = instance({{15, 1.0f}});
        ASSERT_TRUE(in);
        Stereo out;
        ASSERT_TRUE(in->render(shortInput.ch, out.ch, kRenderBlock));
    }
}

} // namespace
} // namespace tolvane::test
