// A picture of a take from the MIDI a harmonizer sent: the lead's pitch on a grid of notes, where it was
// held and where lost, each harmony voice's notes, and the key heard, as a PNG file.
#pragma once

#include "KeyFinder.h"
#include "MidiScript.h"

#include <string>
#include <vector>

namespace tolvane::render {

struct TakeSummary {
    double rate = 44100.0; // of the events' frames
    double seconds = 0.0;  // of the take
    int leadChannel = 0;   // 0..15; harmony voice k on the k-th channel after it
    std::vector<host::ScheduledMidi> sent;
    bool keyKnown = false;
    keys::KeyChoice key;
};

// What the picture shows, for its tests: per column of the plot, the lead's pitch (0 where lost) and
// each harmony voice's note (-1 where silent).
struct TakeColumns {
    double secondsPerColumn = 0.01;
    std::vector<double> lead;
    std::vector<int> voices[4];
};
TakeColumns takeColumns(const TakeSummary& take, int columns);

bool writeTakePlot(const std::string& path, const TakeSummary& take, std::string& error);

} // namespace tolvane::render
