// The keyboard rows on the audio thread: the block's stretches cut for chord mode and MIDI out, the
// voices' levels, MIDI out of the pitches, key learning. Nothing here allocates.
#include "CorinKeyboard.h"

#include "CorinEngine.h"
#include "CorinPlugin.h"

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
        k.outFresh = true;
        // Only while MIDI out listens: the default path logs nothing.
        engine->setReports(out ? &k.reports : nullptr);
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
    k.chord.setSungNote(static_cast<double>(engine->leadNote()));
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
    const double note = static_cast<double>(engine->leadNote());
    k.learn.add(note > 0.0, note, k.frames / rate);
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
    if (k.outOn) {
        midiOutStart(pos);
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
        // No call reports more samples than the log holds.
        if (k.outOn && step > TrackerReports::kCapacity) {
            step = TrackerReports::kCapacity;
        }
        processEngine(step, input + done, left + done, right + done);
        if (k.outOn) {
            midiOutReplay(pos + done, step);
        }
        done += step;
    }
}

void CorinPlugin::midiOutStart(std::int32_t offset) {
    // The rows, solo and levels change only between stretches, and so may the engine's pitches (a reset):
    // what changed sends its events at the stretch's first sample. Nothing changed, nothing is looked at,
    // so that where the host cuts its blocks changes no event.
    CorinKeyboard& k = *keyboard;
    bool changed = k.outFresh;
    k.outFresh = false;
    const int solo = soloVoice;
    for (int slot = 1; slot <= kNumHarmonyVoices; ++slot) {
        const bool on = solo >= 0 ? solo == slot : plainOf(curProgram, voiceParam(slot, kVoiceOn)) >= 0.5;
        const bool may = on && k.voiceLevel[slot - 1].load(std::memory_order_relaxed) > 0.0f;
        changed = changed || may != k.outVoiceOn[slot - 1];
        k.outVoiceOn[slot - 1] = may;
    }
    const double lead = static_cast<double>(engine->leadNote());
    const bool voiced = lead > 0.0;
    // The voices' pitches move only with the lead's (the last report left them as the engine holds them).
    if (changed || voiced != k.outVoiced || lead != k.outPitch) {
        changed = true;
        k.outVoiced = voiced;
        k.outPitch = lead;
        for (int slot = 1; slot <= kNumHarmonyVoices; ++slot) {
            k.outShift[slot - 1] = static_cast<double>(engine->voiceShift(slot));
        }
    }
    if (changed) {
        midiOutAt(offset);
    }
}

void CorinPlugin::midiOutReplay(std::int32_t start, std::int32_t count) {
    // Each report at its sample; between them, whatever falls due with the pitches of the one before.
    CorinKeyboard& k = *keyboard;
    const TrackerReports& log = k.reports;
    for (int i = 0; i < log.count(); ++i) {
        const TrackerReport& r = log[i];
        const std::int32_t at = start + r.offset;
        midiOutDue(at);
        k.outVoiced = !r.unvoiced && r.note > 0.0f;
        k.outPitch = k.outVoiced ? static_cast<double>(r.note) : 0.0;
        for (int v = 0; v < CorinKeyboard::kVoices; ++v) {
            k.outShift[v] = static_cast<double>(r.shift[v]);
        }
        midiOutAt(at);
    }
    midiOutDue(start + count);
}

void CorinPlugin::midiOutDue(std::int32_t before) {
    CorinKeyboard& k = *keyboard;
    std::int64_t last = -1;
    for (;;) {
        const std::int64_t due = k.out.dueAt();
        if (due >= k.clock + before || due <= last) {
            return;
        }
        last = due;
        midiOutAt(static_cast<std::int32_t>(due - k.clock));
    }
}

void CorinPlugin::midiOutAt(std::int32_t offset) {
    CorinKeyboard& k = *keyboard;
    bool sounding[kNumHarmonyVoices];
    double pitch[kNumHarmonyVoices];
    for (int v = 0; v < kNumHarmonyVoices; ++v) {
        sounding[v] = k.outVoiced && k.outVoiceOn[v];
        pitch[v] = k.outPitch + k.outShift[v];
    }
    k.out.update(k.clock + offset, offset, k.outVoiced, k.outPitch, sounding, pitch);
}

} // namespace tolvane
