// Two-grain pitch-synchronous shifter reading the bank's shared 4096-sample input ring.
#pragma once

#include "GrainKernels.h"

#include <cmath>

namespace tolvane {

class PitchShifter {
public:
    static constexpr float kEnvelopeLimit = kGrainEnvelopeLimit;
    static constexpr double kHalfRing = 2048.0;

    void reset() {
        fadeStep = 1.0f / 128.0f;
        outputPeriod = 128.0f;
        delay = 0.0f;
        analysisMark = 0.0;
        synthesisMark = 0.0;
        nextSlot = false;
        envelopeA = stepA = 0.0f;
        envelopeB = stepB = 0.0f;
        positionA = positionB = 0.0;
        waitsValid = false;
    }

    void updateActive() {
        active = gainRight != 0.0f || gainLeft != 0.0f;
        waitsValid = false; // the write position moved on while inactive
    }

    // One output sample before gains; w is the ring index just past the newest sample. Evaluates both
    // mark rules directly on every call.
    float process(const float* ring, int w, float inputPeriod, float formantRatio) {
        if (!active) return 0.0f;
        waitsValid = false;
        const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(inputPeriod));
        const double b = wrapRing(analysisMark + static_cast<double>(delay));
        if (wrapRing(lag - b) < kHalfRing)
            analysisMark = wrapRing(analysisMark + static_cast<double>(inputPeriod));
        if (wrapRing(static_cast<double>(w) - synthesisMark) < kHalfRing) trigger();
        return grainSample(ring, envelopeA, stepA, positionA, formantRatio) +
               grainSample(ring, envelopeB, stepB, positionB, formantRatio);
    }

    // The bank's form of process: lag = wrap(w - 1.5 P) is shared by the nine paths, and the two mark
    // rules run on countdowns. Both rules compare a difference that grows by exactly one per sample
    // (marks, periods and delays are floats summed in doubles below 2^14, so no sum rounds), hence
    // the sample at which each next holds is known in advance. Whoever changes P, delay or a mark
    // behind the shifter's back calls invalidate().
    TOLVANE_ALWAYS_INLINE float step(const float* ring, int w, double lag, float inputPeriod,
                                     float formantRatio) {
        const int started = advanceMarks(w, lag, inputPeriod);
        if (started == kStartedA)
            startGrain(envelopeA, stepA, positionA);
        else if (started == kStartedB)
            startGrain(envelopeB, stepB, positionB);
#if TOLVANE_SSE2_GRAINS
        return grainPairSample(ring, envelopeA, envelopeB, stepA, stepB, positionA, positionB, formantRatio);
#else
        return grainSample(ring, envelopeA, stepA, positionA, formantRatio) +
               grainSample(ring, envelopeB, stepB, positionB, formantRatio);
#endif
    }

    static constexpr int kNoStart = 0, kStartedA = 1, kStartedB = 2;

    // The mark rules of step() alone: moves the marks and flips the slot, and says which grain a
    // trigger starts; the caller starts it with startGrain wherever that grain's state lives.
    TOLVANE_ALWAYS_INLINE int advanceMarks(int w, double lag, float inputPeriod) {
        if (!waitsValid) {
            analysisWait = firstAnalysisWait(lag);
            synthesisWait = firstSynthesisWait(w);
            waitsValid = true;
        }
        if (analysisWait == 0)
            analysisWait = stepAnalysis(lag, inputPeriod);
        else
            --analysisWait;
        if (synthesisWait != 0) {
            --synthesisWait;
            return kNoStart;
        }
        return stepSynthesis(w, synthesisWait);
    }

    // The pieces of advanceMarks, for callers that keep the countdowns themselves.
    int firstAnalysisWait(double lag) const {
        return waitFor(wrapRing(lag - analysisMark - static_cast<double>(delay)));
    }
    int firstSynthesisWait(int w) const {
        return waitFor(wrapRing(static_cast<double>(w) - synthesisMark));
    }
    // The analysis rule holds this sample: the mark moves on; returns the next countdown.
    int stepAnalysis(double lag, float inputPeriod) {
        analysisMark = wrapRing(analysisMark + static_cast<double>(inputPeriod));
        return waitFor(wrapRing(lag + 1.0 - analysisMark - static_cast<double>(delay)));
    }
    // The synthesis rule holds this sample: the mark moves on and the slot flips; stores the next
    // countdown in wait and returns the grain to start.
    int stepSynthesis(int w, int& wait) {
        synthesisMark = wrapRing(synthesisMark + static_cast<double>(outputPeriod));
        const bool slotB = nextSlot;
        nextSlot = !nextSlot;
        wait = waitFor(wrapRing(static_cast<double>(w) + 1.0 - synthesisMark));
        return slotB ? kStartedB : kStartedA;
    }

    // A new grain at the current analysis mark with the current fade step.
    TOLVANE_ALWAYS_INLINE void startGrain(float& envelope, float& stepSize, double& position) const {
        envelope = -kEnvelopeLimit;
        stepSize = fadeStep;
        position = analysisMark;
    }

    void invalidate() {
        waitsValid = false;
    }

    float fadeStep = 1.0f / 128.0f;
    float outputPeriod = 128.0f;
    float delay = 0.0f;
    double analysisMark = 0.0;
    double synthesisMark = 0.0;
    bool nextSlot = false;
    float envelopeA = 0.0f, stepA = 0.0f;
    float envelopeB = 0.0f, stepB = 0.0f;
    double positionA = 0.0, positionB = 0.0;
    float gainLeft = 0.5f, gainRight = 0.5f;
    bool active = true;

    // Countdown cache of step(): samples before each mark rule holds next.
    int analysisWait = 0;
    int synthesisWait = 0;
    bool waitsValid = false;

private:
    // Samples until a difference d (growing by one per sample, modulo the ring) falls below half a ring.
    static int waitFor(double d) {
        if (d < kHalfRing) return 0;
        const double rest = kRingSize - d; // 0 < rest <= 2048; ceil without a library call
        const int whole = static_cast<int>(rest);
        return whole < rest ? whole + 1 : whole;
    }

    void trigger() {
        synthesisMark = wrapRing(synthesisMark + static_cast<double>(outputPeriod));
        if (!nextSlot)
            startGrain(envelopeA, stepA, positionA);
        else
            startGrain(envelopeB, stepB, positionB);
        nextSlot = !nextSlot;
    }
};

} // namespace tolvane
