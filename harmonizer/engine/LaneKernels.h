// The body of every instruction set's lane kernel. A kernel source defines a vector type V (lanes per
// vector, loads, stores and the IEEE operations of grainSample on V::W lanes at once) in a namespace of
// its own and includes this file inside it, so that each copy is compiled for its set alone. Everything
// here is force-inlined or lives in that namespace: no copy of a shared function compiled for a wider
// set can be picked by the linker for the baseline's callers. The rare and scalar parts (delay updates,
// mark events, tail paths, the per-sample rules) are calls into the baseline build.
//
// Lane for lane the operations are those of grainSample, in the same order; the mix adds the paths one
// after the other in the fixed order, whatever the width, so every kernel gives the rules' bits.

// (No include guard: included once per kernel source, inside its namespace.)

template <class V>
TOLVANE_ALWAYS_INLINE typename V::F
grainVector(const float* ring, float* envelope, const float* stepSize, std::int32_t* whole,
            std::int32_t* frac, const std::int32_t* rateWhole, const std::int32_t* rateFrac, int live) {
    using F = typename V::F;
    using I = typename V::I;
    const F limit = V::set(kGrainEnvelopeLimit);
    const F e = V::min(V::add(V::load(envelope), V::load(stepSize)), limit);
    V::store(envelope, e);
    const F gain = V::sub(limit, V::abs(e));

    // ring[i] and ring[i + 1] for every lane (at least for the first live ones: padding has gain 0), read
    // before the positions move on.
    F lower, upper;
    V::gatherPairs(ring, whole, lower, upper, live);
    const I i = V::loadI(whole);
    const I f = V::loadI(frac);
    const I sum = V::addI(f, V::loadI(rateFrac));
    V::storeI(frac, V::andI(sum, V::setI(kGridMask)));
    const I next = V::addI(V::addI(i, V::loadI(rateWhole)), V::shiftGrid(sum));
    V::storeI(whole, V::andI(next, V::setI(kRingMask)));

    const F fraction = V::mul(V::toFloat(f), V::set(static_cast<float>(kGridStep)));
    const F sample = V::add(V::mul(V::sub(V::set(1.0f), fraction), lower), V::mul(fraction, upper));
    // A finished grain has gain 0 and contributes exactly 0, whatever the ring holds.
    return V::keepWhereNonZero(V::mul(sample, gain), gain);
}

// Four lanes on 128-bit operations: the baseline's vector, and a wider kernel's for the few paths past its
// last full vector.
struct Quad {
    static constexpr int W = 4;
    static constexpr bool kBaseline = false;
    using F = __m128;
    using I = __m128i;
    static F load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, F v) { _mm_store_ps(p, v); }
    static I loadI(const std::int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeI(std::int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static F set(float v) { return _mm_set1_ps(v); }
    static I setI(std::int32_t v) { return _mm_set1_epi32(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F min(F a, F b) { return _mm_min_ps(a, b); } // a < b ? a : b, as the rule's limit
    static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static I addI(I a, I b) { return _mm_add_epi32(a, b); }
    static I andI(I a, I b) { return _mm_and_si128(a, b); }
    static I shiftGrid(I a) { return _mm_srli_epi32(a, kGridBits); }
    static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
    static F keepWhereNonZero(F v, F gain) { return _mm_and_ps(v, _mm_cmpneq_ps(gain, _mm_setzero_ps())); }
    static void gatherPairs(const float* ring, const std::int32_t* whole, F& lower, F& upper, int /*live*/) {
        lanePairs(ring, whole, lower, upper);
    }
    static void quarters(F v, __m128* q) { q[0] = v; }
    static __m128 addPairsInOrder(__m128 sum, F l, F r) { return addFourPairs(sum, l, r); }
};

// The grains of one vector of lanes from lane o on, their paths added to sum in the fixed order: four
// lanes at a time straight from the registers; a quarter that holds the last harmony paths or the dual
// voice goes through memory.
template <class V>
TOLVANE_ALWAYS_INLINE __m128 mixVector(VoiceBank::Lanes& g, const float* ring, int o, __m128 sum) {
    const typename V::F yA = grainVector<V>(ring, g.envelopeA + o, g.stepA + o, g.wholeA + o, g.fracA + o,
                                            g.rateWhole + o, g.rateFrac + o, g.count - o);
    const typename V::F yB = grainVector<V>(ring, g.envelopeB + o, g.stepB + o, g.wholeB + o, g.fracB + o,
                                            g.rateWhole + o, g.rateFrac + o, g.count - o);
    const typename V::F out = V::add(yA, yB);
    const typename V::F l = V::mul(out, V::load(g.gainLeft + o));
    const typename V::F r = V::mul(out, V::load(g.gainRight + o));
    if (o + V::W <= g.harmonyCount) return V::addPairsInOrder(sum, l, r);
    __m128 ql[V::W / 4], qr[V::W / 4];
    V::quarters(l, ql);
    V::quarters(r, qr);
    for (int q = 0; q < V::W / 4; ++q) {
        const int base = o + 4 * q;
        if (base + 4 <= g.harmonyCount) {
            sum = addFourPairs(sum, ql[q], qr[q]);
        } else if (base < g.count) {
            _mm_store_ps(g.mix + 2 * base, _mm_unpacklo_ps(ql[q], qr[q]));
            _mm_store_ps(g.mix + 2 * base + 4, _mm_unpackhi_ps(ql[q], qr[q]));
            for (int k = base; k < g.harmonyCount; ++k)
                sum = _mm_add_ps(
                    sum, _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.mix + 2 * k))));
        }
    }
    return sum;
}

template <class V>
TOLVANE_ALWAYS_INLINE void processLanes(VoiceBank& bank, float x, float& left, float& right) {
    VoiceBank::Lanes& g = bank.lanes_;
    RandomDelay& delay = bank.randomDelay;
    if (delay.phase >= 1.0f) {
        g.waitsValid = false; // the delays move this sample
        bank.updateDelays();
    } else {
        delay.phase += delay.step;
    }
    bank.writeRing(x);
    const int w = bank.writePos;
    const float p = bank.inputPeriod;
    const double lag = wrapRing(static_cast<double>(w) - 1.5 * static_cast<double>(p));

    // Mark rules per path on countdowns, brought up to date only at the samples where one of them runs
    // out: one countdown of the whole bank stands for all.
    if (!g.waitsValid) bank.startWaits(w, lag);
    if (g.elapsed != g.nextEvent)
        ++g.elapsed;
    else
        bank.laneEvents(w, lag, p);

    const float* ring = bank.buffer.data();
    __m128 sum = _mm_setzero_ps(); // left and right side by side in lanes 0 and 1
    for (int v = 0; v < g.vectors; ++v) sum = mixVector<V>(g, ring, V::W * v, sum);
    if (g.quad) sum = mixVector<Quad>(g, ring, V::W * g.vectors, sum);

    // The fixed mixing order: harmony paths (in the lanes, then on their own), direct, dual.
    __m128 dual =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.mix + 2 * g.harmonyCount)));
    bool dualOn = g.count > g.harmonyCount;
    for (int t = 0; t < g.tailCount; ++t) {
        PitchShifter& s = *g.tail[t];
        // The baseline kernel inlines the shared step; a wider one calls the baseline's copy.
        const float y =
            V::kBaseline ? s.step(ring, w, lag, p, g.tailFormant[t]) : bank.tailSample(t, w, lag, p);
        const __m128 pair = _mm_mul_ps(_mm_set1_ps(y), _mm_setr_ps(s.gainLeft, s.gainRight, 0.0f, 0.0f));
        if (g.tailIsDual[t]) {
            dual = pair;
            dualOn = true;
        } else {
            sum = _mm_add_ps(sum, pair);
        }
    }
    const PitchShifter& direct = bank.voices[0].primary;
    sum = _mm_add_ps(sum,
                     _mm_mul_ps(_mm_set1_ps(x), _mm_setr_ps(direct.gainLeft, direct.gainRight, 0.0f, 0.0f)));
    if (dualOn) sum = _mm_add_ps(sum, dual);
    left = _mm_cvtss_f32(sum);
    right = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, 1));
}

// The bank's block sample: a gain or formant change from the host's thread lands between two samples.
template <class V>
TOLVANE_ALWAYS_INLINE void blockSample(VoiceBank& bank, float x, float& left, float& right) {
    if (bank.controlsChanged_.isRaised()) {
        bank.endBlock();
        bank.beginBlock();
    }
    if (bank.lanes_.inUse) {
        processLanes<V>(bank, x, left, right);
        return;
    }
    bank.processSampleRules(x, left, right);
}

template <class V> void sampleKernel(VoiceBank& bank, float x, float& left, float& right) {
    blockSample<V>(bank, x, left, right);
}

// The loop's step, force-inlined (a lambda's body may be left out of line).
template <class V> struct BlockStep {
    VoiceBank& bank;
    TOLVANE_ALWAYS_INLINE void operator()(float x, float& left, float& right) const {
        blockSample<V>(bank, x, left, right);
    }
};

template <class V> void blockKernel(PitchTrack& tracker, VoiceBank& bank, const ClassicBlock& io) {
    classicLoop(tracker, bank, io, BlockStep<V>{bank});
}
