// A real DAW hosts the built plug-in: Ardour 7, headless through ardour7-lua on its dummy backend.
// Ardour scans the .so into its cache, a session gets a stereo track with the plug-in and a few settings,
// the test voice goes in as a source named in the session file (the Lua API cannot import), and the
// exported mix must equal our own host's render of the same input and settings.
#include "ProcessRunner.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

namespace tolvane::test {
namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";
const char* const kPresetId = "6c1f2a55-7a2e-4c1b-9d43-1e0b7a5d7f01";
constexpr long long kSuperclockRate = 282240000; // Ardour 7's time unit, per second

// direct off, h1 on, h1 scale "High 3rd|Modal 1" (20 of 0..36), key E (4 of 0..11), tune 442 (15 of 0..26):
// normalised values, given to Ardour and to our host alike.
const struct {
    int index;
    const char* value;
} kSettings[] = {{6, "0"}, {15, "1"}, {17, "0.555555582"}, {1, "0.363636374"}, {3, "0.576923072"}};

bool onPath(const std::string& program) {
    return runProgram({"sh", "-c", "command -v " + program}).exitCode == 0;
}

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

bool replaceOnce(std::string& text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, what.size(), with);
    return true;
}

const char* const kBuildSession = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("TOLVANE_SESSION"), "t", 44100)
assert(s, "no session")
local tracks = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(s, "Tolvane", ARDOUR.PluginType.LXVST, "")
assert(not plugin:isnil(), "Tolvane is not in Ardour's plug-in cache")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert Tolvane")
for pair in string.gmatch(os.getenv("TOLVANE_SETTINGS"), "[^;]+") do
  local index, value = string.match(pair, "(%d+)=(.+)")
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)), "cannot set " .. pair)
end
print("tolvane: inserted with " .. plugin:to_insert():plugin(0):parameter_count() .. " parameters")
s:save_state("", false, false, false, false, false)
close_session()
quit()
)lua";

const char* const kExport = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(os.getenv("TOLVANE_SESSION"), "t")
assert(s, "cannot load the session")
local e = s:simple_export()
assert(e:set_preset(os.getenv("TOLVANE_PRESET")), "no export preset")
e:set_name("ardour")
e:set_folder(os.getenv("TOLVANE_SESSION") .. "/export")
assert(e:run_export(), "export failed")
print("tolvane: exported")
close_session()
quit()
)lua";

TEST(Ardour, ExportOfATrackWithThePluginEqualsOurHostsRender) {
    if (!onPath("ardour7-lua") || !fileExists(kScanner)) {
        GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh installs it)";
    }
    TempFolder dir("ardour");
    const std::string vst = dir.file("vst"), session = dir.file("session");
    for (const std::string& folder : {vst, dir.file("config"), dir.file("config/ardour7"), dir.file("config/ardour7/export"), dir.file("cache")}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    }
    // Ardour reads only the scanner's cache, which must name an absolute path and count only when it is
    // newer, in whole seconds, than the .so.
    const std::string plugin = vst + "/Tolvane.so";
    ASSERT_EQ(runProgram({"cp", TOLVANE_PLUGIN_FILE, plugin}).exitCode, 0);
    setTimes(plugin, -3600);
    const std::string env = "env HOME=" + dir.path() + " XDG_CONFIG_HOME=" + dir.file("config") + " XDG_CACHE_HOME=" + dir.file("cache") +
                            " LXVST_PATH=" + vst + " TOLVANE_SESSION=" + session + " TOLVANE_PRESET=" + kPresetId;
    const RunResult scan = runProgram({kScanner, "-f", plugin}, env + " LD_LIBRARY_PATH=/usr/lib/ardour7");
    ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    const std::vector<std::string> cached = filesIn(dir.file("cache/ardour7/vst"));
    ASSERT_FALSE(cached.empty()) << scan.out << scan.err;
    for (const std::string& f : cached) {
        setTimes(f, 0);
    }
    writeText(dir.file("config/ardour7/export/tolvane.preset"),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") + kPresetId +
                  "\" name=\"Tolvane float\">\n"
                  "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n" // the stock BWAV 32-bit float format
                  "  <ExportFilename>\n    <Folder relative=\"true\" path=\"/export\"/>\n"
                  "    <Field name=\"label\" enabled=\"false\"/>\n    <Field name=\"session\" enabled=\"true\"/>\n"
                  "    <Field name=\"revision\" enabled=\"false\"/>\n    <Field name=\"time\" enabled=\"false\" value=\"T_None\"/>\n"
                  "    <Field name=\"date\" enabled=\"false\" value=\"D_None\"/>\n  </ExportFilename>\n</ExportPreset>\n");

    std::string settings, hostSettings;
    std::vector<std::string> hostRun{TOLVANE_HOST_EXE, plugin};
    for (const auto& s : kSettings) {
        settings += std::to_string(s.index) + "=" + s.value + ";";
        hostRun.insert(hostRun.end(), {"--norm", std::to_string(s.index) + "=" + s.value});
    }
    writeText(dir.file("build.lua"), kBuildSession);
    writeText(dir.file("export.lua"), kExport);
    const RunResult built = runProgram({"timeout", "120", "ardour7-lua", dir.file("build.lua")}, env + " TOLVANE_SETTINGS='" + settings + "'");
    ASSERT_NE(built.out.find("tolvane: inserted with 96 parameters"), std::string::npos) << built.out << built.err;

    // The test voice, stereo, as a file of the session's own, named in the session file with a region on the track.
    const signals::SyntheticVoice voice;
    host::AudioData input;
    input.channels = 2;
    input.sampleRate = 44100.0;
    for (float x : voice.samples()) {
        input.samples.insert(input.samples.end(), {x, x});
    }
    const long frames = input.frames();
    const std::string audio = session + "/interchange/session/audiofiles/voice.wav";
    saveAudio(audio, input);
    std::string xml = readText(session + "/t.ardour");
    const std::string length = "a" + std::to_string(static_cast<long long>(frames) * kSuperclockRate / 44100);
    ASSERT_TRUE(replaceOnce(xml, "<Sources/>",
                            "<Sources>\n"
                            "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90001\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                            "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90002\" channel=\"1\" origin=\"\" gain=\"1\"/>\n"
                            "  </Sources>"));
    ASSERT_TRUE(replaceOnce(xml, "<Locations/>",
                            "<Locations>\n    <Location id=\"90010\" name=\"session\" start=\"a0\" end=\"" + length +
                                "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n  </Locations>"));
    const size_t playlist = xml.find("<Playlist ");
    ASSERT_NE(playlist, std::string::npos);
    const size_t close = xml.find("/>", playlist);
    ASSERT_NE(xml.substr(playlist, close - playlist).find("name=\"voice\""), std::string::npos);
    // No fades, so that the region plays the file unchanged.
    xml.replace(close, 2,
                ">\n      <Region name=\"voice\" id=\"90003\" type=\"audio\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" "
                "automatic=\"0\" whole-file=\"0\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
                "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"a0\" length=\"" +
                    length +
                    "@a0\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" shift=\"1\" "
                    "layering-index=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\" "
                    "fade-out-active=\"0\" scale-amplitude=\"1\" source-0=\"90001\" source-1=\"90002\" master-source-0=\"90001\" "
                    "master-source-1=\"90002\" channels=\"2\"/>\n    </Playlist>");
    writeText(session + "/t.ardour", xml);

    const RunResult exported = runProgram({"timeout", "300", "ardour7-lua", dir.file("export.lua")}, env);
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(session + "/export/t.wav");

    hostRun.insert(hostRun.end(), {"--in", audio, "--out", dir.file("host.wav")});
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

} // namespace
} // namespace tolvane::test
