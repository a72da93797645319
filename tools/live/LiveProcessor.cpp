#include "LiveProcessor.h"

#include "PluginHost.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tolvane::live {
namespace {

// The callback thread's own CPU time: a callback preempted by another thread does not count the time it
// waited, which wall time would (load figures over 1000 % on a busy machine). A plain system call, no lock.
double threadCpuSeconds() noexcept {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool isChannelMessage(const RawMidi& m) {
    // Status bytes 0x80 to 0xEF: a note-on 0x90 passes, a clock 0xF8 does not.
    return m.size >= 1 && m.size <= 3 && m.bytes[0] >= 0x80 && m.bytes[0] < 0xF0;
}

} // namespace

LiveProcessor::LiveProcessor(host::PluginHost& host, int maxBlock)
    : host_(host), maxBlock_(std::max(maxBlock, 1)), events_(kMaxMidiPerPeriod),
      mono_(static_cast<size_t>(std::max(maxBlock, 1))),
      meters_(256), // seconds of periods at any status rate
      inputSamples_(
          static_cast<size_t>(std::max(16384, 4 * maxBlock))), // the pitch display's window, and more
      midiSeen_(1024), sentSeen_(4096) {
    host_.reserveEvents(kMaxMidiPerPeriod);
    host_.setCaptureOutput(true, kMaxSentPerPeriod);
}

const std::vector<host::ScheduledMidi>& LiveProcessor::sent() const {
    return host_.outputEvents();
}

void LiveProcessor::process(const float* const* inputs, float* const* outputs, int frames,
                            const RawMidi* midi, int midiCount, std::uint64_t frameTime) noexcept {
    const double began = threadCpuSeconds();
    if (frames <= 0) {
        return;
    }
    int count = 0;
    for (int i = 0; i < midiCount; ++i) {
        if (!isChannelMessage(midi[i])) {
            continue;
        }
        if (count == kMaxMidiPerPeriod) {
            droppedMidi_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        host::ScheduledMidi& e = events_[static_cast<size_t>(count++)];
        e.frame =
            static_cast<long>(std::min<std::uint32_t>(midi[i].frame, static_cast<std::uint32_t>(frames - 1)));
        for (int b = 0; b < 3; ++b) {
            e.bytes[b] = b < midi[i].size ? midi[i].bytes[b] : 0;
        }
        MidiRecord seen;
        std::copy(e.bytes, e.bytes + 3, seen.bytes);
        midiSeen_.push(seen); // a full queue only loses the display of it
    }

    host_.clearOutputEvents();
    float peak = 0.0f;
    int next = 0;
    for (int start = 0; start < frames; start += maxBlock_) {
        const int n = std::min(maxBlock_, frames - start);
        float* in[2] = {const_cast<float*>(inputs[0]) + start, const_cast<float*>(inputs[1]) + start};
        float* out[2] = {outputs[0] + start, outputs[1] + start};
        for (int i = 0; i < n; ++i) {
            const float m = 0.5f * (in[0][i] + in[1][i]);
            mono_[static_cast<size_t>(i)] = m;
            peak = std::max(peak, std::fabs(m));
        }
        inputSamples_.pushSome(mono_.data(), static_cast<size_t>(n));
        const int first = next;
        while (next < count && events_[static_cast<size_t>(next)].frame < start + n) {
            ++next;
        }
        host_.processBlock(in, out, n, events_.data() + first, next - first, start, false);
    }

    for (const host::ScheduledMidi& m : host_.outputEvents()) {
        SentRecord record;
        record.frameTime = frameTime + static_cast<std::uint64_t>(m.frame);
        std::copy(m.bytes, m.bytes + 3, record.bytes);
        sentSeen_.push(record); // a full queue only loses the display of it
    }

    MeterRecord meter;
    meter.frameTime = frameTime;
    meter.frames = frames;
    meter.peak = peak;
    const double period = static_cast<double>(frames) / host_.sampleRate();
    meter.load = static_cast<float>((threadCpuSeconds() - began) / period);
    meters_.push(meter);
    periods_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace tolvane::live
