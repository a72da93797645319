// The terminal's status line, on the main thread: what the audio callback reported through its queues
// (input level, cost), the pitch of the latest input, estimated here, with the xrun count, and what the
// plug-in hears as its MIDI out tells it: the tracked note with its cents, and the key of the last
// seconds of singing.
#pragma once

#include "KeyFinder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::live {

class LiveProcessor;

struct StatusValues {
    float levelDb = -120.0f; // input peak since the last line
    double pitchHz = 0.0;    // 0: no steady pitch
    std::uint32_t xruns = 0;
    float loadPercent = 0.0f; // the largest callback CPU time since the last line, of the period
    int lastMidiNote = -1;    // the latest note-on that reached the plug-in, -1 none
    double trackedNote = 0.0; // the plug-in's lead (MIDI note with its fraction) from its MIDI out, 0 none
    int key = -1;             // the likeliest key of the lead's last seconds: tonic 0..11, +12 minor; -1 none
};

// "in  -18.3 dB | note A3  +23  220.4 Hz | key E minor  | xruns 0 | cpu  3.1% | midi C4", one width
// whatever the values. The note and its cents are the plug-in's tracked note while it sends one, else
// those of the estimated pitch.
std::string formatStatus(const StatusValues& values);
// "A3" for 220 Hz, "" for 0.
std::string noteName(double hz);

class LiveMonitor {
public:
    // Seconds of the lead the key needs before it is shown, out of the last keys::KeyFinder::kWindowSeconds.
    static constexpr double kKeySeconds = 3.0;

    LiveMonitor(LiveProcessor& processor, double sampleRate);
    // The MIDI channel (0..15) of the lead in what the plug-in sends ("midi out ch").
    void setLeadChannel(int channel) { lead_.setChannel(channel); }
    // Drains the queues; call often enough that they do not fill (a few times a second at least).
    void poll();
    // The values gathered since the last call; the level and cost start over.
    StatusValues take(std::uint32_t xruns);
    bool started() const { return firstFrame_ >= 0; }
    // The audio interface's frame counter at the first processed period.
    std::int64_t firstFrame() const { return firstFrame_; }

private:
    LiveProcessor& processor_;
    double rate_;
    std::vector<float> window_; // the latest input, oldest first
    std::vector<float> scratch_;
    float peak_ = 0.0f;
    float load_ = 0.0f;
    int lastNote_ = -1;
    std::int64_t firstFrame_ = -1;
    std::uint64_t heardUntil_ = 0; // the audio interface's frame after the newest period metered
    keys::KeyFinder keys_;
    keys::LeadListener lead_{keys_};
};

} // namespace tolvane::live
