// Ardour 7 hosts the VST3 build headless (ardour7-lua, dummy backend): its scanner indexes the bundle
// in ~/.vst3, a session inserts "Tolvane" (95 automatable controls: the preset parameter is Ardour's
// program control), sets parameters in Ardour's units (steps of stepped rows), exports the track, and
// the export equals our VST3 host's render of the same input and settings.
#include "ProcessRunner.h"
#include "Vst2Reference.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

namespace tolvane::test {
namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* const kPresetId = "0b7f3e61-4c2a-4f8e-a1d5-7c9e2b4a6d13";
constexpr long long kSuperclockRate = 282240000; // Ardour 7's time unit, per second

bool onPath(const std::string& program) { return runProgram({"sh", "-c", "command -v " + program}).exitCode == 0; }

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
local plugin = ARDOUR.LuaAPI.new_plugin(s, "Tolvane", ARDOUR.PluginType.VST3, "")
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

// A region of the file on the session's one track, from its start, without fades.
bool addVoiceRegion(const std::string& sessionFile, long frames) {
    std::string xml = readText(sessionFile);
    const std::string length = "a" + std::to_string(static_cast<long long>(frames) * kSuperclockRate / 44100);
    if (!replaceOnce(xml, "<Sources/>",
                     "<Sources>\n"
                     "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90001\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                     "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90002\" channel=\"1\" origin=\"\" gain=\"1\"/>\n"
                     "  </Sources>") ||
        !replaceOnce(xml, "<Locations/>",
                     "<Locations>\n    <Location id=\"90010\" name=\"session\" start=\"a0\" end=\"" + length +
                         "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n  </Locations>")) {
        return false;
    }
    const size_t playlist = xml.find("<Playlist ");
    const size_t close = playlist == std::string::npos ? playlist : xml.find("/>", playlist);
    if (close == std::string::npos) {
        return false;
    }
    xml.replace(close, 2,
                ">\n      <Region name=\"voice\" id=\"90003\" type=\"audio\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" "
                "automatic=\"0\" whole-file=\"0\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
                "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"a0\" length=\"" +
                    length +
                    "@a0\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" shift=\"1\" "
                    "layering-index=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\" "
                    "fade-out-active=\"0\" scale-amplitude=\"1\" source-0=\"90001\" source-1=\"90002\" master-source-0=\"90001\" "
                    "master-source-1=\"90002\" channels=\"2\"/>\n    </Playlist>");
    writeText(sessionFile, xml);
    return true;
}

TEST(ArdourVst3, ExportOfATrackWithTheVst3EqualsOurVst3HostsRender) {
    if (!onPath("ardour7-lua") || !fileExists(kScanner)) {
        GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh installs it)";
    }
    TempFolder dir("ardour-vst3");
    const std::string session = dir.file("session");
    for (const char* folder : {".vst3", "config", "config/ardour7", "config/ardour7/export", "cache"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
    }
    // Ardour reads the VST3 folders of the home and the scanner's cache, which must be newer than the bundle.
    const std::string bundle = dir.file(".vst3/Tolvane.vst3");
    ASSERT_EQ(runProgram({"cp", "-r", TOLVANE_VST3_BUNDLE, bundle}).exitCode, 0);
    ASSERT_EQ(runProgram({"sh", "-c", "find \"$0\" -exec touch -d '-1 hour' {} +", bundle}).exitCode, 0);
    const std::string env = "env HOME=" + dir.path() + " XDG_CONFIG_HOME=" + dir.file("config") + " XDG_CACHE_HOME=" +
                            dir.file("cache") + " TOLVANE_SESSION=" + session + " TOLVANE_PRESET=" + kPresetId;
    const RunResult scan = runProgram({kScanner, "-q", "-f", bundle}, env + " LD_LIBRARY_PATH=/usr/lib/ardour7");
    ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    writeText(dir.file("config/ardour7/export/tolvane.preset"),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") + kPresetId +
                  "\" name=\"Tolvane float\">\n"
                  "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n"
                  "  <ExportFilename>\n    <Folder relative=\"true\" path=\"/export\"/>\n"
                  "    <Field name=\"label\" enabled=\"false\"/>\n    <Field name=\"session\" enabled=\"true\"/>\n"
                  "    <Field name=\"revision\" enabled=\"false\"/>\n    <Field name=\"time\" enabled=\"false\" value=\"T_None\"/>\n"
                  "    <Field name=\"date\" enabled=\"false\" value=\"D_None\"/>\n  </ExportFilename>\n</ExportPreset>\n");

    // Ardour numbers the controls without the preset parameter and counts stepped rows in steps.
    std::string module;
    {
        std::string error;
        auto m = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
        ASSERT_TRUE(m) << error;
        vst3::Uid cid{};
        ASSERT_TRUE(m->findProcessor("Tolvane", cid));
        auto in = Vst3Instance::create(*m, cid, error);
        ASSERT_TRUE(in) << error;
        for (const NormSetting& s : harmonySettings()) {
            vst3::ParameterInfo info{};
            ASSERT_EQ(in->controller()->getParameterInfo(s.index, info), vst3::kResultOk);
            const double value = info.stepCount > 0 ? std::floor(s.value * info.stepCount + 0.5) : s.value;
            module += std::to_string(s.index - 1) + "=" + std::to_string(value) + ";";
        }
    }
    writeText(dir.file("build.lua"), kBuildSession);
    writeText(dir.file("export.lua"), kExport);
    const RunResult built = runProgram({"timeout", "120", "ardour7-lua", dir.file("build.lua")}, env + " TOLVANE_SETTINGS='" + module + "'");
    ASSERT_NE(built.out.find("tolvane: inserted with 95 parameters"), std::string::npos) << built.out << built.err;

    const Stereo voice = sungVoice();
    host::AudioData input;
    input.channels = 2;
    input.sampleRate = kRenderRate;
    for (std::size_t i = 0; i < voice.ch[0].size(); ++i) {
        input.samples.insert(input.samples.end(), {voice.ch[0][i], voice.ch[1][i]});
    }
    const long frames = input.frames();
    saveAudio(session + "/interchange/session/audiofiles/voice.wav", input);
    ASSERT_TRUE(addVoiceRegion(session + "/t.ardour", frames));
    const RunResult exported = runProgram({"timeout", "300", "ardour7-lua", dir.file("export.lua")}, env);
    ASSERT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
    const host::AudioData daw = loadAudio(session + "/export/t.wav");

    std::string error;
    auto m = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
    ASSERT_TRUE(m) << error;
    vst3::Uid cid{};
    ASSERT_TRUE(m->findProcessor("Tolvane", cid));
    auto in = Vst3Instance::create(*m, cid, error);
    ASSERT_TRUE(in) << error;
    for (const NormSetting& s : harmonySettings()) {
        in->controller()->setParamNormalized(static_cast<vst3::ParamID>(s.index), s.value);
    }
    ASSERT_TRUE(in->setup(kRenderRate, kRenderBlock, error)) << error;
    Stereo mine;
    ASSERT_TRUE(in->render(voice.ch, mine.ch, kRenderBlock));

    ASSERT_EQ(daw.channels, 2);
    ASSERT_EQ(daw.frames(), frames);
    // Ardour mutes the first samples after the transport starts (its declick); from there on the two hosts
    // must agree sample for sample.
    constexpr long kSkip = 1024;
    double worst = 0.0, energy = 0.0;
    for (long i = kSkip; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double d = daw.samples[static_cast<std::size_t>(2 * i + c)];
            worst = std::fmax(worst, std::fabs(d - mine.ch[c][static_cast<std::size_t>(i)]));
            energy += d * d;
        }
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(energy, 1.0) << "the harmony voice sounds in Ardour";
}

} // namespace
} // namespace tolvane::test
