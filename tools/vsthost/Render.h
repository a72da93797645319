// Runs a whole audio file through a loaded effect in blocks, with MIDI events at their sample positions.
#pragma once

#include "AudioFile.h"
#include "MidiScript.h"

#include <functional>
#include <vector>

namespace tolvane::host {

class PluginHost;

struct RenderOptions {
    int blockSize = 512;
    bool accumulate = false; // `process` instead of `processReplacing`
    // Called after every block with the frames done so far and the total.
    std::function<void(long done, long total)> progress;
};

// The input's channels feed the effect's inputs in order: mono is copied to every input, missing channels
// are silent, surplus channels are dropped. The effect must have been started at the input's rate.
// The output has the effect's output count and the input's length and rate.
AudioData renderAudio(PluginHost& host, const AudioData& input, const std::vector<ScheduledMidi>& events,
                      const RenderOptions& options);

// Band-limited conversion of the sample rate (windowed sinc), for processing at another rate than the file's.
AudioData resampleAudio(const AudioData& input, double newRate);

} // namespace tolvane::host
