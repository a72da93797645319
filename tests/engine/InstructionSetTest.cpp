// Every instruction set's lanes against the plain per-sample rules, bit for bit: a hostile input (a sung
// voice cut with silence, denormals, full-scale noise, a non-finite burst, values near the float limit),
// path sets that fill the vectors differently, and every block length a host may use.
#include "InstructionSet.h"
#include "CorinEngine.h"
#include "GrainKernels.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Left and right for the primary, then for the secondary. configure relies on this order when it
// picks index 0 or 2 for left and 1 or 3 for right.
const EngineControl kGains[4] = {EngineControl::priGainLeft, EngineControl::priGainRight,
                                 EngineControl::secGainLeft, EngineControl::secGainRight};

// The ranges overwritten below do not overlap, and voice remains between them, so each disturbance
// is followed by ordinary singing that shows any state it left behind.
std::vector<float> hostileInput() {
    signals::SyntheticVoiceOptions options;
    options.noteCount = 3;
    const std::vector<float> voice = signals::SyntheticVoice(options).samples();
    std::vector<float> x(voice.begin(), voice.begin() + 30000);
    std::uint32_t seed = 12345u;
    // The unsigned product wraps modulo 2^32, which keeps the sequence the same on every run. Read
    // as signed and divided by 2^31, it covers -1 to 1.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    for (int i = 6000; i < 7000; ++i) x[i] = 0.0f;
    // Both values are below the smallest normal float, about 1.18e-38, and they alternate in sign.
    for (int i = 7000; i < 8000; ++i) x[i] = (i & 1 ? 1.0e-40f : -3.0e-39f);
    for (int i = 11000; i < 12500; ++i) x[i] = noise();
    x[15000] = std::numeric_limits<float>::quiet_NaN();
    x[15001] = std::numeric_limits<float>::infinity();
    x[15002] = -std::numeric_limits<float>::infinity();
    // Each value is finite, but the difference of the two, 5.5e38, is beyond the largest float of
    // about 3.4e38.
    for (int i = 19000; i < 19400; ++i) x[i] = (i % 7 < 3 ? 3.0e38f : -2.5e38f);
    for (int i = 24000; i < 25000; ++i) x[i] = 0.9f * static_cast<float>(std::sin(0.9 * i));
    return x;
}

// For example, 0x155 sets bits 0, 2, 4, 6 and 8: the four primaries and the dual voice. 0x0AA sets
// the four doubles alone.
struct PathSetup {
    unsigned paths; // bit k: shifted path k of h1, h1 double, ..., h4 double, dual
    bool random;
};

// A template, so that the bare VoiceBank of the reference and the CorinEngine under test receive
// exactly the same settings. Gains, formant and quantise differ from path to path or voice to
// voice, so lanes that were mixed up would change the output.
template <class Engine> void configure(Engine& e, const PathSetup& s) {
    // Shifted path k: voice 1 + k / 2 (primary for even k), the dual voice's secondary for k = 8.
    for (int k = 0; k < 9; ++k) {
        // A path is off when both its gains are 0. Path 3, for example, is the secondary of voice
        // 1 + 3 / 2 = 2, with 0.41 on the left and 0.65 on the right.
        const bool on = (s.paths >> k) & 1u;
        const int voice = k < 8 ? 1 + k / 2 : 0;
        const bool secondary = k == 8 || (k & 1);
        e.setControl(kGains[secondary ? 2 : 0], static_cast<float>(voice), on ? 0.2f + 0.07f * k : 0.0f);
        e.setControl(kGains[secondary ? 3 : 1], static_cast<float>(voice), on ? 0.8f - 0.05f * k : 0.0f);
    }
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        e.setControl(EngineControl::random, f, s.random ? 15.0f + 20.0f * v : 0.0f);
        e.setControl(EngineControl::formant, f, 12.5f * (v - 2));
        e.setControl(EngineControl::quantize, f, 20.0f * v);
    }
}

// The engine's loop on the plain rules alone.
void referenceRender(const std::vector<float>& x, const PathSetup& s, std::vector<float>& l,
                     std::vector<float>& r) {
    PitchTrack tracker;
    tracker.init(44100.0f);
    VoiceBank bank;
    bank.init(44100.0f);
    configure(bank, s);
    l.resize(x.size());
    r.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        float v = x[i];
        // The tracker hears the raw sample, and a new pitch takes effect before that same sample
        // is rendered. The limiting below applies only to what the voices get.
        if (tracker.process(v))
            bank.setPitch(tracker.unvoiced ? 0.0f : tracker.note, tracker.unvoiced ? 0.0f : tracker.period);
        // Denormals become +0, and large values, infinities included, are cut to 1.0633824e37 with
        // their sign kept. A NaN fails both comparisons and passes through unchanged.
        const float m = std::fabs(v);
        if (m < 1.1754944e-38f)
            v = 0.0f;
        else if (m > 1.0633824e37f)
            v = std::copysign(1.0633824e37f, v);
        bank.processSampleScalar(v, l[i], r[i]);
    }
}

// Comparing bits lets a NaN match the same NaN and tells -0 from +0; == would do neither.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class InstructionSetExactness : public ::testing::TestWithParam<InstructionSet> {
protected:
    // A skip raised in SetUp also keeps the test body from running, so an unsupported set is never
    // selected.
    void SetUp() override {
        if (!instructionSetSupported(GetParam()))
            GTEST_SKIP() << "skipped: this processor (or build) has no " << instructionSetName(GetParam());
    }

    // Renders x in blocks of `block` frames on the set under test and compares with the rules.
    void expectRulesBits(const std::vector<float>& x, const PathSetup& s, int block,
                         const std::vector<float>& wantL, const std::vector<float>& wantR) {
        // A new engine for each call, because pitch and grain state left from an earlier render
        // would change the first samples.
        CorinEngine engine;
        ASSERT_TRUE(engine.setInstructionSet(GetParam()));
        engine.init(44100.0f);
        configure(engine, s);
        std::vector<float> l(x.size()), r(x.size());
        const int n = static_cast<int>(x.size());
        for (int i = 0; i < n; i += block) {
            // The last block holds what is left: blocks of 4096 end with 30000 - 7 * 4096 = 1328
            // frames.
            const int m = block < n - i ? block : n - i;
            engine.process(m, x.data() + i, 1, l.data() + i, r.data() + i, 1);
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(sameBits(l[i], wantL[i]) && sameBits(r[i], wantR[i]))
                << instructionSetName(GetParam()) << ", paths " << std::hex << s.paths << std::dec
                << ", block " << block << ", sample " << i << ": " << l[i] << " " << r[i] << " against "
                << wantL[i] << " " << wantR[i];
        }
    }
};

TEST_P(InstructionSetExactness, EveryBlockLengthGivesTheRulesBits) {
    const std::vector<float> x = hostileInput();
    const PathSetup every{0x1FFu, true};
    std::vector<float> wantL, wantR;
    // The reference works sample by sample and has no block length, so one render serves all the
    // lengths below.
    referenceRender(x, every, wantL, wantR);
    std::vector<int> blocks;
    // A run of lengths from 1 to 70 meets every remainder that vectors of 4 or 8 floats can leave.
    for (int b = 1; b <= 70; ++b) blocks.push_back(b);
    for (int b : {77, 128, 511, 512, 4096}) blocks.push_back(b);
    for (int block : blocks) {
        expectRulesBits(x, every, block, wantL, wantR);
        // An ASSERT inside the helper returns only from the helper, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
}

// Path counts that leave a vector full, nearly empty or one path over, with and without the delays.
TEST_P(InstructionSetExactness, EveryFillOfTheVectorsGivesTheRulesBits) {
    const std::vector<float> x = hostileInput();
    // 0x0FF has eight paths, which fill two vectors of 4 floats or one of 8, and 0x1FF adds a
    // ninth that needs a vector of its own. 0x1C3 and 0x17F leave holes between the paths in use.
    const PathSetup setups[] = {{0x007u, false}, {0x00Fu, true},  {0x01Fu, true}, {0x0FFu, true},
                                {0x100u, true},  {0x1FFu, false}, {0x155u, true}, {0x1C3u, true},
                                {0x0AAu, false}, {0x17Fu, true}};
    for (const PathSetup& s : setups) {
        std::vector<float> wantL, wantR;
        referenceRender(x, s, wantL, wantR);
        for (int block : {1, 64, 333}) {
            expectRulesBits(x, s, block, wantL, wantR);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(InstructionSets, NamesParseAndTheDefaultIsSupported) {
    for (InstructionSet isa : kInstructionSets) {
        InstructionSet parsed = InstructionSet::sse2;
        ASSERT_TRUE(parseInstructionSet(instructionSetName(isa), parsed));
        EXPECT_EQ(parsed, isa);
    }
    InstructionSet unchanged = InstructionSet::avx2;
    // "avx" is only the beginning of a valid name and must not match. A refused name, or a null
    // one, leaves the output argument as it was.
    EXPECT_FALSE(parseInstructionSet("avx", unchanged));
    EXPECT_FALSE(parseInstructionSet(nullptr, unchanged));
    EXPECT_EQ(unchanged, InstructionSet::avx2);
    EXPECT_TRUE(instructionSetSupported(InstructionSet::sse2));
    EXPECT_TRUE(instructionSetSupported(defaultInstructionSet()));
    // TOLVANE_ISA, when it names a set this processor has, is the default.
    InstructionSet forced;
    // getenv returns null when the variable is not set. The parser refuses that, and the && then
    // keeps forced from being read uninitialised.
    if (parseInstructionSet(std::getenv("TOLVANE_ISA"), forced) && instructionSetSupported(forced)) {
        EXPECT_EQ(defaultInstructionSet(), forced);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, InstructionSetExactness, ::testing::ValuesIn(kInstructionSets),
                         [](const ::testing::TestParamInfo<InstructionSet>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // suffixes, so the set names have to keep to them.
                             return std::string(instructionSetName(param.param));
                         });

} // namespace
} // namespace tolvane
