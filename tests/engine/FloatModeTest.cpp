// The engine flushes denormals while it runs, whatever mode the host's thread is in, and leaves that mode
// (control bits and status flags) exactly as it found it, whichever of them it had to change.
#include "CorinEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2_MATH__) || defined(_M_X64)
#include <xmmintrin.h>

namespace tolvane {
namespace {

constexpr unsigned int kDefault = 0x1F80u; // every exception masked, round to nearest, no flushing
constexpr unsigned int kFtz = 0x8000u;
constexpr unsigned int kDaz = 0x0040u;
constexpr unsigned int kStatus = 0x003Fu; // the sticky exception flags
constexpr unsigned int kTowardZero = 0x6000u;

// A sung-like tone whose quiet stretches fall into the denormal range, and plain denormals between.
std::vector<float> input(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double tone = 0.4 * std::sin(2.0 * 3.14159265358979 * 196.0 * i / 44100.0);
        const double fade = (i / 700) % 3 == 2 ? 5e-38 : 1.0;
        x[static_cast<std::size_t>(i)] = i % 997 == 5 ? 3e-41f : static_cast<float>(tone * fade);
    }
    return x;
}

struct Render {
    std::vector<float> left, right;
    std::vector<unsigned int> modeAfter; // the register after each call
};

// Blocks of 1, 7 and 64 frames, with the host's thread in `hostMode` before every call.
Render render(unsigned int hostMode, bool refined) {
    const unsigned int outside = _mm_getcsr();
    CorinEngine e;
    e.init(44100.0f);
    for (int v = 0; v < 5; ++v) {
        e.setControl(EngineControl::random, static_cast<float>(v), 30.0f);
        e.setControl(EngineControl::priGainLeft, static_cast<float>(v), 0.5f);
        e.setControl(EngineControl::priGainRight, static_cast<float>(v), 0.5f);
    }
    if (refined) {
        e.setControl(EngineControl::engine, 1.0f, 0.0f);
        e.prepare();
    }
    const std::vector<float> x = input(6000);
    Render r;
    r.left.resize(x.size());
    r.right.resize(x.size());
    const int blocks[] = {1, 7, 64};
    int done = 0;
    for (int k = 0; done < static_cast<int>(x.size()); ++k) {
        const int n = std::min(blocks[k % 3], static_cast<int>(x.size()) - done);
        _mm_setcsr(hostMode);
        e.process(n, x.data() + done, 1, r.left.data() + done, r.right.data() + done, 1);
        r.modeAfter.push_back(_mm_getcsr());
        _mm_setcsr(outside);
        done += n;
    }
    return r;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct HostMode {
    const char* name;
    unsigned int mode;
};

class EngineFloatMode : public ::testing::TestWithParam<bool> {};

TEST_P(EngineFloatMode, EveryHostModeIsKeptAndHearsTheSameBits) {
    const HostMode modes[] = {
        {"default", kDefault},
        {"default, every flag raised", kDefault | kStatus},
        {"flushing", kDefault | kFtz | kDaz},
        {"flushing, every flag raised", kDefault | kFtz | kDaz | kStatus},
        {"flush-to-zero only", kDefault | kFtz},
        {"denormals-are-zero only", kDefault | kDaz},
        {"flushing, rounding toward zero", kDefault | kFtz | kDaz | kTowardZero},
    };
    const Render reference = render(kDefault, GetParam());
    for (const HostMode& host : modes) {
        const Render r = render(host.mode, GetParam());
        for (std::size_t k = 0; k < r.modeAfter.size(); ++k) {
            // Flags the engine raised are not the host's: they are gone, and the host's own stay.
            ASSERT_EQ(r.modeAfter[k], host.mode) << host.name << ", call " << k;
        }
        if ((host.mode & kTowardZero) == 0) {
            EXPECT_TRUE(sameBits(r.left, reference.left) && sameBits(r.right, reference.right)) << host.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineFloatMode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Refined" : "Classic";
                         });

} // namespace
} // namespace tolvane

#endif
