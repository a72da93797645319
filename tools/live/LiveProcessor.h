// The work of one audio period, apart from JACK: MIDI to the plug-in at its sample offsets, the plug-in's
// process call and the MIDI it sends, the input meter and the callback's cost, handed to the other
// threads through queues.
// Everything is allocated in the constructor; process() allocates nothing, locks nothing, prints nothing.
#pragma once

#include "MidiScript.h"
#include "SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tolvane::host {
class PluginHost;
}

namespace tolvane::live {

// One MIDI message as the audio interface delivers it, at a frame of the period.
struct RawMidi {
    std::uint32_t frame = 0;
    std::uint8_t size = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
};

struct MeterRecord {
    std::uint64_t frameTime = 0; // the audio interface's frame counter at the period's first frame
    std::int32_t frames = 0;
    float peak = 0.0f; // of the mono fold of the two inputs, linear
    float load = 0.0f; // the callback's CPU time over the period's length
};

struct MidiRecord {
    std::uint8_t bytes[3] = {0, 0, 0};
};

// A message the plug-in sent, at the audio interface's frame.
struct SentRecord {
    std::uint64_t frameTime = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
};

class LiveProcessor {
public:
    static constexpr int kMaxMidiPerPeriod = 512;
    // What the plug-in may send in one period (it sends at most 128 a block); beyond it, dropped.
    static constexpr int kMaxSentPerPeriod = 1024;

    // host: loaded and started at maxBlock, automation recording off.
    LiveProcessor(host::PluginHost& host, int maxBlock);
    LiveProcessor(const LiveProcessor&) = delete;
    LiveProcessor& operator=(const LiveProcessor&) = delete;

    // Two inputs and two outputs of `frames` samples; periods longer than maxBlock run in slices of it.
    // Events must be in frame order; only channel messages reach the plug-in, beyond kMaxMidiPerPeriod
    // they are dropped and counted.
    void process(const float* const* inputs, float* const* outputs, int frames, const RawMidi* midi,
                 int midiCount, std::uint64_t frameTime) noexcept;

    // Consumer ends, for one other thread each.
    SpscQueue<MeterRecord>& meters() { return meters_; }
    SpscQueue<float>& inputSamples() { return inputSamples_; }
    SpscQueue<MidiRecord>& midiSeen() { return midiSeen_; }
    std::uint64_t droppedMidi() const { return droppedMidi_.load(std::memory_order_relaxed); }
    // For events the audio interface had but could not hand over.
    void countDroppedMidi(std::uint64_t n) noexcept { droppedMidi_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t periods() const { return periods_.load(std::memory_order_relaxed); }
    // What the plug-in sent in the last period ("midi out"), at frames of the period, in order; for the
    // callback's thread, until its next process().
    const std::vector<host::ScheduledMidi>& sent() const;
    SpscQueue<SentRecord>& sentSeen() { return sentSeen_; }

private:
    host::PluginHost& host_;
    int maxBlock_;
    std::vector<host::ScheduledMidi> events_;
    std::vector<float> mono_;
    SpscQueue<MeterRecord> meters_;
    SpscQueue<float> inputSamples_;
    SpscQueue<MidiRecord> midiSeen_;
    SpscQueue<SentRecord> sentSeen_;
    std::atomic<std::uint64_t> droppedMidi_{0};
    std::atomic<std::uint64_t> periods_{0};
};

} // namespace tolvane::live
