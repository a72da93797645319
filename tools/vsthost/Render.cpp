/*
 * Holds the offline processing loop and a sample-rate converter, both working on interleaved
 * AudioData that lies wholly in memory. renderAudio splits each block into one buffer per channel,
 * hands it to PluginHost::processBlock with the MIDI events that fall inside it, and interleaves
 * the result again. resampleAudio touches no host; it computes each output frame directly from the
 * input frames around it.
 */
#include "Render.h"

#include "PluginHost.h"

#include <algorithm>
#include <cmath>

namespace tolvane::host {

// The events must be sorted by frame, since a single index walks through them once. Events at or
// beyond the input's end are not sent, because no block reaches them.
AudioData renderAudio(PluginHost& host, const AudioData& input, const std::vector<ScheduledMidi>& events,
                      const RenderOptions& options) {
    AEffect* effect = host.effect();
    const int numInputs = std::max(effect ? effect->numInputs : 0, 0);
    const int numOutputs = std::max(effect ? effect->numOutputs : 0, 0);
    const int block = std::max(options.blockSize, 1);
    const long total = input.frames();

    AudioData output;
    output.channels = numOutputs;
    output.sampleRate = input.sampleRate;
    output.sourceFormat = input.sourceFormat;
    output.samples.assign(static_cast<size_t>(total) * static_cast<size_t>(numOutputs), 0.0f);

    // At least one buffer each, so that hosts' arrays are never empty.
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(numInputs, 1)),
                                       std::vector<float>(static_cast<size_t>(block)));
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(numOutputs, 1)),
                                        std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& b : in) {
        inPtrs.push_back(b.data());
    }
    for (auto& b : out) {
        outPtrs.push_back(b.data());
    }

    size_t nextEvent = 0;
    for (long start = 0; start < total; start += block) {
        // The last block may be short: 1200 frames in blocks of 512 give 512, 512 and 176.
        const int frames = static_cast<int>(std::min<long>(block, total - start));
        for (int c = 0; c < numInputs; ++c) {
            const int source = input.channels == 1 ? 0 : c;
            float* dst = in[static_cast<size_t>(c)].data();
            if (source >= input.channels) {
                std::fill(dst, dst + frames, 0.0f);
                continue;
            }
            for (int i = 0; i < frames; ++i) {
                dst[i] = input.samples[static_cast<size_t>(start + i) * static_cast<size_t>(input.channels) +
                                       static_cast<size_t>(source)];
            }
        }
        const size_t first = nextEvent;
        // Takes the events before this block's end: with blocks of 512, the second takes frames
        // 512 to 1023 and leaves 1024 to the third. The frame numbers still count from the start
        // of the audio, and processBlock gets start beside them.
        while (nextEvent < events.size() && events[nextEvent].frame < start + frames) {
            ++nextEvent;
        }
        host.processBlock(inPtrs.data(), outPtrs.data(), frames, events.data() + first,
                          static_cast<int>(nextEvent - first), start, options.accumulate);
        for (int c = 0; c < numOutputs; ++c) {
            const float* src = out[static_cast<size_t>(c)].data();
            for (int i = 0; i < frames; ++i) {
                output.samples[static_cast<size_t>(start + i) * static_cast<size_t>(numOutputs) +
                               static_cast<size_t>(c)] = src[i];
            }
        }
        if (options.progress) {
            options.progress(start + frames, total);
        }
    }
    return output;
}

AudioData resampleAudio(const AudioData& input, double newRate) {
    AudioData output;
    output.channels = input.channels;
    output.sampleRate = newRate;
    output.sourceFormat = input.sourceFormat;
    const long inFrames = input.frames();
    // The negated comparison also catches a NaN rate. Zero, negative and NaN rates return the
    // input at its own rate, while empty input still takes on a valid new rate.
    if (inFrames == 0 || input.channels == 0 || !(newRate > 0.0) || newRate == input.sampleRate) {
        output.samples = input.samples;
        output.sampleRate = input.sampleRate == newRate || !(newRate > 0.0) ? input.sampleRate : newRate;
        return output;
    }
    const double ratio = newRate / input.sampleRate;
    const long outFrames = static_cast<long>(std::floor(static_cast<double>(inFrames) * ratio + 0.5));
    // Cut-off just below the lower Nyquist frequency, Blackman-windowed sinc of 32 zero crossings a side.
    const double cutoff = 0.95 * std::min(1.0, ratio);
    const int halfWidth = static_cast<int>(std::ceil(32.0 / cutoff));
    const double pi = 3.14159265358979323846;
    output.samples.assign(static_cast<size_t>(outFrames) * static_cast<size_t>(input.channels), 0.0f);
    std::vector<double> acc(static_cast<size_t>(input.channels));
    for (long n = 0; n < outFrames; ++n) {
        // Output frame n lies at this fractional input position; at ratio 0.5, frame 3 is centred
        // on input frame 6.
        const double centre = static_cast<double>(n) / ratio;
        const long base = static_cast<long>(std::floor(centre));
        std::fill(acc.begin(), acc.end(), 0.0);
        for (long k = base - halfWidth + 1; k <= base + halfWidth; ++k) {
            const double x = static_cast<double>(k) - centre;
            const double w = x / static_cast<double>(halfWidth);
            // When centre is a whole number, the last k lies exactly on the window's edge and is
            // passed over.
            if (w <= -1.0 || w >= 1.0) {
                continue;
            }
            const double window = 0.42 + 0.5 * std::cos(pi * w) + 0.08 * std::cos(2.0 * pi * w);
            const double arg = pi * cutoff * x;
            // Where arg is almost zero the sinc is taken as its limit 1, which avoids 0/0. The
            // leading cutoff keeps the gain near one at low frequencies, whatever the ratio.
            const double h = cutoff * (std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg) * window;
            // Frames outside the input count as silence, and the weights are not rescaled to make
            // up for them.
            if (k < 0 || k >= inFrames) {
                continue;
            }
            for (int c = 0; c < input.channels; ++c) {
                acc[static_cast<size_t>(c)] +=
                    h * input.samples[static_cast<size_t>(k) * static_cast<size_t>(input.channels) +
                                      static_cast<size_t>(c)];
            }
        }
        for (int c = 0; c < input.channels; ++c) {
            output.samples[static_cast<size_t>(n) * static_cast<size_t>(input.channels) +
                           static_cast<size_t>(c)] = static_cast<float>(acc[static_cast<size_t>(c)]);
        }
    }
    return output;
}

} // namespace tolvane::host
