// The five voice slots, the shared input ring and the harmony tables behind one engine.
#pragma once

#include "EngineControl.h"
#include "HarmonyShift.h"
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
    void setControl(const char* name, float a, float b);
    void setControl(EngineControl control, float a, float b);
    void setScale(int voice, const int values[12], int marker);
    void setPitch(float note, float period);

    // One sample through the per-sample rules, for callers that touch the shifters between samples.
    void processSample(float x, float& left, float& right) {
#if TOLVANE_SSE2_GRAINS
        if (beginBlock()) {
            processLanes(x, left, right);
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
    TOLVANE_ALWAYS_INLINE void processBlockSample(float x, float& left, float& right) {
#if TOLVANE_SSE2_GRAINS
        // A gain or formant change from the host's thread lands between two samples of the block.
        if (controlsChanged_.isRaised()) {
            endBlock();
            beginBlock();
        }
        if (lanes_.inUse) {
            processLanes(x, left, right);
            return;
        }
#endif
        processSampleScalar(x, left, right);
    }

    void processSampleScalar(float x, float& left, float& right) {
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

private:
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
    static constexpr int kLanes = 12; // paths padded to whole vectors of four

    PitchShifter& path(int k) {
        return k < 8 ? (k & 1 ? voices[1 + k / 2].secondary : voices[1 + k / 2].primary)
                     : voices[0].secondary;
    }
    float pathFormant(int k) const {
        return k < 8 ? voices[1 + k / 2].formantRatio : voices[0].formantRatio;
    }

    void writeRing(float x) {
        buffer[writePos] = x;
        buffer[kRingSize] = buffer[0];
        writePos = (writePos + 1) & kRingMask;
    }

#if TOLVANE_SSE2_GRAINS
    // Structure-of-arrays copy of the grains of the active shifted paths, in mixing order. Lane k holds
    // the path lanes_.shifter[k]; the unused lanes hold finished grains (gain 0) at position 0.
    struct Lanes {
        alignas(16) float envelopeA[kLanes];
        alignas(16) float envelopeB[kLanes];
        alignas(16) float stepA[kLanes];
        alignas(16) float stepB[kLanes];
        alignas(16) float gainLeft[kLanes];
        alignas(16) float gainRight[kLanes];
        // Read positions and formant rates on the 2^-24 grid of grainLanes.
        alignas(16) std::int32_t wholeA[kLanes];
        alignas(16) std::int32_t fracA[kLanes];
        alignas(16) std::int32_t wholeB[kLanes];
        alignas(16) std::int32_t fracB[kLanes];
        alignas(16) std::int32_t rateWhole[kLanes];
        alignas(16) std::int32_t rateFrac[kLanes];
        float formant[kLanes];
        alignas(16) float mix[2 * kLanes]; // per lane its left and right contribution of the sample
        alignas(16) std::int32_t analysisWait[kLanes];
        alignas(16) std::int32_t synthesisWait[kLanes];
        alignas(16) std::int32_t countdown[kLanes]; // 1 for a path's lane, 0 for padding (never fires)
        bool waitsValid = false;                    // false after a pitch report or a delay update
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
        // The last one or two active paths, when they would fill a vector of four mostly with padding,
        // run on their own shifter's step(); they follow the lanes in mixing order.
        PitchShifter* tail[2];
        float tailFormant[2];
        bool tailIsDual[2];
        int tailCount = 0;
        int vectors = 0; // groups of four lanes in use
        bool inUse = false;
        bool current = false; // the choice of lanes or per-sample rules holds until a control changes
    };
    Lanes lanes_{};

    TOLVANE_ALWAYS_INLINE void processLanes(float x, float& left, float& right);
#endif
};

#if TOLVANE_SSE2_GRAINS
TOLVANE_ALWAYS_INLINE void VoiceBank::processLanes(float x, float& left, float& right) {
    if (randomDelay.phase >= 1.0f) lanes_.waitsValid = false; // the delays move this sample
    randomDelay.update(voices.data());
    writeRing(x);
    const int w = writePos;
    const float p = inputPeriod;
    const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(p));
    Lanes& g = lanes_;

    // Mark rules per path on countdowns in lanes, brought up to date only at the samples where one of
    // them runs out: one countdown of the whole bank stands for all. The lanes whose countdown ran out
    // take the shifter's own rules, and a trigger restarts the lane's grain.
    if (!g.waitsValid) {
        for (int k = 0; k < g.count; ++k) {
            const PitchShifter& s = *g.shifter[k];
            g.analysisWait[k] = s.firstAnalysisWait(lag);
            g.synthesisWait[k] = s.firstSynthesisWait(w);
        }
        g.elapsed = 0;
        g.nextEvent = g.nearestWait();
        g.waitsValid = true;
    }
    if (g.elapsed != g.nextEvent) {
        ++g.elapsed;
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i elapsed = _mm_set1_epi32(g.elapsed);
        for (int v = 0; v < g.vectors; ++v) {
            const int o = 4 * v;
            const __m128i count = _mm_load_si128(reinterpret_cast<const __m128i*>(g.countdown + o));
            const __m128i live = _mm_cmpgt_epi32(count, zero);
            const __m128i passed = _mm_and_si128(elapsed, live);
            const __m128i a =
                _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(g.analysisWait + o)), passed);
            const __m128i s =
                _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(g.synthesisWait + o)), passed);
            const __m128i aDue = _mm_and_si128(_mm_cmpeq_epi32(a, zero), live);
            const __m128i sDue = _mm_and_si128(_mm_cmpeq_epi32(s, zero), live);
            _mm_store_si128(reinterpret_cast<__m128i*>(g.analysisWait + o),
                            _mm_sub_epi32(a, _mm_andnot_si128(aDue, count)));
            _mm_store_si128(reinterpret_cast<__m128i*>(g.synthesisWait + o),
                            _mm_sub_epi32(s, _mm_andnot_si128(sDue, count)));
            const int analysisDue = _mm_movemask_ps(_mm_castsi128_ps(aDue));
            const int synthesisDue = _mm_movemask_ps(_mm_castsi128_ps(sDue));
            if ((analysisDue | synthesisDue) == 0) continue;
            for (int j = 0; j < 4; ++j) {
                if (((analysisDue | synthesisDue) & (1 << j)) == 0) continue;
                const int k = o + j;
                PitchShifter& sh = *g.shifter[k];
                if (analysisDue & (1 << j)) g.analysisWait[k] = sh.stepAnalysis(lag, p);
                if (synthesisDue & (1 << j)) {
                    int next;
                    const int started = sh.stepSynthesis(w, next);
                    g.synthesisWait[k] = next;
                    double position;
                    if (started == PitchShifter::kStartedA) {
                        sh.startGrain(g.envelopeA[k], g.stepA[k], position);
                        toGrid(position, g.wholeA[k], g.fracA[k]);
                    } else {
                        sh.startGrain(g.envelopeB[k], g.stepB[k], position);
                        toGrid(position, g.wholeB[k], g.fracB[k]);
                    }
                }
            }
        }
        g.elapsed = 0;
        g.nextEvent = g.nearestWait();
    }

    // Four paths at a time, lane for lane the IEEE operations of PitchShifter::grain.
    const float* ring = buffer.data();
    __m128 sum = _mm_setzero_ps();
    for (int v = 0; v < g.vectors; ++v) {
        const int o = 4 * v;
        const __m128 yA = grainLanes(ring, g.envelopeA + o, g.stepA + o, g.wholeA + o, g.fracA + o,
                                     g.rateWhole + o, g.rateFrac + o);
        const __m128 yB = grainLanes(ring, g.envelopeB + o, g.stepB + o, g.wholeB + o, g.fracB + o,
                                     g.rateWhole + o, g.rateFrac + o);
        const __m128 out = _mm_add_ps(yA, yB);
        const __m128 l = _mm_mul_ps(out, _mm_load_ps(g.gainLeft + o));
        const __m128 r = _mm_mul_ps(out, _mm_load_ps(g.gainRight + o));
        const __m128 lo = _mm_unpacklo_ps(l, r);
        const __m128 hi = _mm_unpackhi_ps(l, r);
        if (o + 4 <= g.harmonyCount) {
            // Left and right side by side in lanes 0 and 1, added path after path.
            sum = _mm_add_ps(sum, lo);
            sum = _mm_add_ps(sum, _mm_movehl_ps(lo, lo));
            sum = _mm_add_ps(sum, hi);
            sum = _mm_add_ps(sum, _mm_movehl_ps(hi, hi));
        } else {
            _mm_store_ps(g.mix + 2 * o, lo);
            _mm_store_ps(g.mix + 2 * o + 4, hi);
            for (int k = o; k < g.harmonyCount; ++k)
                sum = _mm_add_ps(
                    sum, _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.mix + 2 * k))));
        }
    }

    // The fixed mixing order: harmony paths (in the lanes, then on their own), direct, dual.
    __m128 dual =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.mix + 2 * g.harmonyCount)));
    bool dualOn = g.count > g.harmonyCount;
    for (int t = 0; t < g.tailCount; ++t) {
        PitchShifter& s = *g.tail[t];
        const float y = s.step(ring, w, lag, p, g.tailFormant[t]);
        const __m128 pair = _mm_mul_ps(_mm_set1_ps(y), _mm_setr_ps(s.gainLeft, s.gainRight, 0.0f, 0.0f));
        if (g.tailIsDual[t]) {
            dual = pair;
            dualOn = true;
        } else {
            sum = _mm_add_ps(sum, pair);
        }
    }
    const Voice& direct = voices[0];
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(x), _mm_setr_ps(direct.primary.gainLeft,
                                                                 direct.primary.gainRight, 0.0f, 0.0f)));
    if (dualOn) sum = _mm_add_ps(sum, dual);
    left = _mm_cvtss_f32(sum);
    right = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, 1));
}
#endif

} // namespace tolvane
