// Bad audio from the host: non-finite and denormal bursts, finite but enormous levels, silence after a
// loud passage. The effect must give finite output again once the input is finite and the ring has
// flushed, and never a non-finite sample for finite input.
#include "AllocationCounter.h"
#include "CorinEngine.h"
#include "EffectRig.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace tolvane::hardening {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr int kRate = 44100;
constexpr int kRing = 4096;
constexpr int kTrackerRecovery = kRate / 10; // 100 ms

const signals::SyntheticVoice& singer() {
    static const signals::SyntheticVoice voice([] {
        signals::SyntheticVoiceOptions o;
        o.seed = 5;
        o.noteCount = 9;
        return o;
    }());
    return voice;
}

// Fraction of the steady voiced samples in [from, to) where the tracker's note is within half a semitone of
// the sung one; sampled once per block while rendering.
struct TrackingScore {
    int hits = 0;
    int total = 0;
    double fraction() const { return total > 0 ? static_cast<double>(hits) / total : 0.0; }
};

bool steadyAt(const signals::SyntheticVoice& v, int i) {
    for (const signals::NoteSegment& n : v.notes()) {
        // 60 ms into the steady part: the hold and the first periods are behind.
        if (i >= n.steady + kRate * 6 / 100 && i < n.end) {
            return true;
        }
    }
    return false;
}

struct Burst {
    const char* name;
    std::function<float(int)> left;
    std::function<float(int)> right; // empty: the same as left
    bool finite;
};

void PrintTo(const Burst& burst, std::ostream* os) {
    *os << burst.name;
}

class BadAudio : public testing::TestWithParam<Burst> {};

TEST_P(BadAudio, OutputIsFiniteAgainOnceTheRingHasFlushed) {
    const Burst& burst = GetParam();
    const signals::SyntheticVoice& v = singer();
    const int n = static_cast<int>(v.samples().size());
    const int burstStart = kRate * 3 / 2;
    const int burstLength = 3000;
    const int burstEnd = burstStart + burstLength;
    ASSERT_GT(n, burstEnd + kRing + kTrackerRecovery + kRate);

    std::vector<float> inL(v.samples()), inR(v.samples());
    for (int i = burstStart; i < burstEnd; ++i) {
        inL[static_cast<std::size_t>(i)] = burst.left(i - burstStart);
        inR[static_cast<std::size_t>(i)] =
            burst.right ? burst.right(i - burstStart) : inL[static_cast<std::size_t>(i)];
    }

    EffectRig rig;
    rig.allVoices();
    std::vector<float> outL, outR;
    outL.reserve(static_cast<std::size_t>(n));
    outR.reserve(static_cast<std::size_t>(n));
    TrackingScore tail;
    const int block = 256;
    const int tailFrom = n - kRate; // the last second
    std::size_t allocations = 0;
    {
        for (int pos = 0; pos < n; pos += block) {
            const int m = std::min(block, n - pos);
            test::AllocationScope scope;
            rig.render(inL.data() + pos, inR.data() + pos, m, block, outL, outR);
            if (pos > 0) {
                allocations += scope.count(); // nothing after the first block, whatever the input
            }
            const PitchTrack* t = rig.effect().getEngine().tracker();
            if (pos >= tailFrom && steadyAt(v, pos)) {
                ++tail.total;
                const double truth = signals::hzToMidi(v.f0()[static_cast<std::size_t>(pos)]);
                tail.hits += !t->unvoiced && std::fabs(t->note - truth) < 0.5;
            }
        }
    }
    EXPECT_EQ(allocations, 0u);

    EXPECT_TRUE(allFinite(std::vector<float>(outL.begin(), outL.begin() + burstStart))) << "before the burst";
    const std::size_t clean = static_cast<std::size_t>(burstEnd + kRing + kTrackerRecovery);
    if (burst.finite) {
        EXPECT_TRUE(allFinite(outL) && allFinite(outR)) << burst.name << ": finite input, finite output";
    } else {
        EXPECT_TRUE(allFinite(outL, clean) && allFinite(outR, clean))
            << burst.name << ": non-finite output " << (clean - static_cast<std::size_t>(burstEnd))
            << " samples after the burst";
    }
    // Measure how soon it was clean again, for the report.
    std::size_t lastBad = 0;
    for (std::size_t i = static_cast<std::size_t>(burstStart); i < outL.size(); ++i) {
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) {
            lastBad = i;
        }
    }
    if (lastBad > 0) {
        RecordProperty("nonFiniteUntilAfterBurst",
                       std::to_string(static_cast<long long>(lastBad) - burstEnd));
    }
    EXPECT_GT(tail.total, 20);
    EXPECT_GT(tail.fraction(), 0.9) << burst.name << ": the voice is tracked again";
}

float sine(int i) {
    return 0.5f * std::sin(0.0314f * static_cast<float>(i));
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, BadAudio,
    testing::Values(
        Burst{"NaN", [](int) { return kNaN; }, {}, false},
        Burst{"PlusInfinity", [](int) { return kInf; }, {}, false},
        Burst{"MinusInfinity", [](int) { return -kInf; }, {}, false},
        Burst{"AlternatingInfinities", [](int i) { return i % 2 ? kInf : -kInf; }, {}, false},
        Burst{"NaNOnTheLeftOnly", [](int) { return kNaN; }, sine, false},
        Burst{"InfinitiesThatCancel", [](int) { return kInf; }, [](int) { return -kInf; }, false},
        Burst{"NaNSprinkledIntoTheVoice", [](int i) { return i % 7 == 3 ? kNaN : sine(i); }, {}, false},
        Burst{"LargestFloats", [](int i) { return i % 200 < 100 ? kMax : -kMax; }, {}, true},
        Burst{"LargestFloatsThatCancel", [](int) { return kMax; }, [](int) { return -kMax; }, true},
        Burst{"Denormals", [](int i) { return (i % 3 - 1) * 1e-40f; }, {}, true},
        Burst{"DenormalSine",
              [](int i) { return 1e-39f * std::sin(0.05f * static_cast<float>(i)); },
              {},
              true}),
    [](const testing::TestParamInfo<Burst>& param) { return std::string(param.param.name); });

// Finite input of any level: a sung phrase scaled far beyond full scale.
class HugeLevel : public testing::TestWithParam<float> {};

TEST_P(HugeLevel, FiniteInputGivesFiniteOutput) {
    const signals::SyntheticVoice& v = singer();
    const int n = kRate * 2;
    std::vector<float> in(v.samples().begin(), v.samples().begin() + n);
    for (float& x : in) {
        x *= GetParam();
    }
    EffectRig rig;
    rig.allVoices();
    std::vector<float> outL, outR;
    rig.render(in.data(), nullptr, n, 512, outL, outR);
    EXPECT_TRUE(allFinite(outL) && allFinite(outR)) << "input level " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Levels, HugeLevel, testing::Values(1e3f, 1e6f, 1e12f, 1e20f, 1e30f, 1e36f, 2e38f));

TEST(Silence, AfterALoudPassageTheOutputFallsToExactZero) {
    const signals::SyntheticVoice& v = singer();
    const int loud = kRate * 2;
    const int quiet = kRate * 2;
    std::vector<float> in(static_cast<std::size_t>(loud + quiet), 0.0f);
    for (int i = 0; i < loud; ++i) {
        in[static_cast<std::size_t>(i)] =
            std::fmax(-1.0f, std::fmin(1.0f, 3.0f * v.samples()[static_cast<std::size_t>(i)]));
    }
    EffectRig rig;
    rig.allVoices();
    std::vector<float> outL, outR;
    rig.render(in.data(), nullptr, loud + quiet, 512, outL, outR);
    // Ring and grains hold nothing but zeros after the ring length and the longest grain.
    const std::size_t from = static_cast<std::size_t>(loud + kRing + 4096);
    int nonZero = 0, denormal = 0;
    for (std::size_t i = from; i < outL.size(); ++i) {
        for (float y : {outL[i], outR[i]}) {
            nonZero += y != 0.0f;
            denormal += y != 0.0f && std::fabs(y) < std::numeric_limits<float>::min();
        }
    }
    EXPECT_EQ(nonZero, 0);
    EXPECT_EQ(denormal, 0);
}

} // namespace
} // namespace tolvane::hardening
