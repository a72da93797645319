// The effect built in-process with a host callback that answers like a host, plus settings and rendering
// helpers for the bad-audio and soak tests.
#pragma once

#include "CorinEffect.h"
#include "CorinParams.h"

#include <memory>
#include <vector>

namespace tolvane::hardening {

class EffectRig {
public:
    explicit EffectRig(float sampleRate = 44100.0f);

    CorinEffect& effect() { return *effect_; }

    // Sets parameter index to a plain value (the list index for lists; not for level rows).
    void setPlain(int index, double plain);
    // Every voice sounding: direct, dual and four harmony voices with their doubles, random and formant.
    void allVoices();
    // Only h1, one octave up with quantise 0: its output pitch is exactly twice the singer's.
    void octaveVoiceOnly();

    // Processes the inputs with processReplacing in blocks (inputRight null: the left input on both);
    // the outputs are appended to left and right.
    void render(const float* inputLeft, const float* inputRight, int n, int block, std::vector<float>& left,
                std::vector<float>& right);

private:
    std::unique_ptr<CorinEffect> effect_;
    std::vector<float> inL, inR, outL, outR;
};

bool allFinite(const std::vector<float>& x, std::size_t from = 0);

} // namespace tolvane::hardening
