// CorinPlugin's block loop: the mono input and its meter, the engine run in slices and cut at the MIDI
// events that act; the sample rate and resume that reset it.
#include "CorinPlugin.h"

#include "CorinBlockSlice.h"
#include "CorinEngine.h"
#include "CorinKeyboard.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {

int CorinPlugin::levelStep(float meter) {
    if (meter >= 1.0f) {
        return 3;
    }
    if (meter >= 0.5011872f) {
        return 2;
    }
    if (meter >= 0.25118864f) {
        return 1;
    }
    return 0;
}

void CorinPlugin::updateSampleRate(float rate) {
    engine->setRate(rate);
    // The meter falls at the same speed in seconds at every rate.
    meterRelease = static_cast<float>(std::pow(0.999878, 44100.0 / rate));
}

void CorinPlugin::setSampleRate(float rate) {
    if (!(std::isfinite(rate) && rate > 0.0f)) {
        return;
    }
    PluginBase::setSampleRate(rate);
    updateSampleRate(rate);
    prepareEngine();
}

void CorinPlugin::prepareEngine() {
    engine->prepare();
}

bool CorinPlugin::enginePreparationPending() const {
    return engine->preparationPending();
}

void CorinPlugin::resume() {
    PluginBase::resume();
    // Before the reset below, so that it lands on the mode asked for.
    prepareEngine();
    // Hosts may switch the effect off and on while a block runs: the engine is reset between blocks.
    resetPending.store(true, std::memory_order_release);
}

void CorinPlugin::processBlock(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (resetPending.load(std::memory_order_relaxed) &&
        resetPending.exchange(false, std::memory_order_acq_rel)) {
        engine->reset();
        inputMeter = 0.0f;
        keyboard->chord.reset();
        restoreVoiceLevels();
    }
    applyMarkedRows();
    const std::int32_t n = sampleFrames;
    if (n <= 0) {
        return;
    }
    keyboardBlockStart(n);
    // Within the room made in the constructor: no allocation.
    monoBuffer.resize(static_cast<std::size_t>(n < kMonoSlice ? n : kMonoSlice));
    const float* left = inputs[0];
    const float* right = inputs[1];
    float* mono = monoBuffer.data();
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    float meter = inputMeter;
    // Taken once a block: a program change inside the block does not move the meter's gain.
    const float release = meterRelease;
    const float gain = inputGain;
    std::int32_t pos = 0;
    std::int32_t due = nextMidiEventTime();
    for (std::int32_t start = 0; start < n; start += kMonoSlice) {
        const std::int32_t end = n - start > kMonoSlice ? start + kMonoSlice : n;
        for (std::int32_t i = start; i < end; ++i) {
            meter *= release;
            // Keep the falling meter out of the denormal range in long silences.
            if (meter < 1e-30f) {
                meter = 0.0f;
            }
            // Two large floats of one sign overflow the sum: only then are the channels halved first
            // (halving each one rounds away the lowest bit of subnormal inputs, so it is not the rule).
            const float sum = left[i] + right[i];
            const float m = std::fabs(sum) <= std::numeric_limits<float>::max()
                                ? 0.5f * sum
                                : 0.5f * left[i] + 0.5f * right[i];
            mono[i - start] = m;
            const float level = std::fabs(m * gain);
            if (level > meter) {
                meter = level;
            }
        }
        // Events before the slice's end act at their sample (earlier ones at once); the last slice also
        // takes those at or past the block's end, after the audio. A negative offset ends the scan.
        while (due >= 0 && (due < end || end == n)) {
            if (pos < due && pos < end) {
                const std::int32_t stop = due < end ? due : end;
                processStretch(pos, stop - pos, mono + (pos - start), outLeft + pos, outRight + pos);
                pos = stop;
            }
            handleMidiEvent();
            // A program change recalls its preset before the next sample.
            applyMarkedRows();
            due = nextMidiEventTime();
        }
        if (pos < end) {
            processStretch(pos, end - pos, mono + (pos - start), outLeft + pos, outRight + pos);
            pos = end;
        }
    }
    inputMeter = meter;
    keyboardBlockEnd();
    trackedNote.store(engine->leadNote(), std::memory_order_relaxed);
}

} // namespace tolvane
