#include "CorinEngine.h"

#include "PitchTrack.h"
#include "RefinedEngine.h"
#include "TrackerReports.h"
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

// The refined engine's buffers and lags follow the rate, so it plays only at the rates hosts use; at any
// other rate the classic engine plays whatever the mode, and the refined one is kept at a rate it can hold.
constexpr float kRefinedMinRate = 8000.0f;
constexpr float kRefinedMaxRate = 768000.0f;
inline bool refinedRate(float rate) {
    return rate >= kRefinedMinRate && rate <= kRefinedMaxRate;
}
inline float refinedRateFor(float rate) {
    return refinedRate(rate) ? rate : 44100.0f;
}

// Flush-to-zero and denormals-are-zero for the duration of a block: tiny inputs and decaying
// tails must not slow the shifters down. The host's floating-point mode, status flags included, is as it
// was afterwards. It is set only where the host does not flush already (many hosts' audio threads do);
// the host's word is written back without reading the register again, which would wait for the block's
// arithmetic and costs more than the write.
class DenormalGuard {
public:
#if TOLVANE_HAVE_MXCSR
    static constexpr unsigned int kFlush = 0x8040u; // flush-to-zero, denormals-are-zero

    DenormalGuard() : saved_(_mm_getcsr()) {
        if ((saved_ & kFlush) != kFlush) {
            _mm_setcsr(saved_ | kFlush);
        }
    }
    ~DenormalGuard() {
        _mm_setcsr(saved_);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned int saved_;
#else
    DenormalGuard() {}
#endif
};

} // namespace

namespace {

// The crossfade between the engines, and its scratch. An engine that was off runs unheard until its
// ring and tracker hold the present (warm), then the mix moves over a few milliseconds.
struct ModeSwitch {
    static constexpr int kChunk = 256;
    float mix = 0.0f;  // 0 classic, 1 refined
    float step = 0.0f; // per sample
    int classicWarm = 0, refinedWarm = 0;
    int classicWarmup = 4096, refinedWarmup = 4096;
    bool classicRunning = true, refinedRunning = false;
    float classicLeft[kChunk], classicRight[kChunk], refinedLeft[kChunk], refinedRight[kChunk];

    void setRate(float rate, const refined::RefinedEngine& engine) {
        step = 1.0f / (0.004f * rate);
        // The classic ring reaches 4096 samples back; the refined tracker three of its longest lags.
        refinedWarmup = 3 * engine.tracker().maxLag() + 2 * engine.tracker().hop();
    }
};

} // namespace

struct CorinEngine::RefinedState {
    refined::RefinedEngine engine;
    ModeSwitch modes;
    void setRate(float rate) {
        engine.setRate(rate);
        modes.setRate(rate, engine);
    }
};

CorinEngine::CorinEngine() = default;

const VoiceBank* CorinEngine::bank() const {
    // The next block gathers the shifters afresh, so that a reader may also change them.
    if (bank_) bank_->endBlock();
    return bank_.get();
}
CorinEngine::~CorinEngine() = default;

const refined::RefinedEngine* CorinEngine::refinedEngine() const {
    const RefinedState* state = refined_.load(std::memory_order_acquire);
    return state ? &state->engine : nullptr;
}

void CorinEngine::prepare() {
    if (wantRefined_.load(std::memory_order_relaxed) == 0 ||
        refined_.load(std::memory_order_acquire) != nullptr)
        return;
    // Two host threads (a worker and the main thread) never make it twice: the one that comes second
    // leaves it to the first and finds it made on a later call.
    if (preparing_.test_and_set(std::memory_order_acquire)) return;
    if (refinedOwned_) {
        preparing_.clear(std::memory_order_release);
        return;
    }
    // Made whole before the audio thread can see it: it starts as the switch's first use would find it,
    // with the classic engine playing and the refined one cold.
    std::unique_ptr<RefinedState> state(new RefinedState());
    const float rate = refinedRateFor(sampleRate_);
    state->engine.init(rate);
    state->modes.setRate(rate, state->engine);
    refinedOwned_ = std::move(state);
    refined_.store(refinedOwned_.get(), std::memory_order_release);
    preparing_.clear(std::memory_order_release);
}

bool CorinEngine::preparationPending() const {
    return wantRefined_.load(std::memory_order_relaxed) != 0 &&
           refined_.load(std::memory_order_relaxed) == nullptr;
}

float CorinEngine::refinedLeadNote() const {
    if (const RefinedState* state = refined_.load(std::memory_order_acquire)) {
        const refined::RefinedTracker& t = state->engine.tracker();
        return t.voiced() && t.note() > 0.0f ? t.note() : 0.0f;
    }
    return 0.0f;
}

float CorinEngine::voiceShift(int voice) const {
    if (refinedLeads_) {
        if (const RefinedState* state = refined_.load(std::memory_order_acquire))
            return state->engine.voiceShift(voice);
    }
    return bank_ ? bankVoiceShift(*bank_, voice) : 0.0f;
}

void CorinEngine::init(float sampleRate) {
    if (usableRate(sampleRate)) sampleRate_ = sampleRate;
    if (!tracker_) tracker_.reset(new PitchTrack());
    if (!bank_) {
        bank_.reset(new VoiceBank());
        bank_->setInstructionSet(isa_);
    }
    tracker_->init(sampleRate_);
    bank_->init(sampleRate_);
    if (RefinedState* state = refined_.load(std::memory_order_acquire)) {
        state->engine.init(refinedRateFor(sampleRate_));
        state->modes.setRate(refinedRateFor(sampleRate_), state->engine);
    }
    trackerGain_ = 1.0f;
    reset();
}

void CorinEngine::setRate(float sampleRate) {
    if (!usableRate(sampleRate)) return;
    sampleRate_ = sampleRate;
    if (!tracker_ || !bank_) return;
    tracker_->setRate(sampleRate);
    bank_->setRate(sampleRate);
    if (RefinedState* state = refined_.load(std::memory_order_acquire))
        state->setRate(refinedRateFor(sampleRate));
}

void CorinEngine::reset() {
    if (!tracker_ || !bank_) return;
    tracker_->reset();
    bank_->reset();
    if (RefinedState* state = refined_.load(std::memory_order_acquire)) {
        state->engine.reset();
        // A reset lands straight on the mode asked for.
        ModeSwitch& m = state->modes;
        const bool refinedOn = wantRefined_.load(std::memory_order_relaxed) != 0;
        m.mix = refinedOn ? 1.0f : 0.0f;
        m.classicRunning = !refinedOn;
        m.refinedRunning = refinedOn;
        m.classicWarm = m.refinedWarm = 0;
        pureClassic_ = !refinedOn;
        refinedLeads_ = refinedOn;
    }
}

void CorinEngine::process(int count, const float* input, int inputStride, float* left, float* right,
                          int outputStride) {
    if (reports_) reports_->clear();
    if (!input || !left || !right || count <= 0 || !tracker_ || !bank_) return;
    // One guard for either path, so that the mode is set and restored once a call.
    DenormalGuard guard;
    if ((!pureClassic_ || wantRefined_.load(std::memory_order_relaxed) != 0) && refinedRate(sampleRate_)) {
        // Until a host thread made the refined state, the classic engine plays.
        if (RefinedState* state = refined_.load(std::memory_order_acquire)) {
            processModes(*state, count, input, inputStride, left, right, outputStride);
            return;
        }
    }
    refinedLeads_ = false;
    processClassic(count, input, inputStride, left, right, outputStride, reports_);
}

void CorinEngine::processModes(RefinedState& state, int count, const float* input, int inputStride,
                               float* left, float* right, int outputStride) {
    ModeSwitch& m = state.modes;
    refined::RefinedEngine& fine = state.engine;
    fine.setUnvoiced(unvoicedPass_.load(std::memory_order_relaxed) ? refined::Unvoiced::pass
                                                                   : refined::Unvoiced::fade);
    for (int done = 0; done < count;) {
        const int n = count - done < ModeSwitch::kChunk ? count - done : ModeSwitch::kChunk;
        const bool toRefined = wantRefined_.load(std::memory_order_relaxed) != 0;
        const bool needClassic = !toRefined || m.mix < 1.0f;
        const bool needRefined = toRefined || m.mix > 0.0f;
        if (needRefined && !m.refinedRunning) {
            fine.reset();
            m.refinedWarm = m.refinedWarmup;
        }
        if (needClassic && !m.classicRunning) m.classicWarm = m.classicWarmup;
        m.refinedRunning = needRefined;
        m.classicRunning = needClassic;
        const float* in = input + static_cast<std::ptrdiff_t>(done) * inputStride;
        // The engine heard more at the chunk's start leads; the other's reports are not listed.
        refinedLeads_ = m.mix >= 0.5f;
        if (reports_) reports_->setBase(done);
        if (needClassic)
            processClassic(n, in, inputStride, m.classicLeft, m.classicRight, 1,
                           refinedLeads_ ? nullptr : reports_);
        fine.setReports(refinedLeads_ ? reports_ : nullptr);
        if (needRefined)
            fine.process(*bank_, trackerGain_, n, in, inputStride, m.refinedLeft, m.refinedRight, 1);
        float mix = m.mix;
        for (int i = 0; i < n; ++i) {
            if (toRefined && m.refinedWarm == 0 && mix < 1.0f)
                mix = mix + m.step < 1.0f ? mix + m.step : 1.0f;
            if (!toRefined && m.classicWarm == 0 && mix > 0.0f)
                mix = mix - m.step > 0.0f ? mix - m.step : 0.0f;
            if (m.refinedWarm > 0) --m.refinedWarm;
            if (m.classicWarm > 0) --m.classicWarm;
            float l, r;
            if (mix <= 0.0f) {
                l = m.classicLeft[i];
                r = m.classicRight[i];
            } else if (mix >= 1.0f) {
                l = m.refinedLeft[i];
                r = m.refinedRight[i];
            } else {
                l = m.classicLeft[i] + mix * (m.refinedLeft[i] - m.classicLeft[i]);
                r = m.classicRight[i] + mix * (m.refinedRight[i] - m.classicRight[i]);
            }
            const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(done + i) * outputStride;
            left[j] = l;
            right[j] = r;
        }
        m.mix = mix;
        done += n;
    }
    pureClassic_ = m.mix <= 0.0f && wantRefined_.load(std::memory_order_relaxed) == 0;
    // From here on the refined engine is not run: the next switch starts it afresh.
    if (pureClassic_) {
        m.refinedRunning = false;
        refinedLeads_ = false;
    }
}

void CorinEngine::processClassic(int count, const float* input, int inputStride, float* left, float* right,
                                 int outputStride, TrackerReports* reports) {
    VoiceBank& bank = *bank_;
    // The lanes of the last block carry on: nothing is gathered again unless a control changed.
    bank.resumeBlock();
    // The per-sample loop: tracker, input guard, bank and output, in one instruction set's copy.
    bank.kernel().block(*tracker_, bank,
                        {count, input, inputStride, left, right, outputStride, trackerGain_, reports});
    if (publishEveryCall_) bank.publishBlock();
}

bool CorinEngine::setInstructionSet(InstructionSet isa) {
    if (!instructionSetSupported(isa)) return false;
    isa_ = isa;
    if (bank_) bank_->setInstructionSet(isa);
    return true;
}

void CorinEngine::setControl(EngineControl control, float a, float b) {
    if (control == EngineControl::pitchtrackGain) {
        trackerGain_ = a;
        return;
    }
    if (control == EngineControl::engine) {
        if (!std::isnan(a)) wantRefined_.store(a >= 0.5f ? 1 : 0, std::memory_order_relaxed);
        return;
    }
    if (control == EngineControl::unvoiced) {
        if (!std::isnan(a)) unvoicedPass_.store(a >= 0.5f ? 1 : 0, std::memory_order_relaxed);
        return;
    }
    if (bank_) bank_->setControl(control, a, b);
}

void CorinEngine::setScale(int voice, const int values[12], int marker) {
    if (bank_) bank_->setScale(voice, values, marker);
}

} // namespace tolvane
