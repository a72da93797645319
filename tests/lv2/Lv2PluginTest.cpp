// The built LV2 bundle in our lilv host: the same sound as the VST 2.x module for the same settings and
// MIDI, the host's control ports after recalls it did not make, and the state a session keeps.
#include "BankState.h"
#include "CorinParams.h"
#include "CorinPlugin.h"
#include "FrozenRows.h"
#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "Lv2TestHost.h"
#include "PluginHost.h"
#include "Render.h"
#include "SameMidi.h"
#include "StateFixtures.h"
#include "SungMelodies.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tolvane::test {
namespace {

using lv2::EditorCommand;
using lv2::normalizedOfPort;
using lv2::portSymbol;

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// A setting as a musician enters it in an LV2 host: the parameter's name and its port value.
struct Setting {
    const char* name;
    float value;
};

std::vector<float> sungVoice(int seconds = 3) {
    signals::SyntheticVoiceOptions options;
    options.noteCount = 3 * seconds;
    options.noteSeconds = 1.0 / 3.0;
    signals::SyntheticVoice voice(options);
    return voice.samples();
}

class Lv2Plugin : public ::testing::Test {
protected:
    void SetUp() override { startLv2(host); }

    void startLv2(Lv2TestHost& h) {
        std::string error;
        ASSERT_TRUE(h.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
        ASSERT_TRUE(h.instantiate(kRate, kBlock, error)) << error;
    }

    static void apply(Lv2TestHost& h, const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            const int port = h.portIndex(portSymbol(s.name));
            ASSERT_GE(port, 0) << s.name;
            h.setPort(port, s.value);
        }
    }

    // The VST 2.x module with each setting given as the normalised value the LV2 shell stores for it.
    static std::vector<float> renderVst2(const std::vector<float>& mono, const std::vector<Setting>& settings,
                                         const std::vector<host::ScheduledMidi>& midi) {
        host::PluginHost vst;
        std::string error;
        EXPECT_TRUE(vst.load(TOLVANE_PLUGIN_PATH, "", error)) << error;
        vst.start(kRate, kBlock);
        for (const Setting& s : settings) {
            const int i = paramIndexOf(s.name);
            vst.setParameter(i, normalizedOfPort(corinParamTable[i], s.value));
        }
        host::AudioData input;
        input.channels = 1;
        input.sampleRate = kRate;
        input.samples = mono;
        host::RenderOptions options;
        options.blockSize = kBlock;
        return host::renderAudio(vst, input, midi, options).samples;
    }

    static std::vector<Lv2Midi> asLv2(const std::vector<host::ScheduledMidi>& midi) {
        std::vector<Lv2Midi> events;
        for (const host::ScheduledMidi& m : midi) {
            Lv2Midi e;
            e.frame = m.frame;
            std::memcpy(e.bytes, m.bytes, 3);
            events.push_back(e);
        }
        return events;
    }

    static host::ScheduledMidi midi(long frame, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
        host::ScheduledMidi m;
        m.frame = frame;
        m.bytes[0] = status;
        m.bytes[1] = d1;
        m.bytes[2] = d2;
        return m;
    }

    static void expectSameSamples(const std::vector<float>& expected, const std::vector<float>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        std::size_t differing = 0;
        std::size_t first = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
                ++differing;
                first = std::min(first, i);
            }
        }
        EXPECT_EQ(0u, differing) << "first differing sample " << first / 2 << " of " << expected.size() / 2;
    }

    // What the plug-in last told its UI: the values the host would read back, the current preset, names.
    struct Snapshot {
        bool seen = false;
        std::vector<float> values;
        int preset = -1;
        std::vector<std::string> names;
        int editorScale = -1; // the editor scale the user chose, 0 for none; -1 when not told
    };
    Snapshot snapshot(Lv2TestHost& h) {
        Snapshot result;
        UridMap& u = h.urids();
        for (const Lv2Atom& atom : h.notified()) {
            if (atom.type != u.map(LV2_ATOM__Object)) {
                continue;
            }
            std::vector<std::uint8_t> whole(sizeof(LV2_Atom) + atom.body.size());
            auto* object = reinterpret_cast<LV2_Atom_Object*>(whole.data());
            object->atom.size = static_cast<uint32_t>(atom.body.size());
            object->atom.type = atom.type;
            std::memcpy(whole.data() + sizeof(LV2_Atom), atom.body.data(), atom.body.size());
            const LV2_Atom* values = nullptr;
            const LV2_Atom* preset = nullptr;
            const LV2_Atom* names = nullptr;
            const LV2_Atom* editorScale = nullptr;
            lv2_atom_object_get(object, u.map(lv2::kValuesUri), &values, u.map(lv2::kPresetUri), &preset,
                                u.map(lv2::kNamesUri), &names, u.map(lv2::kEditorScaleUri), &editorScale, 0);
            if (values == nullptr || preset == nullptr || names == nullptr) {
                continue;
            }
            result.seen = true;
            const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(values);
            const auto* first = reinterpret_cast<const float*>(vector + 1);
            result.values.assign(first,
                                 first + (vector->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float));
            result.preset = reinterpret_cast<const LV2_Atom_Int*>(preset)->body;
            result.editorScale =
                editorScale != nullptr ? reinterpret_cast<const LV2_Atom_Int*>(editorScale)->body : -1;
            result.names.clear();
            LV2_ATOM_TUPLE_FOREACH(reinterpret_cast<const LV2_Atom_Tuple*>(names), name) {
                result.names.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(name)));
            }
        }
        return result;
    }

    // One block of silence with these events on the control port.
    void runSilence(Lv2TestHost& h, const std::vector<Lv2Midi>& midi = {},
                    const std::vector<Lv2Atom>& atoms = {}) {
        std::vector<float> in(kBlock, 0.0f);
        std::vector<float> left(kBlock);
        std::vector<float> right(kBlock);
        h.run(in.data(), in.data(), left.data(), right.data(), kBlock, midi, atoms);
    }

    // The UI's command: an editor index and its value, applied with or without telling the host.
    Lv2Atom command(Lv2TestHost& h, int index, float value, bool automate = false) {
        return uiCommand(h.urids(), index, value, automate);
    }

    static float norm(const char* name, double plain) {
        const int i = paramIndexOf(name);
        EXPECT_GE(i, 0) << name;
        return i < 0 ? 0.0f : static_cast<float>(corinParamTable[i].normalizedValue(plain));
    }

    Lv2TestHost host;
};

const std::vector<Setting> kHarmonySettings = {
    {"key", 4},           {"tune", 442},      {"h1", 1},           {"h1 scale", 20},
    {"h1 level", -6},     {"h1 pan", -30},    {"h2", 1},           {"h2 dual", 1},
    {"h2 scale", 11},     {"h2 formant", 20}, {"h2 quantise", 60}, {"h3", 1},
    {"h3 scale", 36},     {"h3 random", 40},  {"dual", 1},         {"dual random", 25},
    {"direct level", -3}, {"input gain", 6},
};

TEST_F(Lv2Plugin, SungVoiceSoundsAsTheVst2ModuleSampleForSample) {
    const std::vector<float> voice = sungVoice();
    const std::vector<float> expected = renderVst2(voice, kHarmonySettings, {});
    apply(host, kHarmonySettings);
    const std::vector<float> actual = host.render(voice, {}, kBlock);
    expectSameSamples(expected, actual);
    // Not silence and not the dry voice alone: the settings reached the engine.
    double energy = 0.0;
    for (float s : actual) energy += static_cast<double>(s) * s;
    EXPECT_GT(energy, 1.0);
}

TEST_F(Lv2Plugin, MidiPhraseSoundsAsTheVst2ModuleSampleForSample) {
    const std::vector<Setting> settings = {{"h1", 1},      {"h1 scale", 0}, {"h2", 1},    {"h2 scale", 0},
                                           {"midi ch", 3}, {"h2 pan", 40},  {"direct", 0}};
    // Notes for voice 1 (channel 3) and voice 2 (channel 4) at frames inside blocks, a note-off that
    // changes nothing, a note on a channel no voice listens to, and a program change to preset 2 and back.
    const std::vector<host::ScheduledMidi> phrase = {
        midi(100, 0x92, 60, 100),   midi(100, 0x93, 67, 90),    midi(9000, 0x82, 60, 0),
        midi(13001, 0x92, 64, 80),  midi(20000, 0x95, 50, 100), midi(30000, 0xC2, 1, 0),
        midi(30010, 0x92, 72, 100), midi(52000, 0xC2, 0, 0),    midi(60000, 0x93, 62, 100)};
    const std::vector<float> voice = sungVoice();
    const std::vector<float> expected = renderVst2(voice, settings, phrase);
    apply(host, settings);
    const std::vector<float> actual = host.render(voice, asLv2(phrase), kBlock);
    expectSameSamples(expected, actual);
}

// The MIDI the plug-in wrote to its MIDI output over a render in blocks, at frames from the start.
std::vector<Lv2Midi> renderSent(Lv2TestHost& h, const std::vector<float>& mono, bool& everySequence) {
    std::vector<Lv2Midi> sent;
    std::vector<float> left(kBlock), right(kBlock);
    everySequence = true;
    const LV2_URID midiType = h.urids().map(LV2_MIDI__MidiEvent);
    for (std::size_t at = 0; at + kBlock <= mono.size(); at += kBlock) {
        h.run(mono.data() + at, mono.data() + at, left.data(), right.data(), kBlock, {});
        everySequence = everySequence && h.sentSequence();
        for (const Lv2Atom& atom : h.sent()) {
            EXPECT_EQ(atom.type, midiType);
            EXPECT_EQ(atom.body.size(), 3u);
            EXPECT_TRUE(atom.frame >= 0 && atom.frame < kBlock) << atom.frame;
            Lv2Midi m;
            m.frame = static_cast<long>(at) + atom.frame;
            std::memcpy(m.bytes, atom.body.data(), std::min<std::size_t>(3, atom.body.size()));
            sent.push_back(m);
        }
    }
    return sent;
}

// "midi out" on the atom MIDI output: what the VST 2.x module sends through its host, frame for frame; an
// empty sequence every block while it is off.
TEST_F(Lv2Plugin, MidiOutputCarriesWhatTheVst2ModuleSendsAndIsEmptyWhileMidiOutIsOff) {
    const int port = host.portIndex("midi_output");
    ASSERT_EQ(static_cast<int>(lv2::kPortMidiOut), port);
    const std::vector<float> voice = sungVoice();
    bool sequences = false;
    EXPECT_TRUE(renderSent(host, voice, sequences).empty());
    EXPECT_TRUE(sequences);

    std::vector<Setting> settings = kHarmonySettings;
    settings.push_back({"midi out", 1});
    settings.push_back({"midi out ch", 5});
    Lv2TestHost on;
    startLv2(on);
    apply(on, settings);
    const std::vector<Lv2Midi> got = renderSent(on, voice, sequences);
    EXPECT_TRUE(sequences);

    host::PluginHost vst;
    std::string error;
    ASSERT_TRUE(vst.load(TOLVANE_PLUGIN_PATH, "", error)) << error;
    vst.start(kRate, kBlock);
    for (const Setting& s : settings) {
        const int i = paramIndexOf(s.name);
        vst.setParameter(i, normalizedOfPort(corinParamTable[i], s.value));
    }
    vst.setCaptureOutput(true);
    host::AudioData input;
    input.channels = 1;
    input.sampleRate = kRate;
    input.samples.assign(voice.begin(), voice.begin() + static_cast<long>(voice.size() / kBlock * kBlock));
    host::RenderOptions options;
    options.blockSize = kBlock;
    host::renderAudio(vst, input, {}, options);
    const std::vector<host::ScheduledMidi>& want = vst.outputEvents();
    ASSERT_GT(want.size(), 10u);
    expectSameMidi(got, want);
    // The lead on channel 5, the first harmony voice on the next.
    bool lead = false, harmony = false;
    for (const Lv2Midi& m : got) {
        lead = lead || (m.bytes[0] & 0x0F) == 4;
        harmony = harmony || (m.bytes[0] & 0x0F) == 5;
    }
    EXPECT_TRUE(lead && harmony);
}

// A host buffer with room for fewer events than a block sends: whole events only, the first ones.
TEST_F(Lv2Plugin, MidiOutputTooSmallForTheBlockHoldsWholeEventsOnly) {
    apply(host, {{"h1", 1}, {"h1 scale", 20}, {"h2", 1}, {"h2 scale", 11}, {"midi out", 1}});
    const std::vector<float> voice = sungVoice(1);
    std::vector<float> left(kBlock), right(kBlock);
    // A sequence header and two events of 24 bytes each, and 23 bytes more: no third event fits.
    host.setSentRoom(sizeof(LV2_Atom_Sequence_Body) + 2 * 24 + 23);
    std::size_t most = 0;
    for (std::size_t at = 0; at + kBlock <= voice.size(); at += kBlock) {
        host.run(voice.data() + at, voice.data() + at, left.data(), right.data(), kBlock, {});
        ASSERT_TRUE(host.sentSequence());
        ASSERT_LE(host.sent().size(), 2u);
        most = std::max(most, host.sent().size());
        for (const Lv2Atom& atom : host.sent()) {
            ASSERT_EQ(atom.body.size(), 3u);
            EXPECT_GE(atom.body[0], 0x80);
        }
    }
    EXPECT_EQ(2u, most) << "a block with more than two events";
}

// The key that key learning heard goes to the UI with the tracked note: none (-1) at first, E minor (4 +
// 12) once it is sure of the melody.
TEST_F(Lv2Plugin, TheUiIsToldTheKeyThatKeyLearningHeard) {
    const std::vector<float> melody = signals::SyntheticVoice(eMinorMelody()).samples();
    apply(host, {{"h1", 1}, {"h1 scale", 20}, {"key learn", 1}});
    UridMap& u = host.urids();
    std::vector<int> told;
    std::vector<float> left(kBlock), right(kBlock);
    for (std::size_t at = 0; at + kBlock <= melody.size() && at < 14 * 44100; at += kBlock) {
        host.run(melody.data() + at, melody.data() + at, left.data(), right.data(), kBlock, {});
        for (const Lv2Atom& atom : host.notified()) {
            std::vector<std::uint8_t> whole(sizeof(LV2_Atom) + atom.body.size());
            auto* object = reinterpret_cast<LV2_Atom_Object*>(whole.data());
            object->atom.size = static_cast<uint32_t>(atom.body.size());
            object->atom.type = atom.type;
            std::memcpy(whole.data() + sizeof(LV2_Atom), atom.body.data(), atom.body.size());
            const LV2_Atom* key = nullptr;
            lv2_atom_object_get(object, u.map(lv2::kHeardKeyUri), &key, 0);
            ASSERT_NE(key, nullptr);
            ASSERT_EQ(key->type, u.map(LV2_ATOM__Int));
            const int k = reinterpret_cast<const LV2_Atom_Int*>(key)->body;
            if (told.empty() || told.back() != k) told.push_back(k);
        }
    }
    EXPECT_EQ(told, (std::vector<int>{-1, 4 + 12}));
}

TEST_F(Lv2Plugin, ControlPortsActOnChangeAndAreLeftAloneAfterARecallTheHostDidNotMake) {
    host.setPort("h1", 1);
    host.setPort("h1_level", -6);
    runSilence(host);
    Snapshot s = snapshot(host);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(0, s.preset);
    EXPECT_EQ(1.0f, s.values[static_cast<std::size_t>(paramIndexOf("h1"))]);

    // A MIDI program change recalls preset 2, where h1 is off; the host's ports still say on and -6 dB.
    runSilence(host, {{10, {0xC0, 1, 0}}});
    s = snapshot(host);
    EXPECT_EQ(1, s.preset);
    EXPECT_EQ(0.0f, s.values[static_cast<std::size_t>(paramIndexOf("h1"))]);
    runSilence(host);
    runSilence(host, {}, {command(host, 0, 0.0f)}); // ask for a snapshot through an empty recall
    s = snapshot(host);
    EXPECT_EQ(0.0f, s.values[static_cast<std::size_t>(paramIndexOf("h1"))])
        << "a stale port was applied again";

    // The next change of a port applies to the preset now current, as automation always does.
    host.setPort("h1_level", -12);
    runSilence(host);
    s = snapshot(host);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(norm("h1 level", std::pow(10.0, -12.0 / 20.0)),
              s.values[static_cast<std::size_t>(paramIndexOf("h1 level"))]);
    // And the host's "preset" port recalls again once it moves.
    host.setPort("preset", 3);
    runSilence(host);
    EXPECT_EQ(3, snapshot(host).preset);
}

TEST_F(Lv2Plugin, EditorCommandsReachTheCoreAsInTheVst2Build) {
    // Preset 3 current; the editor's tune setter writes every preset and retunes.
    host.setPort("preset", 2);
    runSilence(host);
    const float tune = norm("tune", 445);
    runSilence(host, {}, {uiEditorCommand(host.urids(), EditorCommand::globalSetting, kParamTune, tune)});
    Snapshot s = snapshot(host);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(2, s.preset);
    EXPECT_EQ(tune, s.values[kParamTune]);
    // A host write of a global while preset 3 is current stays in preset 3 only: preset 1's value shows.
    host.setPort("tune", 430);
    runSilence(host, {}, {uiEditorCommand(host.urids(), EditorCommand::copySource, 0)});
    EXPECT_EQ(tune, snapshot(host).values[kParamTune]);
    // A copy of preset 1's user scale 2 onto user scale 4 of the current preset.
    runSilence(host, {}, {command(host, kParamPreset, norm("preset", 0), true)});
    host.setPort("user2_3", 7);
    runSilence(host);
    runSilence(host, {}, {command(host, kParamPreset, norm("preset", 2), true)});
    runSilence(
        host, {},
        {uiEditorCommand(host.urids(), EditorCommand::copy, kCopyItemUser1 + 1, 0.0f, kCopyItemUser1 + 3)});
    s = snapshot(host);
    EXPECT_EQ(2, s.preset);
    EXPECT_EQ(norm("user4/3", 7), s.values[static_cast<std::size_t>(paramIndexOf("user4/3"))]);
    // Commands with junk are dropped without harm.
    runSilence(host, {},
               {command(host, 9999, 1.0f), command(host, -5, 0.5f),
                command(host, kParamKey, std::numeric_limits<float>::quiet_NaN())});
    EXPECT_EQ(0.0f, snapshot(host).values[kParamKey]);
    // So are editor commands of an unknown kind, on a row that is no global setting, or with no number.
    runSilence(host, {},
               {uiEditorCommand(host.urids(), static_cast<EditorCommand>(99), kParamTune, 0.0f),
                uiEditorCommand(host.urids(), EditorCommand::globalSetting, kParamKey, 0.5f),
                uiEditorCommand(host.urids(), EditorCommand::globalSetting, kParamTune,
                                std::numeric_limits<float>::quiet_NaN()),
                uiEditorCommand(host.urids(), EditorCommand::solo, 9)});
    s = snapshot(host);
    EXPECT_EQ(0.0f, s.values[kParamKey]);
    EXPECT_EQ(tune, s.values[kParamTune]);
}

// A bank with every preset distinct and long names, as a restored session would bring it.
BankState distinctBank(int current) {
    BankState bank;
    bank.currentPreset = current;
    for (int p = 0; p < kNumCorinPrograms; ++p) {
        PresetState preset;
        preset.name = "Preset " + std::to_string(p + 1) + " " +
                      std::string(static_cast<std::size_t>(200 + 40 * p), 'a' + p);
        for (int i = 0; i < kNumCorinParams; ++i) {
            preset.values.push_back(static_cast<float>(corinParamTable[i].defaultValue()));
        }
        preset.values[static_cast<std::size_t>(voiceParam(p + 1, kVoiceOn))] = 1.0f;
        preset.values[static_cast<std::size_t>(voiceParam(p + 1, kVoiceScale))] =
            static_cast<float>(20 + p) / 36.0f;
        preset.values[kParamDirectLevel] = 0.5f + 0.1f * static_cast<float>(p);
        preset.values[static_cast<std::size_t>(userScaleParam(p + 1, 3))] = 0.25f * static_cast<float>(p);
        bank.presets.push_back(std::move(preset));
    }
    // Globals as the rules keep them: equal in every preset.
    for (PresetState& preset : bank.presets) {
        preset.values[kParamTune] = 0.75f;
        preset.values[kParamLink] = 1.0f;
    }
    return bank;
}

std::vector<Lv2TestHost::Property> bankProperty(Lv2TestHost& h, const std::vector<std::uint8_t>& chunk,
                                                const char* type = LV2_ATOM__Chunk) {
    Lv2TestHost::Property p;
    p.key = h.urids().map(lv2::kBankStateUri);
    p.type = h.urids().map(type);
    p.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    p.value = chunk;
    return {p};
}

std::vector<std::uint8_t> savedBank(Lv2TestHost& h) {
    for (const Lv2TestHost::Property& p : h.saveProperties()) {
        if (p.key == h.urids().map(lv2::kBankStateUri)) {
            EXPECT_EQ(h.urids().map(LV2_ATOM__Chunk), p.type);
            return p.value;
        }
    }
    ADD_FAILURE() << "no bank in the saved state";
    return {};
}

TEST_F(Lv2Plugin, SessionStateBringsBackEveryPresetItsNameAndTheCurrentPresetInANewInstance) {
    ASSERT_EQ(0, host.restoreProperties(bankProperty(host, encodeBank(distinctBank(1), corinStateRows))));
    // The first run after a restore takes the host's ports as they are; later changes land in the current
    // preset, and with link on the linkable ones in every preset.
    runSilence(host);
    host.setPort("h2_pan", 20);
    host.setPort("preset", 2);
    runSilence(host);
    host.setPort("h3_formant", -30);
    host.setPort("h3_scale", 5);
    runSilence(host);
    const std::vector<std::uint8_t> before = savedBank(host);
    BankState decoded;
    std::string reason;
    ASSERT_TRUE(decodeBank(before.data(), before.size(), kNumCorinPrograms, corinStateRows, decoded, reason))
        << reason;
    EXPECT_EQ(2, decoded.currentPreset);
    EXPECT_EQ(distinctBank(1).presets[3].name, decoded.presets[3].name);
    EXPECT_EQ(norm("h2 pan", 20),
              decoded.presets[0].values[static_cast<std::size_t>(voiceParam(2, kVoicePan))]);
    EXPECT_EQ(norm("h3 formant", -30),
              decoded.presets[0].values[static_cast<std::size_t>(voiceParam(3, kVoiceFormant))]);
    EXPECT_EQ(norm("h3 scale", 5),
              decoded.presets[2].values[static_cast<std::size_t>(voiceParam(3, kVoiceScale))]);
    EXPECT_EQ(distinctBank(1).presets[0].values[static_cast<std::size_t>(voiceParam(3, kVoiceScale))],
              decoded.presets[0].values[static_cast<std::size_t>(voiceParam(3, kVoiceScale))])
        << "scales are not linked";

    const std::string session = host.saveSession();
    ASSERT_NE(std::string::npos, session.find("bank")) << session;
    Lv2TestHost reopened;
    startLv2(reopened);
    ASSERT_TRUE(reopened.restoreSession(session));
    EXPECT_EQ(before, savedBank(reopened));
    runSilence(reopened);
    const Snapshot s = snapshot(reopened);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(2, s.preset);
    ASSERT_EQ(4u, s.names.size());
    EXPECT_EQ(distinctBank(1).presets[0].name.substr(0, 64), s.names[0]);
    // The host's ports came back with the session but change nothing until they move.
    EXPECT_EQ(before, savedBank(reopened));

    const std::vector<float> voice = sungVoice(2);
    const std::vector<float> a = host.render(voice, {}, kBlock);
    const std::vector<float> b = reopened.render(voice, {}, kBlock);
    expectSameSamples(a, b);
}

// The UI sends the scale a user chose; the plug-in saves it with the session and shows it to the next UI.
TEST_F(Lv2Plugin, TheChosenEditorScaleIsSavedWithTheSessionAndAnEarlierSessionHasNone) {
    runSilence(host);
    EXPECT_EQ(0, snapshot(host).editorScale);
    runSilence(host, {},
               {uiEditorCommand(host.urids(), EditorCommand::editorScale, 150),
                uiEditorCommand(host.urids(), EditorCommand::editorScale, 0),
                uiEditorCommand(host.urids(), EditorCommand::editorScale, -200)});
    EXPECT_EQ(150, snapshot(host).editorScale);
    BankState bank;
    std::string reason;
    const std::vector<std::uint8_t> saved = savedBank(host);
    ASSERT_TRUE(decodeBank(saved.data(), saved.size(), kNumCorinPrograms, corinStateRows, bank, reason))
        << reason;
    std::int32_t stored = 0;
    EXPECT_TRUE(bank.settings.getInteger("editor_scale", stored));
    EXPECT_EQ(150, stored);

    Lv2TestHost reopened;
    startLv2(reopened);
    ASSERT_TRUE(reopened.restoreSession(host.saveSession()));
    runSilence(reopened);
    EXPECT_EQ(150, snapshot(reopened).editorScale);

    const std::vector<std::uint8_t> turtle = readFixtureFile("lv2-session.ttl");
    ASSERT_TRUE(reopened.restoreSession(std::string(turtle.begin(), turtle.end())));
    runSilence(reopened);
    EXPECT_EQ(0, snapshot(reopened).editorScale);
}

// A host that runs the plug-in only while its transport rolls: ports moved while stopped are in the state it
// saves then, whether run() ran since or not.
TEST_F(Lv2Plugin, AStateSavedWithoutARunHoldsEveryPortTheHostSet) {
    host.setPort("h1", 1);
    host.setPort("h1_level", -6);
    host.setPort("tune", 442);
    BankState decoded;
    std::string reason;
    std::vector<std::uint8_t> saved = savedBank(host);
    ASSERT_TRUE(decodeBank(saved.data(), saved.size(), kNumCorinPrograms, corinStateRows, decoded, reason))
        << reason;
    const auto at = [](const char* name) { return static_cast<std::size_t>(paramIndexOf(name)); };
    EXPECT_EQ(1.0f, decoded.presets[0].values[at("h1")]);
    EXPECT_EQ(norm("h1 level", std::pow(10.0, -6.0 / 20.0)), decoded.presets[0].values[at("h1 level")]);
    EXPECT_EQ(norm("tune", 442), decoded.presets[0].values[at("tune")]);

    // The preset port recalls as in a run; a port moved after it lands in the preset now current.
    host.setPort("preset", 2);
    saved = savedBank(host);
    host.setPort("h2", 1);
    saved = savedBank(host);
    ASSERT_TRUE(decodeBank(saved.data(), saved.size(), kNumCorinPrograms, corinStateRows, decoded, reason))
        << reason;
    EXPECT_EQ(2, decoded.currentPreset);
    EXPECT_EQ(1.0f, decoded.presets[2].values[at("h2")]);
    EXPECT_EQ(0.0f, decoded.presets[0].values[at("h2")]);

    // The first run after that applies nothing twice: the snapshot shows the state saved.
    runSilence(host);
    EXPECT_EQ(saved, savedBank(host));
    const Snapshot s = snapshot(host);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(2, s.preset);
}

// The same host reopens the session: lilv restores the state, then sets the session's port values again.
// A port moved after that, before any run, is in the state saved then; the ports the host set again change
// nothing, also where they differ from the bank (after a recall the host did not make).
TEST_F(Lv2Plugin, APortMovedAfterASessionReopenBeforeAnyRunIsInTheStateSavedThen) {
    ASSERT_EQ(0, host.restoreProperties(bankProperty(host, encodeBank(distinctBank(0), corinStateRows))));
    runSilence(host);
    host.setPort("h1_pan", 30);
    runSilence(host);
    // A MIDI program change recalls preset 2: the host's ports keep preset 1's values.
    runSilence(host, {{10, {0xC0, 1, 0}}});
    BankState before;
    std::string reason;
    const std::vector<std::uint8_t> atSave = savedBank(host);
    ASSERT_TRUE(decodeBank(atSave.data(), atSave.size(), kNumCorinPrograms, corinStateRows, before, reason))
        << reason;
    ASSERT_EQ(1, before.currentPreset);
    const std::string session = host.saveSession();

    Lv2TestHost reopened;
    startLv2(reopened);
    ASSERT_TRUE(reopened.restoreSession(session));
    ASSERT_EQ(30.0f, reopened.port("h1_pan")) << "the host set its saved port values again";
    reopened.setPort("h2_scale", 5); // scales are not linked: preset 2 alone takes it
    const std::vector<std::uint8_t> moved = savedBank(reopened);
    BankState after;
    ASSERT_TRUE(decodeBank(moved.data(), moved.size(), kNumCorinPrograms, corinStateRows, after, reason))
        << reason;
    EXPECT_EQ(1, after.currentPreset);
    const auto scale = static_cast<std::size_t>(voiceParam(2, kVoiceScale));
    EXPECT_EQ(norm("h2 scale", 5), after.presets[1].values[scale]);
    after.presets[1].values[scale] = before.presets[1].values[scale];
    for (int p = 0; p < kNumCorinPrograms; ++p) {
        for (int i = 0; i < kNumCorinParams; ++i) {
            EXPECT_EQ(before.presets[static_cast<std::size_t>(p)].values[static_cast<std::size_t>(i)],
                      after.presets[static_cast<std::size_t>(p)].values[static_cast<std::size_t>(i)])
                << "preset " << p + 1 << " \"" << corinParamTable[i].name << "\"";
        }
    }
    // The first run after that applies nothing twice.
    runSilence(reopened);
    EXPECT_EQ(moved, savedBank(reopened));
}

TEST_F(Lv2Plugin, ReleasedRowsKeepTheirPortIndicesAndSymbols) {
    for (int i = 0; i < kFrozenRowCount; ++i) {
        EXPECT_EQ(kFrozenFirstLv2Port + i, host.portIndex(kFrozenRows[i].symbol)) << kFrozenRows[i].symbol;
    }
}

TEST_F(Lv2Plugin, SessionOfAnEarlierBuildLoadsWhole) {
    const std::vector<std::uint8_t> turtle = readFixtureFile("lv2-session.ttl");
    Lv2TestHost reopened;
    startLv2(reopened);
    ASSERT_TRUE(reopened.restoreSession(std::string(turtle.begin(), turtle.end())));
    runSilence(reopened);
    EXPECT_EQ("", fixtureDifference(savedBank(reopened), stateFixture("lv2-session.ttl")));
    const Snapshot s = snapshot(reopened);
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(2, s.preset);
}

TEST_F(Lv2Plugin, MalformedStateIsRefusedAndChangesNothing) {
    ASSERT_EQ(0, host.restoreProperties(bankProperty(host, encodeBank(distinctBank(3), corinStateRows))));
    const std::vector<std::uint8_t> good = encodeBank(distinctBank(0), corinStateRows);
    const std::vector<std::uint8_t> before = savedBank(host);
    const auto u32At = [](std::vector<std::uint8_t> chunk, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            chunk[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
        return chunk;
    };
    const std::size_t firstValue = 24 + 4 + distinctBank(0).presets[0].name.size();
    std::vector<std::uint8_t> random(700);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 97 + 13);
    const struct {
        const char* what;
        std::vector<std::uint8_t> chunk;
        const char* type;
    } cases[] = {
        {"empty", {}, LV2_ATOM__Chunk},
        {"foreign magic", u32At(good, 0, 0x12345678), LV2_ATOM__Chunk},
        {"newer version", u32At(good, 4, 99), LV2_ATOM__Chunk},
        {"a program, not a bank", u32At(good, 8, 2), LV2_ATOM__Chunk},
        {"95 parameters", u32At(good, 12, 95), LV2_ATOM__Chunk},
        {"three presets", u32At(good, 16, 3), LV2_ATOM__Chunk},
        {"current preset 7", u32At(good, 20, 7), LV2_ATOM__Chunk},
        {"name longer than the data", u32At(good, 24, 0xFFFFFFF0u), LV2_ATOM__Chunk},
        {"NaN value", u32At(good, firstValue, 0x7FC00000u), LV2_ATOM__Chunk},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1), LV2_ATOM__Chunk},
        {"random bytes", random, LV2_ATOM__Chunk},
        {"a good bank of another type", good, LV2_ATOM__String},
    };
    for (const auto& c : cases) {
        EXPECT_NE(0, host.restoreProperties(bankProperty(host, c.chunk, c.type))) << c.what;
        EXPECT_EQ(before, savedBank(host)) << c.what;
    }
    EXPECT_NE(0, host.restoreProperties({})) << "no bank at all";
    EXPECT_EQ(before, savedBank(host));
    runSilence(host);
    EXPECT_EQ(3, snapshot(host).preset);
}

} // namespace
} // namespace tolvane::test
