#include "CorinEngine.h"

#include "PitchTrack.h"
#include "VoiceBank.h"

#include <cmath>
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

void CorinEngine::init(float sampleRate) {
    if (usableRate(sampleRate)) sampleRate_ = sampleRate;
    if (!tracker_) tracker_.reset(new PitchTrack());
    if (!bank_) {
        bank_.reset(new VoiceBank());
        bank_->setInstructionSet(isa_);
    }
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
    processClassic(count, input, inputStride, left, right, outputStride, accumulate);
}

void CorinEngine::processClassic(int count, const float* input, int inputStride, float* left, float* right,
                                 int outputStride, bool accumulate) {
    DenormalGuard guard;
    VoiceBank& bank = *bank_;
    // The lanes of the last block carry on: nothing is gathered again unless a control changed.
    bank.resumeBlock();
    // The per-sample loop: tracker, input guard, bank and output, in one instruction set's copy.
    bank.kernel().block(*tracker_, bank,
                        {count, input, inputStride, left, right, outputStride, accumulate, trackerGain_});
    if (publishEveryCall_) bank.publishBlock();
}

bool CorinEngine::setInstructionSet(InstructionSet isa) {
    if (!instructionSetSupported(isa)) return false;
    isa_ = isa;
    if (bank_) bank_->setInstructionSet(isa);
    return true;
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
