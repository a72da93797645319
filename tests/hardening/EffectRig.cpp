/*
 * Builds one effect in memory and drives it as a host would: opened, told its sample rate and a
 * block size of 512, then resumed, so that audio can follow as soon as the constructor returns.
 * The setting helpers turn plain values into normalized ones through corinParamTable. The same
 * effect serves each render call, so settings must be made before the audio they are meant to
 * shape.
 */
#include "EffectRig.h"

#include "EveryPathSettings.h"

#include <algorithm>
#include <cmath>

namespace tolvane::hardening {

namespace {

VstIntPtr TOLVANE_VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

EffectRig::EffectRig(float sampleRate) : effect_(std::make_unique<CorinEffect>(quietHost)) {
    effect_->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect_->dispatcher(effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect_->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
}

void EffectRig::setPlain(int index, double plain) {
    effect_->setParameter(index, static_cast<float>(corinParamTable[index].normalizedValue(plain)));
}

void EffectRig::allVoices() {
    setEveryPath([this](int index, double plain) { setPlain(index, plain); });
}

void EffectRig::octaveVoiceOnly() {
    // The reset comes first because it would undo the settings below. Row 0 is left as it is.
    for (int i = 1; i < userScaleParam(1, 0); ++i) { // every row before the user scales
        effect_->setParameter(i, static_cast<float>(corinParamTable[i].defaultValue()));
    }
    setPlain(kParamDirect, 0);
    setPlain(kParamDual, 0);
    for (int v = 1; v <= 4; ++v) {
        setPlain(voiceParam(v, kVoiceOn), v == 1 ? 1 : 0);
        setPlain(voiceParam(v, kVoiceDual), 0);
    }
    setPlain(voiceParam(1, kVoiceScale), 36); // High Octave
    setPlain(voiceParam(1, kVoiceQuantise), 0);
    setPlain(voiceParam(1, kVoiceRandom), 0);
    setPlain(voiceParam(1, kVoiceFormant), 0);
    setPlain(voiceParam(1, kVoicePan), 0);
}

void EffectRig::render(const float* inputLeft, const float* inputRight, int n, int block,
                       std::vector<float>& left, std::vector<float>& right) {
    if (inputRight == nullptr) {
        inputRight = inputLeft;
    }
    const auto size = static_cast<std::size_t>(block);
    // The four buffers grow together, so testing one is enough; a smaller block later reuses them.
    if (inL.size() < size) {
        inL.resize(size);
        inR.resize(size);
        outL.resize(size);
        outR.resize(size);
    }
    // block must be above 0, or pos would not advance. With n 1000 and block 512 the calls get 512
    // and then 488 frames.
    for (int pos = 0; pos < n; pos += block) {
        const int m = std::min(block, n - pos);
        std::copy(inputLeft + pos, inputLeft + pos + m, inL.begin());
        std::copy(inputRight + pos, inputRight + pos + m, inR.begin());
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        effect_->processReplacing(ins, outs, m);
        left.insert(left.end(), outL.begin(), outL.begin() + m);
        right.insert(right.end(), outR.begin(), outR.begin() + m);
    }
}

bool allFinite(const std::vector<float>& x, std::size_t from) {
    // Clamping from to the size turns a start past the end into an empty range, which counts as
    // finite.
    return std::all_of(x.begin() + static_cast<std::ptrdiff_t>(std::min(from, x.size())), x.end(),
                       [](float v) { return std::isfinite(v); });
}

} // namespace tolvane::hardening
