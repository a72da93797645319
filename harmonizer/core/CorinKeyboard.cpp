// The keyboard rows on the audio thread: the block's stretches cut for chord mode and MIDI out, the
// voices' levels, MIDI out of the pitches, key learning. Nothing here allocates.
#include "CorinKeyboard.h"

#include "CorinEngine.h"
#include "CorinPlugin.h"
#include "PitchTrack.h"

namespace tolvane {

void CorinPlugin::restoreVoiceLevels() {
    CorinKeyboard& k = *keyboard;
    for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
        k.sentNote[v] = -1;
        if (k.voiceLevel[v].load(std::memory_order_relaxed) != 1.0f) {
            k.voiceLevel[v].store(1.0f, std::memory_order_relaxed);
            applyVoiceMix(v + 1);
        }
    }
}

const MidiOutBuffer& CorinPlugin::midiOutEvents() const {
    return keyboard->out.events();
}

void CorinPlugin::keyboardBlockStart(std::int32_t frames) {
    CorinKeyboard& k = *keyboard;
    k.frames = frames;
    k.out.beginBlock();
    const bool out = k.midiOut.load(std::memory_order_relaxed);
    if (out) {
        const double outRate = getSampleRate();
        if (outRate != k.outRate) {
            k.out.setSampleRate(outRate);
            k.outRate = outRate;
        }
        const int lead = k.outChannel.load(std::memory_order_relaxed);
        if (lead != k.outLead) {
            k.out.setLeadChannel(lead, 0);
            k.outLead = lead;
        }
    }
    if (out != k.outOn) {
        if (!out) {
            k.out.stopAll(0);
        }
        k.outOn = out;
    }
    const bool on = k.chordMode.load(std::memory_order_relaxed);
    if (on != k.chordOn) {
        // Either way the chord starts afresh; leaving chord mode, the voices keep their last notes.
        k.chordOn = on;
        k.chord.reset();
        k.voices = 0;
        restoreVoiceLevels();
    }
    if (!on) {
        return;
    }
    const double rate = getSampleRate();
    if (rate != k.rate) {
        k.chord.setSampleRate(rate);
        k.rate = rate;
    }
    k.chord.setSpare(k.spareSilent.load(std::memory_order_relaxed) ? ChordVoicing::Spare::silent
                                                                   : ChordVoicing::Spare::doubled);
    k.chord.setRelease(k.releaseFade.load(std::memory_order_relaxed) ? ChordVoicing::Release::fade
                                                                     : ChordVoicing::Release::hold);
    const PitchTrack* tracker = engine->tracker();
    const bool voiced = tracker != nullptr && !tracker->unvoiced && tracker->note > 0.0f;
    k.chord.setSungNote(voiced ? static_cast<double>(tracker->note) : 0.0);
    unsigned voices = 0;
    for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
        voices |= midiVoiceMode[v].load(std::memory_order_relaxed) ? 1u << v : 0u;
    }
    if (voices != k.voices) {
        // A voice that joins takes the chord sounding; one that leaves gets its level back.
        for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
            if ((voices >> v & 1u) == 0) {
                k.sentNote[v] = -1;
            }
        }
        k.voices = voices;
        k.chord.setVoices(voices);
        chordStep(k.clock, k.chord.revoice(k.clock));
    }
}

void CorinPlugin::keyboardBlockEnd() {
    CorinKeyboard& k = *keyboard;
    keyLearnStep();
    k.clock += k.frames;
}

int CorinPlugin::getHeardKey() const {
    return keyboard->heardKey.load(std::memory_order_relaxed);
}

void CorinPlugin::keyLearnStep() {
    CorinKeyboard& k = *keyboard;
    const bool on = k.keyLearn.load(std::memory_order_relaxed);
    if (on != k.learning) {
        // Each time it is switched on, listening starts afresh.
        k.learning = on;
        if (on) {
            k.learn.start();
            k.untilPoll = 0;
        }
    }
    if (!on) {
        return;
    }
    const double rate = getSampleRate();
    const PitchTrack* tracker = engine->tracker();
    const bool voiced = tracker != nullptr && !tracker->unvoiced && tracker->note > 0.0f;
    k.learn.add(voiced, voiced ? static_cast<double>(tracker->note) : 0.0, k.frames / rate);
    k.untilPoll -= k.frames;
    if (k.untilPoll > 0) {
        return;
    }
    k.untilPoll = static_cast<std::int64_t>(0.1 * rate);
    if (!k.learn.poll()) {
        return;
    }
    const keys::Key heard = k.learn.heard().key;
    int scales[kNumHarmonyVoices];
    int count = 0;
    for (int slot = 1; slot <= kNumHarmonyVoices; ++slot) {
        if (plainOf(curProgram, voiceParam(slot, kVoiceOn)) >= 0.5) {
            scales[count++] = static_cast<int>(plainOf(curProgram, voiceParam(slot, kVoiceScale)));
        }
    }
    const int key = keySettingFor(heard, scales, count);
    k.heardKey.store(heard.tonic + (heard.minor ? 12 : 0), std::memory_order_relaxed);
    k.learning = false;
    setParameterAutomated(kParamKey, static_cast<float>(corinParamTable[kParamKey].normalizedValue(key)));
    setParameterAutomated(kParamKeyLearn, 0.0f);
}

void CorinPlugin::processStretch(std::int32_t pos, std::int32_t count, const float* input, float* left,
                                 float* right) {
    CorinKeyboard& k = *keyboard;
    if (!k.chordOn && !k.outOn) {
        processEngine(count, input, left, right);
        return;
    }
    std::int32_t done = 0;
    while (done < count) {
        const std::int64_t now = k.clock + pos + done;
        std::int32_t step = count - done;
        if (k.chordOn) {
            chordStep(now, false);
            const std::int64_t due = k.chord.pendingAt();
            if (due > now && due - now < step) {
                step = static_cast<std::int32_t>(due - now);
            }
            if (k.chord.fading(now) && step > CorinKeyboard::kFadeStep) {
                step = CorinKeyboard::kFadeStep;
            }
        }
        if (k.outOn && step > CorinKeyboard::kOutStep) {
            step = CorinKeyboard::kOutStep;
        }
        processEngine(step, input + done, left + done, right + done);
        done += step;
        if (k.outOn) {
            midiOutStep(pos + done - 1);
        }
    }
}

void CorinPlugin::midiOutStep(std::int32_t offset) {
    CorinKeyboard& k = *keyboard;
    const PitchTrack* tracker = engine->tracker();
    const bool voiced = tracker != nullptr && !tracker->unvoiced && tracker->note > 0.0f;
    const double lead = voiced ? static_cast<double>(tracker->note) : 0.0;
    bool sounding[kNumHarmonyVoices];
    double pitch[kNumHarmonyVoices];
    const int solo = soloVoice;
    for (int slot = 1; slot <= kNumHarmonyVoices; ++slot) {
        const bool on = solo >= 0 ? solo == slot : plainOf(curProgram, voiceParam(slot, kVoiceOn)) >= 0.5;
        sounding[slot - 1] = voiced && on && k.voiceLevel[slot - 1].load(std::memory_order_relaxed) > 0.0f;
        pitch[slot - 1] = lead + static_cast<double>(engine->voiceShift(slot));
    }
    k.out.update(k.clock + offset, offset, voiced, lead, sounding, pitch);
}

} // namespace tolvane
