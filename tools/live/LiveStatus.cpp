/*
 * Turns what the audio callback queued into the terminal's status line. LiveMonitor::poll()
 * empties the processor's queues into running values (peak, load, newest input, last note, the
 * lead heard from the plug-in); take() turns them into a StatusValues and restarts the peak and
 * load; formatStatus() lays that out as text. poll() and take() share unguarded members and are
 * the consumer end of the queues, so both belong on one thread.
 */
#include "LiveStatus.h"

#include "LiveProcessor.h"
#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvane::live {
namespace {

constexpr int kPitchWindow = 2048; // two periods of the lowest sung note at 48 kHz

} // namespace

std::string noteName(double hz) {
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(hz > 0.0)) {
        return "";
    }
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int note = static_cast<int>(std::lround(signals::hzToMidi(hz)));
    if (note < 0 || note > 127) {
        return "";
    }
    // 220 Hz is note 57: 57 % 12 = 9 picks "A" and 57 / 12 - 1 = 3 gives "A3". Note 60 is "C4".
    return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

std::string formatStatus(const StatusValues& v) {
    char level[16], pitch[32], midi[16], key[24];
    if (v.levelDb <= -99.5f) {
        std::snprintf(level, sizeof level, "  -inf");
    } else {
        std::snprintf(level, sizeof level, "%6.1f", static_cast<double>(v.levelDb));
    }
    const double note = v.trackedNote > 0.0 ? v.trackedNote
                        : v.pitchHz > 0.0   ? signals::hzToMidi(v.pitchHz)
                                            : 0.0;
    const std::string name = note > 0.0 ? noteName(signals::midiToHz(note)) : "";
    char hz[16] = "";
    if (v.pitchHz > 0.0) {
        std::snprintf(hz, sizeof hz, "%6.1f Hz", v.pitchHz);
    }
    if (!name.empty()) {
        // A note of 57.23 shows as A3 +23, and 56.8 as A3 -20. noteName() rounds to the nearest
        // note too, so the cents belong to the name beside them.
        const long cents = std::lround((note - std::round(note)) * 100.0);
        std::snprintf(pitch, sizeof pitch, "%-3s %+4ld %9s", name.c_str(), cents, hz);
    } else {
        std::snprintf(pitch, sizeof pitch, "%-3s %4s %9s", "-", "", "");
    }
    // Undoes the packing done in take(): 16 is tonic 4 with the minor flag, E minor. Values
    // outside 0..23 show as a dash.
    std::snprintf(key, sizeof key, "%-8s",
                  v.key >= 0 && v.key < 24 ? keys::keyName(keys::Key{v.key % 12, v.key >= 12}) : "-");
    if (v.lastMidiNote >= 0) {
        std::snprintf(midi, sizeof midi, "%-3s", noteName(signals::midiToHz(v.lastMidiNote)).c_str());
    } else {
        std::snprintf(midi, sizeof midi, "%-3s", "-");
    }
    char line[160];
    std::snprintf(line, sizeof line, "in %s dB | note %s | key %s | xruns %u | cpu %5.1f%% | midi %s", level,
                  pitch, key, static_cast<unsigned>(v.xruns), static_cast<double>(v.loadPercent), midi);
    return line;
}

LiveMonitor::LiveMonitor(LiveProcessor& processor, double sampleRate)
    : processor_(processor), rate_(sampleRate), window_(kPitchWindow, 0.0f), scratch_(4096) {}

void LiveMonitor::poll() {
    MeterRecord meter;
    // Meters are drained before the sent messages below. process() pushes a period's messages
    // before its meter, so once a meter is seen here, the messages that fitted in the queue are
    // already waiting.
    while (processor_.meters().pop(meter)) {
        if (firstFrame_ < 0) {
            firstFrame_ = static_cast<std::int64_t>(meter.frameTime);
        }
        heardUntil_ = std::max(heardUntil_, meter.frameTime + static_cast<std::uint64_t>(meter.frames));
        peak_ = std::max(peak_, meter.peak);
        load_ = std::max(load_, meter.load);
    }
    for (;;) {
        const size_t n = processor_.inputSamples().popSome(scratch_.data(), scratch_.size());
        if (n == 0) {
            break;
        }
        // Keep the newest kPitchWindow samples.
        if (n >= window_.size()) {
            std::copy(scratch_.begin() + static_cast<long>(n - window_.size()),
                      scratch_.begin() + static_cast<long>(n), window_.begin());
        } else {
            // With n = 512 the oldest 512 samples rotate to the end, where the copy overwrites
            // them with the new ones; the window stays oldest first.
            std::rotate(window_.begin(), window_.begin() + static_cast<long>(n), window_.end());
            std::copy(scratch_.begin(), scratch_.begin() + static_cast<long>(n),
                      window_.end() - static_cast<long>(n));
        }
    }
    MidiRecord midi;
    while (processor_.midiSeen().pop(midi)) {
        // A note-on with velocity 0 is a note-off in MIDI, so it does not count as the latest
        // note.
        if ((midi.bytes[0] & 0xF0) == 0x90 && midi.bytes[2] != 0) {
            lastNote_ = midi.bytes[1] & 0x7F;
        }
    }
    SentRecord sent;
    while (processor_.sentSeen().pop(sent)) {
        if (firstFrame_ >= 0 && sent.frameTime >= static_cast<std::uint64_t>(firstFrame_)) {
            // Times are seconds since the first metered frame, the same origin take() uses for
            // finish(). The subtraction is done on integers, before the division, to keep its
            // precision.
            lead_.message(static_cast<double>(sent.frameTime - static_cast<std::uint64_t>(firstFrame_)) /
                              rate_,
                          sent.bytes, 3);
        }
    }
}

StatusValues LiveMonitor::take(std::uint32_t xruns) {
    StatusValues v;
    // A peak of 0.5 gives -6.0 dB. The floor keeps log10 away from zero, and its -120 is what
    // formatStatus() prints as "-inf". The pitch threshold below, 0.01, is -40 dB.
    v.levelDb = peak_ > 1e-5f ? 20.0f * std::log10(peak_) : -120.0f;
    // Quiet input has no pitch worth showing; a breath would give a random one.
    v.pitchHz = peak_ > 0.01f
                    ? signals::estimatePitchHz(window_.data(), static_cast<int>(window_.size()), rate_)
                    : 0.0;
    v.xruns = xruns;
    v.loadPercent = 100.0f * load_;
    v.lastMidiNote = lastNote_;
    if (firstFrame_ >= 0) {
        // A period's messages are queued before its meter: every one up to here has been read.
        lead_.finish(static_cast<double>(heardUntil_ - static_cast<std::uint64_t>(firstFrame_)) / rate_);
    }
    v.trackedNote = lead_.sounding() ? lead_.pitch() : 0.0;
    keys::KeyChoice best;
    if (keys_.heldSeconds(keys::Span::window) >= kKeySeconds &&
        keys_.rank(keys::Span::window, &best, 1) == 1) {
        v.key = best.key.tonic + (best.key.minor ? 12 : 0);
    }
    // The last note, the sample window and the key's history carry over to the next line.
    peak_ = 0.0f;
    load_ = 0.0f;
    return v;
}

} // namespace tolvane::live
