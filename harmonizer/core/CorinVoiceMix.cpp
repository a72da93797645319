// CorinPlugin's voice mix and voice controls: gains and pans of each voice and its double, solo, scales
// and MIDI mode.
#include "CorinPlugin.h"

#include "CorinKeyboard.h"
#include "HarmonyData.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace tolvane {

namespace {

// The named scales' offsets, parsed once.
const std::array<std::array<int, 12>, kNumScales>& namedScales() {
    static const auto parsed = [] {
        std::array<std::array<int, 12>, kNumScales> scales{};
        for (int s = kScaleUser + 1; s < kNumScales; ++s) {
            parseScaleString(scaleStrings[s], scales[static_cast<std::size_t>(s)].data(), false);
        }
        return scales;
    }();
    return parsed;
}

} // namespace

double CorinPlugin::panLaw(double x) {
    return x / std::sqrt(x * x + (1.0 - x) * (1.0 - x));
}

void CorinPlugin::setSolo(int slot) {
    if (slot >= -1 && slot <= 4 && slot != soloVoice) {
        soloVoice = slot;
        for (int s = 0; s <= 4; ++s) {
            applyVoiceMix(s);
        }
    }
}

void CorinPlugin::applyVoiceControl(VoiceControl control, int slot, double plain) {
    applyVoiceControl(control, slot, plain, curProgram);
}

void CorinPlugin::applyVoiceControl(VoiceControl control, int slot, double plain, int program) {
    const float voice = static_cast<float>(slot);
    switch (control) {
    case VoiceControl::random:
        sendControl(EngineControl::random, voice, static_cast<float>(plain));
        return;
    case VoiceControl::formant:
        sendControl(EngineControl::formant, voice, static_cast<float>(plain));
        return;
    case VoiceControl::quantise:
        sendControl(EngineControl::quantize, voice, static_cast<float>(plain));
        return;
    case VoiceControl::scale:
        break;
    }
    if (slot < 1 || slot > kNumHarmonyVoices) {
        return;
    }
    int offsets[12];
    if (plain == kScaleUser) {
        leaveMidiMode(slot);
        for (int k = 0; k < 12; ++k) {
            offsets[k] = static_cast<int>(plainOf(program, userScaleParam(slot, k)));
        }
        sendControl(EngineControl::midi, voice, -1.0f);
        setEngineScale(slot, offsets);
    } else if (plain == kScaleMidi) {
        // MIDI mode without a note yet; the scale table stays as it was.
        midiVoiceMode[slot - 1] = true;
        sendControl(EngineControl::midi, voice, 0.0f);
    } else {
        const int scale = static_cast<int>(plain);
        leaveMidiMode(slot);
        sendControl(EngineControl::midi, voice, -1.0f);
        if (scale > kScaleUser && scale < kNumScales) {
            setEngineScale(slot, namedScales()[static_cast<std::size_t>(scale)].data());
        }
    }
}

void CorinPlugin::leaveMidiMode(int slot) {
    // An exchange, so that the note is cleared only after the mode is seen to be off (the audio thread's
    // note-on looks again, see handleMidiEvent). A mode already off was cleared by an exchange whose
    // writer clears the note after it, as the caller does too: the locked write is saved, as it is on
    // every user-scale step of a voice on a named scale.
    std::atomic<bool>& mode = midiVoiceMode[slot - 1];
    if (mode.load(std::memory_order_relaxed)) {
        mode.exchange(false);
    }
}

void CorinPlugin::applyVoiceMix(int slot) {
    applyVoiceMix(slot, curProgram);
}

void CorinPlugin::applyVoiceMix(int slot, int program) {
    if (slot < 0 || slot > kNumHarmonyVoices) {
        return;
    }
    bool on = false;
    bool dual = false;
    double level = 0.0;
    double pan = 0.0;
    double dualLevel = 0.0;
    double dualPan = 0.0;
    double spread = 0.0;
    if (slot == 0) {
        on = plainOf(program, kParamDirect) >= 0.5;
        level = plainOf(program, kParamDirectLevel);
        pan = plainOf(program, kParamDirectPan) * 0.01;
        dual = plainOf(program, kParamDual) >= 0.5;
        dualLevel = plainOf(program, kParamDualLevel);
        dualPan = plainOf(program, kParamDualPan) * 0.01;
    } else {
        on = plainOf(program, voiceParam(slot, kVoiceOn)) >= 0.5;
        level = plainOf(program, voiceParam(slot, kVoiceLevel));
        pan = plainOf(program, voiceParam(slot, kVoicePan)) * 0.01;
        // The double needs its voice.
        dual = on && plainOf(program, voiceParam(slot, kVoiceDual)) >= 0.5;
        dualLevel = 0.7 * level;
        dualPan = pan;
        spread = slot % 2 == 1 ? 1.0 : -1.0;
    }
    const int solo = soloVoice;
    if (solo >= 0 && solo != slot) {
        on = false;
        dual = false;
    } else if (solo == slot && !on && !dual) {
        on = true;
    }
    if (!dual) {
        spread = 0.0;
    }
    // A doubled voice and its double move apart, most at the centre and not at all at the extremes.
    const double a = spread * 0.35 * (0.5 - std::fabs(pan));
    const double b = -spread * 0.35 * (0.5 - std::fabs(dualPan));
    double priLeft = on ? panLaw(0.5 - pan - a) * level : 0.0;
    double priRight = on ? panLaw(0.5 + pan + a) * level : 0.0;
    double secLeft = dual ? panLaw(0.5 - dualPan - b) * dualLevel : 0.0;
    double secRight = dual ? panLaw(0.5 + dualPan + b) * dualLevel : 0.0;
    // Chord mode silences a spare voice and fades the voices out after the last note.
    const float chordLevel = slot > 0 ? keyboard->voiceLevel[slot - 1].load(std::memory_order_relaxed) : 1.0f;
    if (chordLevel != 1.0f) {
        priLeft *= chordLevel;
        priRight *= chordLevel;
        secLeft *= chordLevel;
        secRight *= chordLevel;
    }
    const float voice = static_cast<float>(slot);
    sendControl(EngineControl::priGainLeft, voice, static_cast<float>(priLeft));
    sendControl(EngineControl::priGainRight, voice, static_cast<float>(priRight));
    sendControl(EngineControl::secGainLeft, voice, static_cast<float>(secLeft));
    sendControl(EngineControl::secGainRight, voice, static_cast<float>(secRight));
}

} // namespace tolvane
