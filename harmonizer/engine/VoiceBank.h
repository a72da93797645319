// The five voice slots, the shared input ring and the harmony tables behind one engine.
#pragma once

#include "HarmonyShift.h"
#include "RandomDelay.h"
#include "Voice.h"

#include <array>

namespace tolvane {

class VoiceBank {
public:
    static constexpr int kNumVoices = 5;
    static constexpr float kNoPitchPeriod = 128.0f;

    void init(float rate);
    void setRate(float rate);
    void reset();
    void setControl(const char* name, float a, float b);
    void setScale(int voice, const int values[12], int marker);
    void setPitch(float note, float period);

    void processSample(float x, float& left, float& right) {
        randomDelay.update(voices.data());
        buffer[writePos] = x;
        writePos = (writePos + 1) & kRingMask;
        const int w = writePos;
        const float p = inputPeriod;
        // Every path sees the same input lag point; only its own marks differ.
        const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(p));
        const float* ring = buffer.data();
        float l = 0.0f, r = 0.0f;
        for (int v = 1; v < kNumVoices; ++v) {
            Voice& voice = voices[v];
            if (voice.primary.active) {
                const float y = voice.primary.step(ring, w, lag, p, voice.formantRatio);
                l += y * voice.primary.gainLeft;
                r += y * voice.primary.gainRight;
            }
            if (voice.secondary.active) {
                const float y = voice.secondary.step(ring, w, lag, p, voice.formantRatio);
                l += y * voice.secondary.gainLeft;
                r += y * voice.secondary.gainRight;
            }
        }
        Voice& direct = voices[0];
        l += x * direct.primary.gainLeft;
        r += x * direct.primary.gainRight;
        if (direct.secondary.active) {
            const float y = direct.secondary.step(ring, w, lag, p, direct.formantRatio);
            l += y * direct.secondary.gainLeft;
            r += y * direct.secondary.gainRight;
        }
        left = l;
        right = r;
    }

    float sampleRate = 44100.0f;
    float tuneOffset = 0.0f;
    int baseKey = 0;
    std::array<Voice, kNumVoices> voices;
    RandomDelay randomDelay;
    bool pitchValid = false;
    float inputPeriod = kNoPitchPeriod;
    std::array<float, kRingSize> buffer{};
    int writePos = 0;
    std::array<ScaleTable, 4> scaleTables{};
};

} // namespace tolvane
