// A real DAW hosts the built plug-in: Ardour 7, headless through ardour7-lua on its dummy backend.
// Ardour scans the .so into its cache, a session gets a stereo track with the plug-in and a few settings,
// the test voice goes in as a source named in the session file (the Lua API cannot import), and the
// exported mix must equal our own host's render of the same input and settings. A session's plug-in state
// must come back whole in a new Ardour process, and MIDI from a source before the plug-in must reach it.
#include "ArdourSession.h"
#include "MidiFile.h"
#include "PluginHost.h"
#include "Render.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace tolvane::test {
namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

// direct off, h1 on, h1 scale "High 3rd|Modal 1" (20 of 0..36), key E (4 of 0..11), tune 442 (15 of 0..26):
// normalised values, given to Ardour and to our host alike.
const struct {
    int index;
    const char* value;
} kSettings[] = {{6, "0"}, {15, "1"}, {17, "0.555555582"}, {1, "0.363636374"}, {3, "0.576923072"}};

void setTimes(const std::string& path, long secondsFromNow) {
    const time_t when = time(nullptr) + secondsFromNow;
    utimbuf times{when, when};
    utime(path.c_str(), &times);
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(folder + "/" + e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

class Ardour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveArdour() || !fileExists(kScanner)) {
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh "
                            "installs it)";
        }
        ASSERT_EQ(mkdir(vst.c_str(), 0755), 0) << vst;
        ardour.setPluginPath("LXVST_PATH", vst);
        // Ardour reads only the scanner's cache, which must name an absolute path and count only when it is
        // newer, in whole seconds, than the .so.
        ASSERT_EQ(runProgram({"cp", TOLVANE_PLUGIN_FILE, plugin}).exitCode, 0);
        setTimes(plugin, -3600);
        scan = runProgram({kScanner, "-f", plugin}, ardour.env + " LD_LIBRARY_PATH=/usr/lib/ardour7");
        ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
        cached = filesIn(dir.file("cache/ardour7/vst"));
        ASSERT_FALSE(cached.empty()) << scan.out << scan.err;
        for (const std::string& f : cached) {
            setTimes(f, 0);
        }
    }

    // Runs a Lua script of ours in a new Ardour process.
    RunResult lua(const std::string& name, const char* script, const std::string& settings = "",
                  const char* limit = "120") {
        return ardour.lua(name, script, settings, limit);
    }
    void placeOnTheTrack(const host::AudioData& input) { ardour.placeOnTheTrack(input); }
    std::string audioPath() const { return ardour.audioPath(); }

    // The state the session file's chunk holds, as our host lists it, equals the expected listing.
    void expectSessionHolds(const std::string& expected);

    ArdourSession ardour{"ardour"};
    const TempFolder& dir = ardour.dir;
    const std::string& session = ardour.session;
    const std::string vst = dir.file("vst"), plugin = vst + "/Tolvane.so";
    RunResult scan;
    std::vector<std::string> cached;
};

TEST_F(Ardour, ExportOfATrackWithThePluginEqualsOurHostsRender) {
    std::string settings;
    std::vector<std::string> hostRun{TOLVANE_HOST_EXE, plugin};
    for (const auto& s : kSettings) {
        settings += std::to_string(s.index) + "=" + s.value + ";";
        hostRun.insert(hostRun.end(), {"--norm", std::to_string(s.index) + "=" + s.value});
    }
    const RunResult built = lua("build.lua", ardourBuildSession("LXVST").c_str(), settings);
    ASSERT_NE(built.out.find("tolvane: inserted with 104 parameters"), std::string::npos)
        << built.out << built.err;

    const signals::SyntheticVoice voice;
    const host::AudioData input = stereo(voice.samples());
    const long frames = input.frames();
    placeOnTheTrack(input);
    ASSERT_FALSE(HasFatalFailure());

    const RunResult exported = lua("export.lua", kArdourExport, "", "300");
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(session + "/export/t.wav");

    hostRun.insert(hostRun.end(), {"--in", audioPath(), "--out", dir.file("host.wav")});
    const RunResult ours = runProgram(hostRun);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    const host::AudioData mine = loadAudio(dir.file("host.wav"));

    ASSERT_EQ(daw.channels, 2);
    ASSERT_EQ(daw.frames(), frames);
    // Ardour mutes the first samples after the transport starts (its declick); from there on the two hosts
    // must agree sample for sample.
    constexpr long kSkip = 1024;
    double worst = 0.0;
    for (size_t i = static_cast<size_t>(2 * kSkip); i < mine.samples.size(); ++i) {
        worst = std::fmax(worst, std::fabs(static_cast<double>(daw.samples[i]) - mine.samples[i]));
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(rms(channelSlice(daw, 0, kSkip, frames - kSkip)), 0.01) << "the harmony voice sounds in Ardour";
}

TEST_F(Ardour, ScannerRecordsAMidiInput) {
    std::string cache;
    for (const std::string& f : cached) {
        cache += readText(f);
    }
    EXPECT_NE(cache.find("n_midi_inputs=\"1\""), std::string::npos) << cache;
}

// What our host reads from a bank file: the names and current preset, then every preset's parameters.
std::string stateListing(const std::string& fxb) {
    std::string listing;
    const RunResult info = runProgram({TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--load-state", fxb, "--info"});
    std::istringstream lines(info.out + info.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("program ", 0) == 0 || line.rfind("current program", 0) == 0 ||
            line.rfind("tolvane-host", 0) == 0) {
            listing += line + "\n";
        }
    }
    for (int p = 0; p < 4; ++p) {
        const RunResult params = runProgram({TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--load-state", fxb,
                                             "--program", std::to_string(p), "--params"});
        listing += "preset " + std::to_string(p + 1) + ":\n" + params.err;
        std::istringstream out(params.out);
        while (std::getline(out, line)) {
            if (line.rfind("param ", 0) == 0) {
                listing += line + "\n";
            }
        }
    }
    return listing;
}

void Ardour::expectSessionHolds(const std::string& expected) {
    const std::string xml = readText(session + "/t.ardour");
    const size_t open = xml.find("<chunk");
    ASSERT_NE(open, std::string::npos) << "Ardour saved no state chunk";
    const size_t from = xml.find('>', open) + 1, to = xml.find("</chunk>", from);
    ASSERT_NE(to, std::string::npos);
    const std::vector<std::uint8_t> chunk = fromBase64(xml.substr(from, to - from));
    ASSERT_FALSE(chunk.empty());
    const std::vector<std::uint8_t> file =
        host::stateFileBytes(host::StateKind::bank, 0x71377732, 1, 4, 0, "", chunk.data(), chunk.size());
    writeText(dir.file("ardour.fxb"), std::string(file.begin(), file.end()));
    // Line by line, so that a failure names the presets and parameters that differ.
    std::istringstream want(expected), got(stateListing(dir.file("ardour.fxb")));
    std::string a, b, section;
    int differences = 0;
    while (std::getline(want, a)) {
        if (!std::getline(got, b)) {
            b = "(missing)";
        }
        if (a.rfind("preset ", 0) == 0) {
            section = a;
        }
        if (a != b && ++differences <= 20) {
            ADD_FAILURE() << section << "\n  expected: " << a << "\n  reopened: " << b;
        }
    }
    EXPECT_EQ(0, differences);
}

TEST_F(Ardour, ReopenedSessionBringsBackEveryPresetTheGlobalsAndTheCurrentPreset) {
    // Link off; tune set while preset 1 is current; distinct mixes in presets 1..4 chosen through "preset"
    // (index 0); preset 3 current at the save.
    const std::string settings = "3=0.807692289;1=0.272727281;7=0.9;15=1;17=0.5;"
                                 "0=0.375;7=0.6;23=1;25=0.25;11=0.3;"
                                 "0=0.875;7=0.2;31=1;33=0.75;95=0;"
                                 "0=0.625;7=0.45;39=1;41=0.6;47=0.7;22=0.1";
    std::vector<std::string> reference{TOLVANE_HOST_EXE, plugin};
    std::istringstream pairs(settings);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
        reference.insert(reference.end(), {"--norm", pair});
    }
    reference.insert(reference.end(), {"--save-bank", dir.file("reference.fxb")});
    const RunResult ours = runProgram(reference);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;

    const RunResult built = lua("build.lua", ardourBuildSession("LXVST").c_str(), settings);
    ASSERT_NE(built.out.find("tolvane: inserted with 104 parameters"), std::string::npos)
        << built.out << built.err;
    const RunResult reopened = lua("reopen.lua", kArdourReopen);
    ASSERT_NE(reopened.out.find("tolvane: reopened and saved"), std::string::npos)
        << reopened.out << reopened.err;

    const std::string expected = stateListing(dir.file("reference.fxb"));
    ASSERT_NE(expected.find("current program: 2"), std::string::npos) << expected;
    ASSERT_NE(expected.find("param 3 \"tune\" label \"Hz\" display \"448\""), std::string::npos) << expected;
    expectSessionHolds(expected);
}

TEST_F(Ardour, SessionSavedWithParametersOnlyStillLoads) {
    // As sessions of earlier versions hold it: the current preset's 96 values and no chunk.
    const std::string settings = "3=0.807692289;7=0.9;15=1;17=0.5;41=0.6";
    std::vector<std::string> reference{TOLVANE_HOST_EXE, plugin};
    std::istringstream pairs(settings);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
        reference.insert(reference.end(), {"--norm", pair});
    }
    reference.insert(reference.end(), {"--params", "--save-bank", dir.file("reference.fxb")});
    const RunResult ours = runProgram(reference);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    std::string parameters = "<parameters";
    std::istringstream lines(ours.out);
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        const size_t value = line.rfind(" value ");
        if (std::sscanf(line.c_str(), "param %d ", &index) == 1 && value != std::string::npos) {
            parameters += " param-" + std::to_string(index) + "=\"" + line.substr(value + 7) + "\"";
        }
    }
    parameters += "/>";

    const RunResult built = lua("build.lua", ardourBuildSession("LXVST").c_str(), "");
    ASSERT_NE(built.out.find("tolvane: inserted with 104 parameters"), std::string::npos)
        << built.out << built.err;
    std::string xml = readText(session + "/t.ardour");
    const size_t open = xml.find("<chunk"), close = xml.find("</chunk>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
    xml.replace(open, close + 8 - open, parameters);
    writeText(session + "/t.ardour", xml);
    const RunResult reopened = lua("reopen.lua", kArdourReopen);
    ASSERT_NE(reopened.out.find("tolvane: reopened and saved"), std::string::npos)
        << reopened.out << reopened.err;
    expectSessionHolds(stateListing(dir.file("reference.fxb")));
}

// A session saved by an earlier build, its plug-in node as that build's Ardour wrote it, reopens in a new
// Ardour process with every preset, name and the current preset.
TEST_F(Ardour, SessionOfAnEarlierBuildReopensWhole) {
    const RunResult built = lua("build.lua", ardourBuildSession("LXVST").c_str(), "");
    ASSERT_NE(built.out.find("tolvane: inserted with "), std::string::npos) << built.out << built.err;
    std::string xml = readText(session + "/t.ardour");
    const std::vector<std::uint8_t> node = readFixtureFile("ardour-processor.xml");
    std::string earlier(node.begin(), node.end());
    earlier.erase(earlier.find_last_not_of('\n') + 1);
    const size_t open = xml.find("<Processor id=\"" + earlier.substr(15, earlier.find('"', 15) - 15) + "\"");
    ASSERT_NE(open, std::string::npos) << "the new session's plug-in node has another id than the fixture's";
    const size_t close = xml.find("</Processor>", open);
    ASSERT_NE(close, std::string::npos);
    xml.replace(open, close + 12 - open, earlier);
    writeText(session + "/t.ardour", xml);
    const RunResult reopened = lua("reopen.lua", kArdourReopen);
    ASSERT_NE(reopened.out.find("tolvane: reopened and saved"), std::string::npos)
        << reopened.out << reopened.err;
    const std::string saved = readText(session + "/t.ardour");
    const size_t chunk = saved.find("<chunk");
    ASSERT_NE(chunk, std::string::npos) << "Ardour saved no state chunk";
    const size_t from = saved.find('>', chunk) + 1, to = saved.find("</chunk>", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ("", fixtureDifference(fromBase64(saved.substr(from, to - from)),
                                    stateFixture("ardour-processor.xml")));
}

// A steady A3 sung by the test; the MIDI source says E4.
TEST_F(Ardour, MidiNotesFromASourceBeforeThePluginMoveAHarmonyVoice) {
    // direct off, h1 on in MIDI mode (scale 0).
    ardour.writeNoteSource();
    const RunResult built = lua("build.lua", ardourBuildSession("LXVST", true).c_str(), "6=0;15=1;17=0");
    ASSERT_NE(built.out.find("tolvane: inserted after the note source"), std::string::npos)
        << built.out << built.err;
    const host::AudioData tone = harmonicTone(220.0, 3.0, 44100.0, 1);
    placeOnTheTrack(stereo(tone.samples));
    ASSERT_FALSE(HasFatalFailure());
    const RunResult exported = lua("export.lua", kArdourExport, "", "300");
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(session + "/export/t.wav");
    ASSERT_EQ(daw.frames(), tone.frames());
    expectVoiceOnNote(daw, 64);
}

// A MIDI track "notes" takes the voice track's MIDI output (where Ardour puts what the plug-in sends) and
// records it while the transport rolls over the voice's region, for `seconds`.
const char* const kRecordPluginMidi = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(os.getenv("TOLVANE_SESSION"), "t")
assert(s, "cannot load the session")
local voice = s:route_by_name("voice")
assert(not voice:isnil(), "no voice track")
assert(voice:output():n_ports():n_midi() == 1, "the voice track has no MIDI output")
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local notes = s:new_midi_track(midi, midi, false, ARDOUR.PluginInfo(), nil, nil, 1, "notes",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
notes:input():disconnect_all(nil)
assert(voice:output():midi(0):connect(notes:input():midi(0):name()) == 0, "cannot connect the MIDI")
notes:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record(false)
ARDOUR.LuaAPI.usleep(300000)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(tonumber(os.getenv("TOLVANE_SETTINGS")) * 1000000))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2000000)
s:save_state("", false, false, false, false, false)
print("tolvane: recorded")
close_session()
quit()
)lua";

// "midi out" on: a MIDI track records what the plug-in sends from the voice track, as our host receives it
// from the module for the same input (the same notes on the same channels, each at its time within the
// resolution Ardour records in).
TEST_F(Ardour, MidiTrackRecordsWhatThePluginSendsOnTheVoiceTrack) {
    const std::string settings = "15=1;17=0.555555582;99=1"; // h1 on, High 3rd|Modal 1, midi out on
    const RunResult built = lua("build.lua", ardourBuildSession("LXVST").c_str(), settings);
    ASSERT_NE(built.out.find("tolvane: inserted with 104 parameters"), std::string::npos)
        << built.out << built.err;
    const signals::SyntheticVoice voice;
    const host::AudioData input = stereo(voice.samples());
    placeOnTheTrack(input);
    ASSERT_FALSE(HasFatalFailure());
    const double seconds = static_cast<double>(input.frames()) / 44100.0 + 0.5;
    const RunResult recorded = lua("record.lua", kRecordPluginMidi, std::to_string(seconds), "120");
    ASSERT_NE(recorded.out.find("tolvane: recorded"), std::string::npos) << recorded.out << recorded.err;
    const std::vector<std::string> files = filesIn(session + "/interchange/session/midifiles");
    ASSERT_EQ(files.size(), 1u) << "no recording";
    const std::string bytes = readText(files[0]);
    std::vector<host::ScheduledMidi> got;
    std::string error;
    ASSERT_TRUE(host::parseMidiFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                    44100.0, got, error))
        << error;

    host::PluginHost module;
    ASSERT_TRUE(module.load(plugin, "", error)) << error;
    module.setParameter(15, 1.0f);
    module.setParameter(17, 0.555555582f);
    module.setParameter(99, 1.0f);
    module.start(44100.0, 1024);
    module.setCaptureOutput(true);
    host::RenderOptions options;
    options.blockSize = 1024;
    host::renderAudio(module, input, {}, options);
    // Notes only: Ardour keeps the bends too, but a note tells what was sung. Each note the module sent is
    // in the recording at its frame from the first note within one of Ardour's ticks: it keeps what it
    // records in beats of 1920 ticks (Temporal::Beats::PPQN, seen in its source), 11.5 samples at the
    // session's 120 BPM, each time cut down to its tick. Ardour keeps the events of one tick in an order
    // of its own, so each is matched by its bytes.
    const double tick = 44100.0 * 0.5 / 1920.0;
    const auto notesOf = [](const std::vector<host::ScheduledMidi>& events) {
        std::vector<host::ScheduledMidi> notes;
        for (const host::ScheduledMidi& e : events) {
            if ((e.bytes[0] & 0xE0) == 0x80) {
                notes.push_back(e);
            }
        }
        return notes;
    };
    const std::vector<host::ScheduledMidi> want = notesOf(module.outputEvents());
    const std::vector<host::ScheduledMidi> heard = notesOf(got);
    ASSERT_GT(want.size(), 10u);
    ASSERT_EQ(heard.size(), want.size());
    std::vector<bool> used(heard.size(), false);
    bool lead = false, harmony = false;
    double worst = 0.0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const double at = static_cast<double>(want[k].frame - want[0].frame);
        std::size_t best = heard.size();
        double off = 0.0;
        for (std::size_t j = 0; j < heard.size(); ++j) {
            const double d = std::fabs(static_cast<double>(heard[j].frame - heard[0].frame) - at);
            if (!used[j] && heard[j].bytes[0] == want[k].bytes[0] && heard[j].bytes[1] == want[k].bytes[1] &&
                (best == heard.size() || d < off)) {
                best = j;
                off = d;
            }
        }
        ASSERT_LT(best, heard.size()) << "note event " << k << " not recorded";
        used[best] = true;
        worst = std::max(worst, off);
        EXPECT_LE(off, tick) << "note event " << k << " at " << at;
        lead = lead || want[k].bytes[0] == 0x90;
        harmony = harmony || want[k].bytes[0] == 0x91;
    }
    std::printf("%zu notes recorded, at most %.1f samples off (a tick is %.1f)\n", want.size(), worst, tick);
    EXPECT_TRUE(lead && harmony) << "the lead on channel 1 and HARMONY 1 on channel 2";
}

} // namespace
} // namespace tolvane::test
