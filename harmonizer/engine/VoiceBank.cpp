#include "VoiceBank.h"

#include "HarmonyData.h"

#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

inline float clampTo(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Voice number of the per-voice controls: truncated toward zero, 0..4, else -1.
inline int voiceIndex(float a) {
    return (a > -1.0f && a < 5.0f) ? static_cast<int>(a) : -1;
}

#if TOLVANE_SSE2_GRAINS
// Signed minimum on SSE2, which has no such instruction.
inline __m128i minEpi32(__m128i a, __m128i b) {
    const __m128i less = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}
#endif

void fillTable(ScaleTable& table, int value) {
    for (auto& e : table.entries) e = static_cast<std::int8_t>(value);
}

} // namespace

void VoiceBank::init(float rate) {
    randomDelay.init(rate);
    setRate(rate);
    tuneOffset = 0.0f;
    baseKey = 0;
    // A fourth down, a major third, a fifth and an octave up on every degree.
    fillTable(scaleTables[0], -5);
    fillTable(scaleTables[1], 4);
    fillTable(scaleTables[2], 7);
    fillTable(scaleTables[3], 12);
    reset();
}

void VoiceBank::setRate(float rate) {
    if (!(std::isfinite(rate) && rate > 0.0f)) return;
    randomDelay.setRate(rate);
    sampleRate = rate;
}

void VoiceBank::reset() {
    randomDelay.reset();
    pitchValid = false;
    inputPeriod = kNoPitchPeriod;
    for (auto& v : voices) v.reset();
    buffer.fill(0.0f);
    writePos = 0;
#if TOLVANE_SSE2_GRAINS
    lanes_.inUse = false;
    lanes_.current = false;
#endif
}

bool VoiceBank::resumeBlock() {
#if TOLVANE_SSE2_GRAINS
    if (lanes_.current && !controlsChanged_.isRaised()) return lanes_.inUse;
    endBlock();
#endif
    return beginBlock();
}

bool VoiceBank::beginBlock() {
#if TOLVANE_SSE2_GRAINS
    Lanes& g = lanes_;
    controlsChanged_.lower(); // before the fields, so that a change made after them is seen next
    g.inUse = false;
    g.current = false;
    g.count = 0;
    g.harmonyCount = 0;
    g.tailCount = 0;
    g.waitsValid = true;
    g.synthesisValid = true;
    for (int k = 0; k < kPaths; ++k) {
        PitchShifter& s = path(k);
        if (!s.active) continue;
        const double rate = static_cast<double>(pathFormant(k));
        // The lanes hold positions, marks and rates on the 2^-24 grid below 4096 and take envelopes as
        // numbers; anything else (only reachable by writing the fields or an absurd period) runs on the
        // per-sample rules.
        if (!onGrid(rate) || !onGrid(s.positionA) || !onGrid(s.positionB) || !onGrid(s.analysisMark) ||
            !onGrid(inputPeriod) || std::isnan(s.envelopeA) || std::isnan(s.envelopeB) ||
            std::isnan(s.stepA) || std::isnan(s.stepB))
            return false;
        const int n = g.count++;
        g.shifter[n] = &s;
        g.envelopeA[n] = s.envelopeA;
        g.envelopeB[n] = s.envelopeB;
        g.stepA[n] = s.stepA;
        g.stepB[n] = s.stepB;
        toGrid(s.positionA, g.wholeA[n], g.fracA[n]);
        toGrid(s.positionB, g.wholeB[n], g.fracB[n]);
        toGrid(rate, g.rateWhole[n], g.rateFrac[n]);
        g.formant[n] = pathFormant(k);
        g.gainLeft[n] = s.gainLeft;
        g.gainRight[n] = s.gainRight;
        g.analysisWait[n] = s.analysisWait;
        g.synthesisWait[n] = s.synthesisWait;
        if (!s.waitsValid) g.waitsValid = g.synthesisValid = false;
        if (k < kPaths - 1) g.harmonyCount = g.count;
    }
    g.current = true;
    // One or two paths run faster on their own than padded to a vector; a wider kernel takes up to four
    // paths past its full vectors in 128-bit lanes instead.
    if (g.count < 3) return false;
    const int width = kernel_->width;
    const int rest = g.count % width;
    g.quad = false;
    if (width > 4 && g.count > width && rest <= 4) {
        g.quad = true;
    } else if (g.count > width && rest <= 2) {
        for (int t = 0; t < rest; ++t) {
            const int n = g.count - rest + t;
            g.tail[t] = g.shifter[n];
            g.tailIsDual[t] = g.shifter[n] == &voices[0].secondary;
            g.tailFormant[t] = g.formant[n];
        }
        g.tailCount = rest;
        g.count -= rest;
        if (g.harmonyCount > g.count) g.harmonyCount = g.count;
    }
    g.vectors = g.quad ? g.count / width : (g.count + width - 1) / width;
    const int lanes = width * g.vectors + (g.quad ? 4 : 0);
    for (int n = g.count; n < lanes; ++n) {
        g.shifter[n] = nullptr;
        g.envelopeA[n] = g.envelopeB[n] = PitchShifter::kEnvelopeLimit;
        g.stepA[n] = g.stepB[n] = 0.0f;
        g.wholeA[n] = g.fracA[n] = g.wholeB[n] = g.fracB[n] = 0;
        g.rateWhole[n] = g.rateFrac[n] = 0;
        g.gainLeft[n] = g.gainRight[n] = 0.0f;
    }
    g.elapsed = 0;
    g.nextEvent = g.nearestWait();
    g.inUse = true;
    return true;
#else
    return false;
#endif
}

void VoiceBank::publishBlock() {
#if TOLVANE_SSE2_GRAINS
    const Lanes& g = lanes_;
    if (!g.inUse) return;
    for (int n = 0; n < g.count; ++n) {
        PitchShifter& s = *g.shifter[n];
        s.envelopeA = g.envelopeA[n];
        s.envelopeB = g.envelopeB[n];
        s.stepA = g.stepA[n];
        s.stepB = g.stepB[n];
        s.positionA = fromGrid(g.wholeA[n], g.fracA[n]);
        s.positionB = fromGrid(g.wholeB[n], g.fracB[n]);
        s.analysisWait = g.analysisWait[n] - g.elapsed;
        s.synthesisWait = g.synthesisWait[n] - g.elapsed;
        s.waitsValid = g.waitsValid && g.synthesisValid;
    }
#endif
}

void VoiceBank::endBlock() {
#if TOLVANE_SSE2_GRAINS
    publishBlock();
    lanes_.inUse = false;
    lanes_.current = false;
#endif
}

bool VoiceBank::setInstructionSet(InstructionSet isa) {
    if (!instructionSetSupported(isa)) return false;
    endBlock();
    kernel_ = &laneKernel(isa);
    return true;
}

void VoiceBank::processSampleRules(float x, float& left, float& right) {
    processSampleScalar(x, left, right);
}

#if TOLVANE_SSE2_GRAINS
void VoiceBank::updateDelays() {
    randomDelay.update(voices.data());
}

void VoiceBank::startWaits(int w, double lag) {
    Lanes& g = lanes_;
    for (int k = 0; k < g.count; ++k) {
        const PitchShifter& s = *g.shifter[k];
        g.analysisWait[k] = s.firstAnalysisWait(lag);
        // w - synthesisMark grows by exactly one a sample, so the kept countdown is the one a fresh
        // computation would give.
        g.synthesisWait[k] = g.synthesisValid ? g.synthesisWait[k] - g.elapsed : s.firstSynthesisWait(w);
    }
    g.elapsed = 0;
    g.nextEvent = g.nearestWait();
    g.waitsValid = g.synthesisValid = true;
}

// The lanes whose countdown ran out take the shifter's own rules, and a trigger restarts the lane's grain;
// the others count the samples passed since the last event.
void VoiceBank::laneEvents(int w, double lag, float p) {
    Lanes& g = lanes_;
    const __m128i zero = _mm_setzero_si128();
    const __m128i elapsed = _mm_set1_epi32(g.elapsed);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i count = _mm_set1_epi32(g.count);
    __m128i nearest = _mm_set1_epi32(0x7FFFFFFF);
    for (int o = 0; o < g.count; o += 4) {
        // The countdowns of lanes o..o+3 as of this sample; those at 0 are due, the rest count one down.
        const __m128i live = _mm_cmpgt_epi32(count, _mm_setr_epi32(o, o + 1, o + 2, o + 3));
        __m128i* const aw = reinterpret_cast<__m128i*>(g.analysisWait + o);
        __m128i* const sw = reinterpret_cast<__m128i*>(g.synthesisWait + o);
        const __m128i a = _mm_sub_epi32(_mm_loadu_si128(aw), elapsed);
        const __m128i s = _mm_sub_epi32(_mm_loadu_si128(sw), elapsed);
        const __m128i aDue = _mm_and_si128(_mm_cmpeq_epi32(a, zero), live);
        const __m128i sDue = _mm_and_si128(_mm_cmpeq_epi32(s, zero), live);
        const __m128i aNext = _mm_sub_epi32(a, _mm_andnot_si128(aDue, one));
        const __m128i sNext = _mm_sub_epi32(s, _mm_andnot_si128(sDue, one));
        _mm_storeu_si128(aw, aNext);
        _mm_storeu_si128(sw, sNext);
        const int analysisDue = _mm_movemask_ps(_mm_castsi128_ps(aDue));
        const int synthesisDue = _mm_movemask_ps(_mm_castsi128_ps(sDue));
        if ((analysisDue | synthesisDue) != 0) {
            for (int j = 0; j < 4; ++j) {
                if (((analysisDue | synthesisDue) & (1 << j)) == 0) continue; // also every lane past count
                const int k = o + j;
                PitchShifter& sh = *g.shifter[k];
                if (analysisDue & (1 << j)) g.analysisWait[k] = sh.stepAnalysis(lag, p);
                if ((synthesisDue & (1 << j)) == 0) continue;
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
        // The nearest next event among the live lanes (the others stand at the largest count).
        const __m128i far = _mm_set1_epi32(0x7FFFFFFF);
        const __m128i aLive =
            _mm_or_si128(_mm_and_si128(live, _mm_loadu_si128(aw)), _mm_andnot_si128(live, far));
        const __m128i sLive =
            _mm_or_si128(_mm_and_si128(live, _mm_loadu_si128(sw)), _mm_andnot_si128(live, far));
        nearest = minEpi32(nearest, minEpi32(aLive, sLive));
    }
    alignas(16) std::int32_t m[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(m), nearest);
    int least = m[0];
    for (int j = 1; j < 4; ++j) least = m[j] < least ? m[j] : least;
    g.elapsed = 0;
    g.nextEvent = least;
}

float VoiceBank::tailSample(int t, int w, double lag, float p) {
    return lanes_.tail[t]->step(buffer.data(), w, lag, p, lanes_.tailFormant[t]);
}
#endif

void VoiceBank::setControl(EngineControl control, float a, float b) {
    switch (control) {
    case EngineControl::midi:
        if (a >= 1.0f && a < 5.0f) voices[static_cast<int>(a)].midiNote = b;
        return;
    case EngineControl::basekey: {
        // An infinite key has no remainder (its conversion to int is undefined): ignored like NaN.
        if (!std::isfinite(a)) return;
        // Remainder in floating point: same as the integer one, without overflow for huge values.
        const float k = std::fmod(std::trunc(a), 12.0f);
        baseKey = k < 0.0f ? 0 : static_cast<int>(k);
        return;
    }
    case EngineControl::tune: {
        const float offset = static_cast<float>(std::log(static_cast<double>(a * 0.0022727272f)) /
                                                std::log(std::pow(2.0, 1.0 / 12.0)));
        if (!std::isnan(offset)) tuneOffset = clampTo(offset, -0.5f, 0.5f);
        return;
    }
    case EngineControl::priGainLeft:
    case EngineControl::priGainRight:
    case EngineControl::secGainLeft:
    case EngineControl::secGainRight:
    case EngineControl::random:
    case EngineControl::formant:
    case EngineControl::quantize:
        break;
    default:
        return;
    }

    const int index = voiceIndex(a);
    if (index < 0) return;
    Voice& v = voices[index];
    struct Announce { // after the change: a running block takes it from its next sample
        ControlFlag& flag;
        ~Announce() { flag.raise(); }
    } announce{controlsChanged_};
    switch (control) {
    case EngineControl::priGainLeft:
        v.primary.gainLeft = b;
        v.primary.updateActive();
        break;
    case EngineControl::priGainRight:
        v.primary.gainRight = b;
        v.primary.updateActive();
        break;
    case EngineControl::secGainLeft:
        v.secondary.gainLeft = b;
        v.secondary.updateActive();
        break;
    case EngineControl::secGainRight:
        v.secondary.gainRight = b;
        v.secondary.updateActive();
        break;
    case EngineControl::random:
        // A NaN amount would pass every clamp; it is ignored instead.
        if (!std::isnan(b)) {
            v.randomDepth = clampTo(0.01f * b, 0.0f, 1.0f);
            v.detune = clampTo(b * 0.25f * 0.00390625f, 0.0f, 25.0f);
        }
        break;
    case EngineControl::formant:
        if (!std::isnan(b)) v.formantRatio = clampTo(1.0f + 0.005f * b, 0.75f, 1.25f);
        break;
    case EngineControl::quantize:
        if (!std::isnan(b)) v.quantizeFactor = clampTo(1.0f - 0.01f * b, 0.0f, 1.0f);
        break;
    default:
        break;
    }
}

void VoiceBank::setScale(int voice, const int values[12], int marker) {
    if (!values || voice < 1 || voice > 4) return;
    int copy[12];
    // Filling changes only a run of two or more gaps, or a list of gaps alone; a parsed list keeps the
    // lone gap in the middle of an odd run, and is sent again on every user-scale step.
    unsigned gaps = 0; // bit k: entry k is a gap
    for (int k = 0; k < 12; ++k) {
        copy[k] = values[k];
        gaps |= static_cast<unsigned>(values[k] == kScaleGap) << k;
    }
    const unsigned previousGaps = ((gaps << 1) | (gaps >> 11)) & 0xFFFu; // bit k: entry k - 1, circular
    if ((gaps & previousGaps) != 0) fillScaleGaps(copy);
    ScaleTable& table = scaleTables[voice - 1];
    for (int k = 0; k < 12; ++k)
        table.entries[k] = copy[k] == marker
                               ? static_cast<std::int8_t>(kNotInScale)
                               : static_cast<std::int8_t>(static_cast<std::uint8_t>(copy[k] & 0xFF));
}

void VoiceBank::setPitch(float note, float period) {
    // Non-finite or absurd estimates cannot come from the tracker; they are not worth a crash.
    const bool usable = std::isfinite(note) && std::isfinite(period) && std::fabs(note) < 1.0e6f;
    // The input period moves the analysis marks' countdowns.
#if TOLVANE_SSE2_GRAINS
    lanes_.waitsValid = false;
    // Marks move by the period: one off the lanes' grid sends the bank to the per-sample rules.
    if (lanes_.inUse && note != 0.0f && period != 0.0f && usable && !onGrid(period)) endBlock();
#endif
    for (auto& voice : voices) {
        voice.primary.invalidate();
        voice.secondary.invalidate();
    }
    if (note != 0.0f && period != 0.0f) {
        if (!usable) return;
        const float x = note - tuneOffset;
        const int n = static_cast<int>(std::floor(x + 0.5f));
        const float r = x - static_cast<float>(n);
        const int deg = ((n - baseKey) % 12 + 12) % 12;
        for (int v = 1; v < kNumVoices; ++v) {
            Voice& voice = voices[v];
            const float s = computeShift(voice.primary, &scaleTables[v - 1], deg, voice.detune, r, period,
                                         voice.quantizeFactor, x, voice.midiNote);
            shiftPeriod(voice.secondary, s - voice.detune, period);
        }
        Voice& dual = voices[0];
        computeShift(dual.secondary, nullptr, deg, dual.detune, r, period, dual.quantizeFactor, 0.0f, -1.0f);
        inputPeriod = period;
        pitchValid = true;
        return;
    }
    if (!pitchValid) return;
    pitchValid = false;
    inputPeriod = kNoPitchPeriod;
    for (auto& voice : voices) {
        for (PitchShifter* s : {&voice.primary, &voice.secondary}) {
            s->outputPeriod = kNoPitchPeriod;
            s->fadeStep = 0.0078125f;
        }
    }
}

} // namespace tolvane
