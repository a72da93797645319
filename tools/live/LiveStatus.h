// The terminal's status line, on the main thread: what the audio callback reported through its queues
// (input level, cost) and the pitch of the latest input, estimated here, with the xrun count.
#pragma once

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
};

// "in  -18.3 dB | note A3  220.4 Hz | xruns 0 | cpu  3.1% | midi C4", one width whatever the values.
std::string formatStatus(const StatusValues& values);
// "A3" for 220 Hz, "" for 0.
std::string noteName(double hz);

class LiveMonitor {
public:
    LiveMonitor(LiveProcessor& processor, double sampleRate);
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
};

} // namespace tolvane::live
