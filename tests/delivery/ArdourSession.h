// Ardour 7 headless for the tests (ardour7-lua on its dummy backend): a home, configuration and cache of
// the test's own, an export preset, Lua scripts run in new Ardour processes, and the test input placed on
// the session's track as a source the session file names (the Lua API cannot import).
#pragma once

#include "ProcessRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

bool haveArdour();

// The exported mix: the session folder's export/t.wav after kArdourExport ran.
extern const char* const kArdourExport;
// Loads the session, saves it again, quits: a session reopened in a new Ardour process.
extern const char* const kArdourReopen;
// A MIDI source for the track: passes the audio through and sends note-on E4 on channel 1 every 4096
// samples, so that whatever cycle the export starts at, the plug-in has been told the note. Named
// "Tolvane test notes"; writeNoteSource puts it where Ardour finds it.
extern const char* const kArdourNoteSource;

// Creates the session: a stereo track "voice" with the plug-in of Ardour's type `pluginType` (LXVST, VST3)
// named "Tolvane", after the note source where `afterNotes`, and TOLVANE_SETTINGS' "index=value;" pairs
// set through Ardour's controls. Prints "tolvane: inserted with N parameters" or, after the note source,
// "tolvane: inserted after the note source".
std::string ardourBuildSession(const std::string& pluginType, bool afterNotes = false);

class ArdourSession {
public:
    explicit ArdourSession(const std::string& tag);
    // Where Ardour finds the plug-in: LXVST_PATH or LV2_PATH.
    void setPluginPath(const std::string& variable, const std::string& folder);

    // A Lua script of ours in a new Ardour process; settings reach it as TOLVANE_SETTINGS.
    RunResult lua(const std::string& name, const char* script, const std::string& settings = "",
                  const char* limit = "120") const;
    // The input as a file of the session's own, named in the session file with a region on the track.
    // Use under ASSERT_NO_FATAL_FAILURE.
    void placeOnTheTrack(const host::AudioData& input) const;
    void writeNoteSource() const;

    std::string audioPath() const { return session + "/interchange/session/audiofiles/voice.wav"; }
    std::string exportedPath() const { return session + "/export/t.wav"; }

    TempFolder dir;
    const std::string session;
    std::string env;
};

host::AudioData stereo(const std::vector<float>& mono);

// Largest difference of two renders from frame `skip` on (Ardour mutes the first samples after the
// transport starts, its declick).
double worstDifferenceAfter(const host::AudioData& a, const host::AudioData& b, long skip);

// Through a whole export of the note source's session: channel 0 sounds at 0.5, 1.5 and 2.5 s, pitched at
// MIDI note `note`.
void expectVoiceOnNote(const host::AudioData& exported, int note);

} // namespace tolvane::test
