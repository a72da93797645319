/*
 * Runs a RandomDelay against five voices and checks the delays it writes into them. Three
 * oscillators, each with an x and a y, advance 1000 times a second whatever the sample rate; their
 * x values are mixed with fixed weights around a centre for each path, and the result is divided
 * by 16. update is called once per sample and does the work only when its phase is due. The tests
 * follow that from the exact first step to the range reached over a minute.
 */
#include "RandomDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tolvane {
namespace {

// The order here is the index order of the expected, centre and weight tables below, so they have
// to change together. The primary of voice 0 is left out because it has no delay.
std::array<float, 9> delaysOf(const std::array<Voice, 5>& v) {
    return {v[1].primary.delay,   v[1].secondary.delay, v[2].primary.delay,
            v[2].secondary.delay, v[3].primary.delay,   v[3].secondary.delay,
            v[4].primary.delay,   v[4].secondary.delay, v[0].secondary.delay};
}

TEST(RandomDelay, FirstUpdateAfterReset) {
    RandomDelay rd;
    rd.init(44100.0f);
    std::array<Voice, 5> voices;
    // The depth must be 1 for the full swing to show, since at 0 the primaries and the secondary
    // of voice 0 get no delay at all.
    for (auto& v : voices) v.randomDepth = 1.0f;
    rd.update(voices.data());
    // Gain 61438/32768 at amplitude 8192: all three jump to 15359.5.
    EXPECT_FLOAT_EQ(rd.x1, 15359.5f);
    EXPECT_FLOAT_EQ(rd.x2, 15359.5f);
    EXPECT_FLOAT_EQ(rd.x3, 15359.5f);
    EXPECT_NEAR(rd.y1, -61438.0 / 32768.0 * rd.e1 * 15359.5, 1e-3);
    const double x = 15359.5 / 32768.0;
    const double m[5] = {(10471 + 5485 + 1828) * x, (-7828 + 6765 + 2125) * x, (8932 + 5215 - 2419) * x,
                         (-11328 + 1865 - 3639) * x, (6545 + 8276 - 3111) * x};
    // The first four mixes each serve two paths with opposite signs, so one delay grows as its
    // partner shrinks. With m[0] about 8336, path 0 gets (15360 + 8336) / 16 = 1481 and path 4
    // gets (13549 - 8336) / 16 = 325.8.
    const double expected[9] = {(15360 + m[0]) / 16, (12934 + m[1]) / 16, (16731 + m[2]) / 16,
                                (12465 + m[3]) / 16, (13549 - m[0]) / 16, (11977 - m[2]) / 16,
                                (12345 - m[3]) / 16, (13123 - m[1]) / 16, (14111 + m[4]) / 16};
    const auto d = delaysOf(voices);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(d[k], expected[k], 0.01) << k;
    EXPECT_NEAR(rd.phase, 1000.0 / 44100.0, 1e-7);
}

TEST(RandomDelay, UpdateCadence) {
    for (float rate : {44100.0f, 48000.0f, 8000.0f}) {
        RandomDelay rd;
        rd.init(rate);
        std::array<Voice, 5> voices;
        std::vector<int> updates;
        for (int i = 0; i < static_cast<int>(rate); ++i) {
            const float before = rd.x1;
            rd.update(voices.data());
            // An update is recognised by the change it makes to x1.
            if (rd.x1 != before) updates.push_back(i);
        }
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates[0], 0);
        EXPECT_NEAR(static_cast<double>(updates.size()), 1000.0, 1.0) << rate;
        const double mean = rate / 1000.0;
        for (std::size_t k = 1; k < updates.size(); ++k) {
            // At 44.1 kHz the mean gap is 44.1, so only 44 or 45 may occur; at 8 kHz it is exactly
            // 8, and the margin of 0.01 widens the range to 7 to 9.
            const int gap = updates[k] - updates[k - 1];
            // The phase carries the fraction; float rounding may move an integral mean by one sample.
            ASSERT_GE(gap, static_cast<int>(std::floor(mean - 0.01))) << rate;
            ASSERT_LE(gap, static_cast<int>(std::ceil(mean + 0.01))) << rate;
        }
    }
}

TEST(RandomDelay, DelaysStayInTheirRanges) {
    RandomDelay rd;
    rd.init(44100.0f);
    std::array<Voice, 5> voices;
    for (auto& v : voices) v.randomDepth = 1.0f;
    // Centres and mix weights by path, as the delays are laid out in delaysOf().
    const double centre[9] = {15360, 12934, 16731, 12465, 13549, 11977, 12345, 13123, 14111};
    // Each weight is the sum of the absolute mix factors of its path, for example 10471 + 5485 +
    // 1828 = 17784, the swing when all three oscillators peak together with matching signs.
    const double weight[9] = {17784, 16718, 16566, 16832, 17784, 16566, 16832, 16718, 17932};
    std::array<float, 9> lo, hi;
    lo.fill(1e9f);
    hi.fill(-1e9f);
    float amplitude = 0.0f;
    for (int i = 0; i < 44100 * 60; ++i) {
        rd.update(voices.data());
        if (i < 44100) continue; // amplitude build-up
        // The radius from x and y gives the amplitude at any point of the cycle, where x alone
        // would show it only at a peak.
        amplitude = std::max(amplitude, std::sqrt(rd.x1 * rd.x1 + rd.y1 * rd.y1));
        const auto d = delaysOf(voices);
        for (int k = 0; k < 9; ++k) {
            lo[k] = std::min(lo[k], d[k]);
            hi[k] = std::max(hi[k], d[k]);
        }
    }
    EXPECT_GT(amplitude, 22000.0f);
    EXPECT_LT(amplitude, 24500.0f);
    for (int k = 0; k < 9; ++k) {
        const double bound = 24500.0 * weight[k] / 32768.0;
        // This check is needed beside the bound below, which reaches under zero for some paths:
        // path 5 allows (11977 - 12386) / 16, about -26.
        EXPECT_GT(lo[k], 0.0f) << k;
        EXPECT_GE(lo[k], (centre[k] - bound) / 16.0) << k;
        EXPECT_LE(hi[k], (centre[k] + bound) / 16.0) << k;
        EXPECT_GT(hi[k] - lo[k], 600.0f) << k; // they really drift
    }
}

TEST(RandomDelay, DepthZeroStopsPrimariesNotDoubles) {
    RandomDelay rd;
    rd.init(44100.0f);
    std::array<Voice, 5> voices;
    std::vector<float> doubles;
    for (int i = 0; i < 44100 * 3; ++i) {
        rd.update(voices.data());
        for (int v = 1; v <= 4; ++v) ASSERT_EQ(voices[v].primary.delay, 0.0f);
        ASSERT_EQ(voices[0].secondary.delay, 0.0f);
        // One value every 0.1 s, 30 in all, is enough to show the drift.
        if (i % 4410 == 0) doubles.push_back(voices[1].secondary.delay);
    }
    const auto mm = std::minmax_element(doubles.begin(), doubles.end());
    EXPECT_GT(*mm.second - *mm.first, 100.0f);
    EXPECT_EQ(voices[0].primary.delay, 0.0f); // the direct path has no delay
}

TEST(RandomDelay, ResetRestartsInPhase) {
    RandomDelay rd;
    rd.init(44100.0f);
    std::array<Voice, 5> voices;
    for (int i = 0; i < 5000; ++i) rd.update(voices.data());
    // A new rate changes only the step, so x1 must not fall back to its starting value here.
    rd.setRate(48000.0f); // state continues
    EXPECT_NE(rd.x1, 8192.0f);
    rd.reset();
    EXPECT_EQ(rd.x1, 8192.0f);
    EXPECT_EQ(rd.y3, 0.0f);
    // A phase of 1 makes the next update call due at once, as after init.
    EXPECT_EQ(rd.phase, 1.0f);
    EXPECT_FLOAT_EQ(rd.step, 1000.0f / 48000.0f);
}

} // namespace
} // namespace tolvane
