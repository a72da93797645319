// The five voice slots, the shared input ring and the harmony tables behind one engine.
#pragma once

#include "EngineControl.h"
#include "HarmonyShift.h"
#include "InstructionSet.h"
#include "RandomDelay.h"
#include "Voice.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tolvane {

class VoiceBank {
public:
    static constexpr int kNumVoices = 5;
    static constexpr float kNoPitchPeriod = 128.0f;

    void init(float rate);
    void setRate(float rate);
    void reset();
    void setControl(EngineControl control, float a, float b);
    void setScale(int voice, const int values[12], int marker);
    void setPitch(float note, float period);

    // One sample through the per-sample rules, for callers that touch the shifters between samples.
    void processSample(float x, float& left, float& right) {
#if TOLVANE_SSE2_GRAINS
        if (beginBlock()) {
            kernel_->sample(*this, x, left, right);
            endBlock();
            return;
        }
#endif
        processSampleScalar(x, left, right);
    }

    // Block form of processSample, bit for bit the same: beginBlock() gathers the grains of the active
    // shifted paths into lanes, processBlockSample() runs one sample on them, endBlock() writes them back.
    // Between begin and end only pitch reports (setPitch) and controls (setControl) may touch the bank;
    // gains, active flags, formant ratios and grain states are otherwise taken as they were at beginBlock().
    // resumeBlock() keeps the lanes of the last block instead where nothing changed since, and
    // publishBlock() writes them back without giving them up, so that the shifters can be read between
    // blocks at the cost of a store per field. reset() drops the lanes.
    bool beginBlock();
    bool resumeBlock();
    void publishBlock();
    void endBlock();
    void processBlockSample(float x, float& left, float& right) {
#if TOLVANE_SSE2_GRAINS
        kernel_->sample(*this, x, left, right);
#else
        processSampleScalar(x, left, right);
#endif
    }

    // The lanes run on one instruction set's kernels, every one bit for bit the rules'. A bank starts on
    // defaultInstructionSet(); one the processor lacks is refused (false).
    bool setInstructionSet(InstructionSet isa);
    InstructionSet instructionSet() const {
        return kernel_->isa;
    }
    const LaneKernel& kernel() const {
        return *kernel_;
    }

    // Out of line, so that the kernels of other instruction sets call the one baseline copy.
    void processSampleRules(float x, float& left, float& right);

    TOLVANE_ALWAYS_INLINE void processSampleScalar(float x, float& left, float& right) {
        randomDelay.update(voices.data());
        writeRing(x);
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
    // The input ring; the entry past its end mirrors entry 0, so a read at 4095 takes both neighbours
    // in one load.
    std::array<float, kRingSize + 1> buffer{};
    int writePos = 0;
    std::array<ScaleTable, 4> scaleTables{};

    // Raised by a control change that the lanes take at beginBlock, lowered by beginBlock before it reads
    // the fields, so that a change made meanwhile is seen at the next sample. The host's thread only
    // stores (no read-modify-write per control); copies take the state along.
    struct ControlFlag {
        std::atomic<bool> raised{false};
        ControlFlag() = default;
        ControlFlag(const ControlFlag& other) : raised(other.raised.load(std::memory_order_relaxed)) {}
        ControlFlag& operator=(const ControlFlag& other) {
            raised.store(other.raised.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        void raise() { raised.store(true, std::memory_order_release); }
        bool isRaised() const { return raised.load(std::memory_order_acquire); }
        void lower() {
            if (isRaised()) raised.exchange(false, std::memory_order_acq_rel);
        }
    };
    ControlFlag controlsChanged_;

    static constexpr int kPaths = 9;  // shifted paths in mixing order: h1, h1 double, ..., h4 double, dual
    static constexpr int kLanes = 16; // paths padded to whole vectors of the kernel's width

    PitchShifter& path(int k) {
        return k < 8 ? (k & 1 ? voices[1 + k / 2].secondary : voices[1 + k / 2].primary)
                     : voices[0].secondary;
    }
    float pathFormant(int k) const {
        return k < 8 ? voices[1 + k / 2].formantRatio : voices[0].formantRatio;
    }

    TOLVANE_ALWAYS_INLINE void writeRing(float x) {
        buffer[writePos] = x;
        buffer[kRingSize] = buffer[0];
        writePos = (writePos + 1) & kRingMask;
    }

#if TOLVANE_SSE2_GRAINS
    // Structure-of-arrays copy of the grains of the active shifted paths, in mixing order, for the
    // kernels (LaneKernels.h). Lane k holds the path shifter[k]; the unused lanes hold finished grains
    // (gain 0) at position 0.
    struct Lanes {
        alignas(64) float envelopeA[kLanes];
        alignas(64) float envelopeB[kLanes];
        alignas(64) float stepA[kLanes];
        alignas(64) float stepB[kLanes];
        alignas(64) float gainLeft[kLanes];
        alignas(64) float gainRight[kLanes];
        // Read positions and formant rates on the 2^-24 grid of grainLanes.
        alignas(64) std::int32_t wholeA[kLanes];
        alignas(64) std::int32_t fracA[kLanes];
        alignas(64) std::int32_t wholeB[kLanes];
        alignas(64) std::int32_t fracB[kLanes];
        alignas(64) std::int32_t rateWhole[kLanes];
        alignas(64) std::int32_t rateFrac[kLanes];
        float formant[kLanes];
        alignas(64) float mix[2 * kLanes]; // per lane its left and right contribution of the sample
        std::int32_t analysisWait[kLanes];
        std::int32_t synthesisWait[kLanes];
        // The analysis countdowns hold the period and the delays: false after a pitch report or a delay
        // update. The synthesis countdowns hold neither and live on, unless a shifter's own were stale.
        bool waitsValid = false;
        bool synthesisValid = false;
        // The countdowns hold as of elapsed samples ago; nextEvent is the smallest of them.
        int elapsed = 0;
        int nextEvent = 0;
        int nearestWait() const {
            int m = analysisWait[0] < synthesisWait[0] ? analysisWait[0] : synthesisWait[0];
            for (int k = 1; k < count; ++k) {
                if (analysisWait[k] < m) m = analysisWait[k];
                if (synthesisWait[k] < m) m = synthesisWait[k];
            }
            return m;
        }
        PitchShifter* shifter[kLanes]; // set by beginBlock, used until endBlock
        int count = 0;                 // active shifted paths
        int harmonyCount = 0; // of them, harmony paths (the dual voice is mixed after the direct path)
        // The last one or two active paths, when they would fill a vector mostly with padding, run on
        // their own shifter's step(); they follow the lanes in mixing order.
        PitchShifter* tail[2];
        float tailFormant[2];
        bool tailIsDual[2];
        int tailCount = 0;
        int vectors = 0;   // vectors of the kernel's width in use
        bool quad = false; // and after them four lanes on 128-bit operations
        bool inUse = false;
        bool current = false; // the choice of lanes or per-sample rules holds until a control changes
    };
    Lanes lanes_{};

    // The kernels' rare and scalar parts, out of line in the baseline build: the delays' millisecond
    // update, the countdowns taken afresh or run out, and a tail path's sample.
    void updateDelays();
    void startWaits(int w, double lag);
    void laneEvents(int w, double lag, float p);
    float tailSample(int t, int w, double lag, float p);
#endif

private:
    const LaneKernel* kernel_ = &laneKernel(defaultInstructionSet());
};

} // namespace tolvane
