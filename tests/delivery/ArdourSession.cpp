/*
 * Drives Ardour from tests by writing Lua scripts and session files into a test folder and running
 * them through ardour7-lua. The usual path is to build and save a session holding the plug-in,
 * write the input audio into the saved XML, then load it again to export. Scripts get the session
 * path, export preset and plug-in settings through environment variables, which the session object
 * collects in one string. The order matters: the XML edit needs a session that has been saved and
 * still has no sources or locations. The helpers at the end prepare the input and judge the
 * exported sound.
 */
#include "ArdourSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace tolvane::test {
namespace {

// Written into the preset file and also passed as TOLVANE_PRESET; the export script finds the
// preset only while both agree.
const char* const kPresetId = "6c1f2a55-7a2e-4c1b-9d43-1e0b7a5d7f01";
constexpr long long kSuperclockRate = 282240000; // Ardour 7's time unit, per second

// Replaces the first match only. When there is none it returns false and leaves the text as it
// was, which lets callers assert that the session XML had the expected shape.
bool replaceOnce(std::string& text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, what.size(), with);
    return true;
}

} // namespace

const char* const kArdourExport = R"lua(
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

// Loading and saving with no edit in between sends the plug-in's state through a full restore and
// store.
const char* const kArdourReopen = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(os.getenv("TOLVANE_SESSION"), "t")
assert(s, "cannot load the session")
s:save_state("", false, false, false, false, false)
print("tolvane: reopened and saved")
close_session()
quit()
)lua";

// The countdown is kept in samples but checked once per block. With blocks of 1024 it goes 4096,
// 3072, 2048, 1024, 0, so every fourth block starts with a note. Audio is copied only where input
// and output are different buffers. No note-off is sent.
const char* const kArdourNoteSource = R"lua(
ardour { ["type"] = "dsp", name = "Tolvane test notes", category = "Utility", license = "MIT", author = "Tolvane tests",
         description = [[note-on E4 on channel 1, again and again]] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2, midi_out = 1 } } end
local until_next = 0
function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
  end
  if until_next <= 0 then
    midiout[1] = { time = 1, data = { 0x90, 64, 100 } }
    until_next = 4096
  end
  until_next = until_next - n_samples
end
)lua";

// pluginType is pasted into the script as a member name of ARDOUR.PluginType, so it must be
// spelled exactly as Ardour's Lua binding has it.
std::string ardourBuildSession(const std::string& pluginType, bool afterNotes) {
    std::string script = R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("TOLVANE_SESSION"), "t", 44100)
assert(s, "no session")
local tracks = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
)lua";
    if (afterNotes) {
        script += R"lua(local notes = ARDOUR.LuaAPI.new_luaproc(s, "Tolvane test notes")
assert(not notes:isnil(), "the note source script is not found")
assert(track:add_processor_by_index(notes, 0, nil, true) == 0, "cannot insert the note source")
)lua";
    }
    script += "local plugin = ARDOUR.LuaAPI.new_plugin(s, \"Tolvane\", ARDOUR.PluginType." + pluginType +
              ", \"\")\n";
    // Positions count from 0 along the track. The note source, when present, holds 0, so the
    // plug-in goes to 1 and receives its MIDI.
    script += std::string("assert(not plugin:isnil(), \"Tolvane is not in Ardour's plug-in cache\")\n"
                          "assert(track:add_processor_by_index(plugin, ") +
              (afterNotes ? "1" : "0") + ", nil, true) == 0, \"cannot insert Tolvane\")\n";
    // Settings are index=value pairs split at semicolons: "3=0.5;7=1" sets parameter 3 to 0.5 and
    // parameter 7 to 1. An empty string has no pairs and sets nothing.
    script += R"lua(for pair in string.gmatch(os.getenv("TOLVANE_SETTINGS"), "[^;]+") do
  local index, value = string.match(pair, "(%d+)=(.+)")
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)), "cannot set " .. pair)
end
)lua";
    script += afterNotes
                  ? "print(\"tolvane: inserted after the note source\")\n"
                  : "print(\"tolvane: inserted with \" .. plugin:to_insert():plugin(0):parameter_count() .. "
                    "\" parameters\")\n";
    // Without this save the session file would lack the track and plug-in that later steps look
    // for.
    script += R"lua(s:save_state("", false, false, false, false, false)
close_session()
quit()
)lua";
    return script;
}

bool haveArdour() {
    return runProgram({"sh", "-c", "command -v ardour7-lua"}).exitCode == 0;
}

ArdourSession::ArdourSession(const std::string& tag) : dir(tag), session(dir.file("session")) {
    // mkdir makes one level at a time, so each parent is listed before its children. The session
    // folder is left to create_session.
    for (const std::string& folder :
         {dir.file("config"), dir.file("config/ardour7"), dir.file("config/ardour7/export"),
          dir.file("config/ardour7/scripts"), dir.file("cache")}) {
        mkdir(folder.c_str(), 0755);
    }
    // HOME and the XDG folders point into the test folder, so Ardour uses the preset and scripts
    // placed there instead of the user's own configuration.
    env = "env HOME=" + dir.path() + " XDG_CONFIG_HOME=" + dir.file("config") +
          " XDG_CACHE_HOME=" + dir.file("cache") + " TOLVANE_SESSION=" + session +
          " TOLVANE_PRESET=" + kPresetId;
    writeText(
        dir.file("config/ardour7/export/tolvane.preset"),
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") + kPresetId +
            "\" name=\"Tolvane float\">\n"
            "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n" // the stock BWAV 32-bit float
                                                                              // format
            "  <ExportFilename>\n    <Folder relative=\"true\" path=\"/export\"/>\n"
            "    <Field name=\"label\" enabled=\"false\"/>\n    <Field name=\"session\" enabled=\"true\"/>\n"
            "    <Field name=\"revision\" enabled=\"false\"/>\n    <Field name=\"time\" enabled=\"false\" "
            "value=\"T_None\"/>\n"
            "    <Field name=\"date\" enabled=\"false\" value=\"D_None\"/>\n  "
            "</ExportFilename>\n</ExportPreset>\n");
}

// Adds to the shared environment string, so it affects only the lua runs that come after it.
void ArdourSession::setPluginPath(const std::string& variable, const std::string& folder) {
    env += " " + variable + "=" + folder;
}

// The timeout command ends a run that exceeds limit, so a hung Ardour cannot stall the tests.
// Settings apply to this run only, as env itself is not changed.
RunResult ArdourSession::lua(const std::string& name, const char* script, const std::string& settings,
                             const char* limit) const {
    writeText(dir.file(name), script);
    return runProgram({"timeout", limit, "ardour7-lua", dir.file(name)},
                      env + " TOLVANE_SETTINGS='" + settings + "'");
}

// Must run before a session is built with afterNotes, because that script looks the note source up
// by the name declared in it.
void ArdourSession::writeNoteSource() const {
    writeText(dir.file("config/ardour7/scripts/tolvane_test_notes.lua"), kArdourNoteSource);
}

// A failed assertion returns from here before the XML is written back, leaving the session file
// unchanged, but the caller carries on unless it checks for the failure.
void ArdourSession::placeOnTheTrack(const host::AudioData& input) const {
    const long frames = input.frames();
    saveAudio(audioPath(), input);
    std::string xml = readText(session + "/t.ardour");
    // At 44100 Hz one frame is exactly 6400 units, so one second becomes "a282240000". The product
    // is taken in long long because it outgrows 32 bits after a few frames.
    const std::string length = "a" + std::to_string(static_cast<long long>(frames) * kSuperclockRate / 44100);
    ASSERT_TRUE(replaceOnce(xml, "<Sources/>",
                            "<Sources>\n"
                            "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90001\" "
                            "channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                            "    <Source name=\"voice.wav\" type=\"audio\" flags=\"\" id=\"90002\" "
                            "channel=\"1\" origin=\"\" gain=\"1\"/>\n"
                            "  </Sources>"));
    ASSERT_TRUE(replaceOnce(
        xml, "<Locations/>",
        "<Locations>\n    <Location id=\"90010\" name=\"session\" start=\"a0\" end=\"" + length +
            "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n  </Locations>"));
    // Takes the first playlist, which must be the track's own and still an empty, self-closed
    // element. Its "/>" is then swapped for the region and a closing tag.
    const size_t playlist = xml.find("<Playlist ");
    ASSERT_NE(playlist, std::string::npos);
    const size_t close = xml.find("/>", playlist);
    ASSERT_NE(xml.substr(playlist, close - playlist).find("name=\"voice\""), std::string::npos);
    // No fades, so that the region plays the file unchanged.
    xml.replace(
        close, 2,
        ">\n      <Region name=\"voice\" id=\"90003\" type=\"audio\" muted=\"0\" opaque=\"1\" locked=\"0\" "
        "video-locked=\"0\" "
        "automatic=\"0\" whole-file=\"0\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
        "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"a0\" "
        "length=\"" +
            length +
            "@a0\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" "
            "shift=\"1\" "
            "layering-index=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" "
            "fade-in-active=\"0\" "
            "fade-out-active=\"0\" scale-amplitude=\"1\" source-0=\"90001\" source-1=\"90002\" "
            "master-source-0=\"90001\" "
            "master-source-1=\"90002\" channels=\"2\"/>\n    </Playlist>");
    writeText(session + "/t.ardour", xml);
}

// Samples are interleaved, so mono 0.1, 0.2 becomes 0.1, 0.1, 0.2, 0.2.
host::AudioData stereo(const std::vector<float>& mono) {
    host::AudioData input;
    input.channels = 2;
    input.sampleRate = 44100.0;
    for (float x : mono) {
        input.samples.insert(input.samples.end(), {x, x});
    }
    return input;
}

// skip counts stereo frames, so 100 starts the comparison at sample 200. Samples beyond the
// shorter input are ignored, and the result is 0 when nothing is left to compare.
double worstDifferenceAfter(const host::AudioData& a, const host::AudioData& b, long skip) {
    double worst = 0.0;
    const size_t n = std::min(a.samples.size(), b.samples.size());
    for (size_t i = static_cast<size_t>(2 * skip); i < n; ++i) {
        worst = std::fmax(worst, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]));
    }
    return worst;
}

// Each window covers 4096 frames, about 93 ms, and the last ends at frame 114346, so the export
// must run for about 2.6 s. Loudness is asserted first because silence has no pitch to estimate.
void expectVoiceOnNote(const host::AudioData& exported, int note) {
    for (double second : {0.5, 1.5, 2.5}) {
        const std::vector<float> window = channelSlice(exported, 0, std::lround(second * 44100.0), 4096);
        ASSERT_GT(rms(window), 0.01) << "the MIDI voice is silent at " << second << " s";
        const double hz = signals::estimatePitchHz(window.data(), static_cast<int>(window.size()), 44100.0);
        EXPECT_NEAR(signals::centsBetween(hz, signals::midiToHz(note)), 0.0, 15.0)
            << "at " << second << " s: " << hz << " Hz";
    }
}

} // namespace tolvane::test
