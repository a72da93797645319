// Ardour 7 hosts the LV2 bundle headless: the export of a track with the plug-in equals our host's render of
// the VST 2.x module with the same settings, a session saved and reopened in a new Ardour process brings
// back the whole bank, and MIDI notes from a source before the plug-in move a harmony voice.
#include "ArdourSession.h"
#include "BankState.h"
#include "CorinParams.h"
#include "Lv2Ports.h"
#include "Lv2TestHost.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace tolvane::test {
namespace {

// Inserts the plug-in (after the note source when the settings start with "notes;") and sets its controls
// one by one, each given a moment so that the running plug-in takes it before the next: "nth=value" pairs,
// where Ardour's nth control is parameter nth - 1 (its first is the latency output).
const char* const kBuildLv2Session = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("TOLVANE_SESSION"), "t", 44100)
assert(s, "no session")
local tracks = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local at = 0
if string.sub(os.getenv("TOLVANE_SETTINGS"), 1, 6) == "notes;" then
  local notes = ARDOUR.LuaAPI.new_luaproc(s, "Tolvane test notes")
  assert(not notes:isnil(), "the note source script is not found")
  assert(track:add_processor_by_index(notes, 0, nil, true) == 0, "cannot insert the note source")
  at = 1
end
local plugin = ARDOUR.LuaAPI.new_plugin(s, "urn:orlenk:tolvane", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "Tolvane is not among Ardour's LV2 plug-ins")
assert(track:add_processor_by_index(plugin, at, nil, true) == 0, "cannot insert Tolvane")
for pair in string.gmatch(os.getenv("TOLVANE_SETTINGS"), "[^;]+") do
  local nth, value = string.match(pair, "(%d+)=(.+)")
  if nth then
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(nth), tonumber(value)), "cannot set " .. pair)
    ARDOUR.LuaAPI.usleep(100000)
  end
end
print("tolvane: inserted with " .. plugin:to_insert():plugin(0):parameter_count() .. " ports")
s:save_state("", false, false, false, false, false)
close_session()
quit()
)lua";

// One step of a sequence, not an entry of a set: the same name may come several times, and the
// order counts because a "preset" step decides where the following ones land.
struct Setting {
    const char* name;
    float value; // the port's value, in the row's unit
};

// Writes the "nth=value;" text the Lua script splits. The table index is raised by one for
// Ardour's numbering, so index 3 with value 4 becomes "4=4;". The semicolon after the last pair
// does no harm, as the script matches only non-empty pieces.
std::string luaSettings(const std::vector<Setting>& settings) {
    std::ostringstream text;
    for (const Setting& s : settings) {
        text << paramIndexOf(s.name) + 1 << "=" << s.value << ";";
    }
    return text.str();
}

// Each test drives Ardour through separate script runs that build, export or reopen. What links
// the runs is the session on disk, so a step finds only what an earlier one saved.
class ArdourLv2 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveArdour()) {
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh "
                            "installs it)";
        }
        // The bundle as installed: a folder of LV2 bundles that LV2_PATH names.
        ASSERT_EQ(0, runProgram({"cp", "-r", TOLVANE_LV2_BUNDLE, ardour.dir.file("lv2")}).exitCode);
        ASSERT_EQ(0, runProgram({"mkdir", "-p", ardour.dir.file("lv2s")}).exitCode);
        // The copy is renamed into a folder that holds nothing else, so the search path set below
        // offers Ardour exactly this one bundle.
        ASSERT_EQ(0,
                  runProgram({"mv", ardour.dir.file("lv2"), ardour.dir.file("lv2s/Tolvane.lv2")}).exitCode);
        ardour.setPluginPath("LV2_PATH", ardour.dir.file("lv2s"));
    }

    // The bank the session file's plug-in state holds, from the state folder it names.
    std::vector<std::uint8_t> sessionBank() {
        const std::string xml = readText(ardour.session + "/t.ardour");
        // The plug-in's URI is the anchor. The processor's id stands before it in the same
        // element, so that is searched backwards to the nearest opening tag; the state folder's
        // name is searched forwards.
        const size_t processor = xml.find("unique-id=\"urn:orlenk:tolvane\"");
        EXPECT_NE(processor, std::string::npos);
        const size_t id = xml.rfind("<Processor id=\"", processor);
        const size_t dir = xml.find("state-dir=\"", processor);
        // The failed expectation above does not leave the function, so the positions are tested
        // again before they are used; the caller then gets an empty bank.
        if (processor == std::string::npos || id == std::string::npos || dir == std::string::npos) {
            return {};
        }
        // 15 and 11 are the lengths of the two search texts, so each value runs from just after
        // its opening quote to the next quote. An id of 123 with the folder "state1" leads to
        // plugins/123/state1/state.ttl.
        const std::string number = xml.substr(id + 15, xml.find('"', id + 15) - id - 15);
        const std::string state = xml.substr(dir + 11, xml.find('"', dir + 11) - dir - 11);
        const std::string ttl = readText(ardour.session + "/plugins/" + number + "/" + state + "/state.ttl");
        const size_t key = ttl.find(std::string("<") + lv2::kBankStateUri + ">");
        EXPECT_NE(key, std::string::npos) << ttl;
        if (key == std::string::npos) {
            return {};
        }
        // The value is a Turtle string in triple quotes after the key. Adding 3 steps over the
        // opening quotes; what lies between the two marks is base64 and is decoded to the bank's
        // bytes.
        const size_t open = ttl.find("\"\"\"", key);
        const size_t close = ttl.find("\"\"\"", open + 3);
        return fromBase64(ttl.substr(open + 3, close - open - 3));
    }

    ArdourSession ardour{"ardour-lv2"};
};

// The settings reach the two sides by different ways: Ardour sets the LV2 ports in their own
// units, while our host gets the VST 2.x module's normalized values. Equal audio therefore also
// checks the conversion between the two.
TEST_F(ArdourLv2, ExportOfATrackWithThePluginEqualsOurHostsRenderOfTheVst2Module) {
    const std::vector<Setting> settings = {{"direct", 0},    {"h1", 1},        {"h1 scale", 20},
                                           {"key", 4},       {"tune", 442},    {"h2", 1},
                                           {"h2 scale", 10}, {"h2 level", -6}, {"h2 pan", 30}};
    const RunResult built = ardour.lua("build.lua", kBuildLv2Session, luaSettings(settings));
    // The script prints this line after its last assertion, so finding it means the plug-in was
    // inserted and every setting was accepted.
    ASSERT_NE(built.out.find("tolvane: inserted with 112 ports"), std::string::npos)
        << built.out << built.err;
    const signals::SyntheticVoice voice;
    const host::AudioData input = stereo(voice.samples());
    // A fatal assertion inside a helper returns only from the helper; the macro makes it end this
    // test too.
    ASSERT_NO_FATAL_FAILURE(ardour.placeOnTheTrack(input));
    const RunResult exported = ardour.lua("export.lua", kArdourExport, "", "300");
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(ardour.exportedPath());

    std::vector<std::string> hostRun{TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE};
    for (const Setting& s : settings) {
        const int i = paramIndexOf(s.name);
        char value[32];
        // Nine significant digits are enough to bring a float back unchanged, so the text of the
        // command line adds no difference of its own.
        std::snprintf(value, sizeof value, "%.9g",
                      static_cast<double>(lv2::normalizedOfPort(corinParamTable[i], s.value)));
        hostRun.insert(hostRun.end(), {"--norm", std::to_string(i) + "=" + value});
    }
    // Our host reads the very file that lies on Ardour's track, so both renders start from the
    // same samples.
    hostRun.insert(hostRun.end(), {"--in", ardour.audioPath(), "--out", ardour.dir.file("host.wav")});
    const RunResult ours = runProgram(hostRun);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    const host::AudioData mine = loadAudio(ardour.dir.file("host.wav"));

    ASSERT_EQ(daw.channels, 2);
    ASSERT_EQ(daw.frames(), input.frames());
    // The first 1024 frames, about 23 ms at the session's 44100 Hz, are left out of both the
    // comparison and the level check.
    constexpr long kSkip = 1024;
    EXPECT_LE(worstDifferenceAfter(daw, mine, kSkip), 1e-6);
    // Two silent renders would also be equal; this makes sure there was something to compare.
    EXPECT_GT(rms(channelSlice(daw, 0, kSkip, input.frames() - kSkip)), 0.01)
        << "the harmony voices sound in Ardour";
}

// One expected bank, made by our own LV2 host, is compared with two saves: that of the process
// that built the session, and that of a new process that only loaded it and saved it again.
TEST_F(ArdourLv2, ReopenedSessionBringsBackEveryPresetAndTheCurrentOne) {
    // Tune set while preset 1 is current; distinct mixes in presets 1..4 chosen through "preset"; preset 3
    // current at the save.
    const std::vector<Setting> settings = {{"tune", 448},
                                           {"key", 3},
                                           {"direct level", -8},
                                           {"h1", 1},
                                           {"h1 scale", 18},
                                           {"preset", 1},
                                           {"direct level", -3},
                                           {"h2", 1},
                                           {"h2 scale", 9},
                                           {"dual formant", -20},
                                           {"preset", 3},
                                           {"direct level", -20},
                                           {"h3", 1},
                                           {"h3 scale", 27},
                                           {"preset", 2},
                                           {"direct level", -12},
                                           {"h4", 1},
                                           {"h4 scale", 21},
                                           {"user1/0", 38},
                                           {"h1 pan", -40}};
    // The same steps in our lilv host, a run after each, as Ardour's running plug-in takes them.
    Lv2TestHost reference;
    std::string error;
    ASSERT_TRUE(reference.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
    ASSERT_TRUE(reference.instantiate(44100.0, 1024, error)) << error;
    std::vector<float> silence(1024, 0.0f), left(1024), right(1024);
    // The run between steps is needed because a port holds just its latest value. "direct level"
    // is set four times, to -8, -3, -20 and -12, each for another preset; set all at once, only
    // -12 would ever be seen.
    for (const Setting& s : settings) {
        reference.setPort(lv2::portSymbol(s.name), s.value);
        reference.run(silence.data(), silence.data(), left.data(), right.data(), 1024, {});
    }
    std::vector<std::uint8_t> expected;
    for (const Lv2TestHost::Property& p : reference.saveProperties()) {
        // The key is compared as the number this host mapped the URI to, since saved properties
        // carry numbers and not URI text.
        if (p.key == reference.urids().map(lv2::kBankStateUri)) {
            expected = p.value;
        }
    }
    BankState bank;
    std::string reason;
    // Decoded only to check the reference itself; the comparisons with Ardour below are made on
    // the encoded bytes.
    ASSERT_TRUE(decodeBank(expected.data(), expected.size(), kNumCorinPrograms, corinStateRows, bank, reason))
        << reason;
    // The last "preset" step has the value 2. If the reference had missed the switches, the
    // comparisons below would measure Ardour against a wrong bank.
    ASSERT_EQ(2, bank.currentPreset);

    const RunResult built = ardour.lua("build.lua", kBuildLv2Session, luaSettings(settings));
    ASSERT_NE(built.out.find("tolvane: inserted with 112 ports"), std::string::npos)
        << built.out << built.err;
    // An expectation and not an assertion, so the reopening is still tried and both results are
    // reported when the first save differs.
    EXPECT_EQ(expected, sessionBank()) << "the bank Ardour saved first";
    const RunResult reopened = ardour.lua("reopen.lua", kArdourReopen);
    // This must hold before the bank is read again: had the second process failed before saving,
    // the files of the first save would still be there and the comparison would pass on them.
    ASSERT_NE(reopened.out.find("tolvane: reopened and saved"), std::string::npos)
        << reopened.out << reopened.err;
    EXPECT_EQ(expected, sessionBank()) << "the bank after a new Ardour process loaded and saved the session";
}

// A steady A3 sung by the test; the MIDI source says E4.
TEST_F(ArdourLv2, MidiNotesFromASourceBeforeThePluginMoveAHarmonyVoice) {
    // Has to come before the build, whose script looks the note source up by name and stops when
    // it is not found.
    ardour.writeNoteSource();
    const std::vector<Setting> settings = {{"direct", 0}, {"h1", 1}, {"h1 scale", 0}};
    // The six characters "notes;" make the script insert the note source at position 0 and the
    // plug-in at 1, behind it. When the script later splits the text into pairs, "notes" contains
    // no number and is skipped.
    const RunResult built = ardour.lua("build.lua", kBuildLv2Session, "notes;" + luaSettings(settings));
    ASSERT_NE(built.out.find("tolvane: inserted"), std::string::npos) << built.out << built.err;
    const host::AudioData tone = harmonicTone(220.0, 3.0, 44100.0, 1);
    ASSERT_NO_FATAL_FAILURE(ardour.placeOnTheTrack(stereo(tone.samples)));
    const RunResult exported = ardour.lua("export.lua", kArdourExport, "", "300");
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(ardour.exportedPath());
    ASSERT_EQ(daw.frames(), tone.frames());
    // 64 is E4, about 329.6 Hz, while the tone sung is A3, note 57 at 220 Hz. A voice that ignored
    // the notes would stay at 220 Hz, as its scale setting is 0.
    expectVoiceOnNote(daw, 64);
}

} // namespace
} // namespace tolvane::test
