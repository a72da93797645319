#include "CorinEngine.h"

#include "PitchTrack.h"
#include "VoiceBank.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2_MATH__) || defined(_M_X64)
#include <xmmintrin.h>
#define TOLVANE_HAVE_MXCSR 1
#endif

namespace tolvane {

namespace {

inline bool usableRate(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

// Flush-to-zero and denormals-are-zero for the duration of a block: tiny inputs and decaying
// tails must not slow the shifters down. The host's floating-point mode is restored afterwards.
class DenormalGuard {
public:
#if TOLVANE_HAVE_MXCSR
    DenormalGuard() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | 0x8040u);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved_);
    }

private:
    unsigned int saved_;
#else
    DenormalGuard() {}
#endif
};

} // namespace

CorinEngine::CorinEngine() = default;

const VoiceBank* CorinEngine::bank() const {
    // The next block gathers the shifters afresh, so that a reader may also change them.
    if (bank_) bank_->endBlock();
    return bank_.get();
}
CorinEngine::~CorinEngine() = default;

float CorinEngine::voiceShift(int voice) const {
    if (!bank_ || voice < 1 || voice >= VoiceBank::kNumVoices || !bank_->pitchValid) return 0.0f;
    const float out = bank_->voices[static_cast<std::size_t>(voice)].primary.outputPeriod;
    const float in = bank_->inputPeriod;
    if (!(out > 0.0f) || !(in > 0.0f)) return 0.0f;
    return static_cast<float>(-12.0 * std::log2(static_cast<double>(out) / static_cast<double>(in)));
}

void CorinEngine::init(float sampleRate) {
    if (usableRate(sampleRate)) sampleRate_ = sampleRate;
    if (!tracker_) tracker_.reset(new PitchTrack());
    if (!bank_) bank_.reset(new VoiceBank());
    tracker_->init(sampleRate_);
    bank_->init(sampleRate_);
    trackerGain_ = 1.0f;
    reset();
}

void CorinEngine::setRate(float sampleRate) {
    if (!usableRate(sampleRate)) return;
    sampleRate_ = sampleRate;
    if (!tracker_ || !bank_) return;
    tracker_->setRate(sampleRate);
    bank_->setRate(sampleRate);
}

void CorinEngine::reset() {
    if (!tracker_ || !bank_) return;
    tracker_->reset();
    bank_->reset();
}

void CorinEngine::process(int count, const float* input, int inputStride, float* left, float* right,
                          int outputStride, bool accumulate) {
    if (!input || !left || !right || count <= 0 || !tracker_ || !bank_) return;
    DenormalGuard guard;
    PitchTrack& tracker = *tracker_;
    VoiceBank& bank = *bank_;
    const float gain = trackerGain_;
    // The lanes of the last block carry on: nothing is gathered again unless a control changed.
    bank.resumeBlock();
    for (int i = 0; i < count; ++i) {
        float x = input[static_cast<std::ptrdiff_t>(i) * inputStride];
        if (tracker.process(x * gain)) {
            if (tracker.unvoiced)
                bank.setPitch(0.0f, 0.0f);
            else
                bank.setPitch(tracker.note, tracker.period);
        }
        // Denormal input would keep the ring slow for 4096 samples on machines without flush-to-zero.
        // Input beyond 2^123 is held there: ten paths of at most unity gain then cannot overflow the mix.
        const float magnitude = std::fabs(x);
        if (magnitude < 1.1754944e-38f)
            x = 0.0f;
        else if (magnitude > 1.0633824e37f)
            x = std::copysign(1.0633824e37f, x);
        float l, r;
        bank.processBlockSample(x, l, r);
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) * outputStride;
        if (accumulate) {
            left[j] += l;
            right[j] += r;
        } else {
            left[j] = l;
            right[j] = r;
        }
    }
    if (publishEveryCall_) bank.publishBlock();
}

void CorinEngine::setControl(const char* name, float a, float b) {
    setControl(engineControlOf(name), a, b);
}

void CorinEngine::setControl(EngineControl control, float a, float b) {
    if (control == EngineControl::pitchtrackGain) {
        trackerGain_ = a;
        return;
    }
    if (bank_) bank_->setControl(control, a, b);
}

void CorinEngine::setScale(int voice, const int values[12], int marker) {
    if (bank_) bank_->setScale(voice, values, marker);
}

} // namespace tolvane
