// "key learn" through the core: the singer's key sets "key" for the scales in use, as an automation the
// host hears, and switches itself off.
#include "CorinKeyboard.h"
#include "ShellTestSupport.h"
#include "SungMelodies.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace tolvane {
namespace {

using test::RecordingEffect;

void setPlain(RecordingEffect& effect, int row, int value) {
    effect.setParameter(row, static_cast<float>(corinParamTable[row].normalizedValue(value)));
}

int plainKey(RecordingEffect& effect) {
    return static_cast<int>(corinParamTable[kParamKey].plainValue(effect.getParameter(kParamKey)));
}

// Sings an E minor melody into the effect in blocks of 512 frames; the seconds sung when "key learn" went
// off, or -1.
double sing(RecordingEffect& effect, double seconds) {
    const signals::SyntheticVoice voice(test::eMinorMelody());
    const std::vector<float>& samples = voice.samples();
    const std::size_t total = std::min(samples.size(), static_cast<std::size_t>(seconds * 44100.0));
    constexpr int kBlock = 512;
    test::StereoBuffers buffers(kBlock);
    double decided = -1.0;
    for (std::size_t at = 0; at + kBlock <= total; at += kBlock) {
        std::copy(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + kBlock),
                  buffers.in[0].begin());
        buffers.in[1] = buffers.in[0];
        const bool learning = effect.getParameter(kParamKeyLearn) >= 0.5f;
        effect.processReplacing(buffers.inPtr, buffers.outPtr, kBlock);
        if (learning && effect.getParameter(kParamKeyLearn) < 0.5f) {
            decided = static_cast<double>(at + kBlock) / 44100.0;
        }
    }
    return decided;
}

struct Case {
    int scale;       // of harmony voice 1, the only one on
    int expectedKey; // E minor heard: G for the tables written from a major tonic, E for the minor ones
};

TEST(KeyLearnRow, SetsTheKeyForTheScalesInUseAndSwitchesItselfOff) {
    for (const Case c : {Case{20 /* High 3rd|Modal 1 */, 7}, Case{25 /* High 3rd|Harmonic Minor */, 4}}) {
        test::hostLog() = test::HostLog{};
        auto effect = std::make_unique<RecordingEffect>();
        setPlain(*effect, voiceParam(1, kVoiceOn), 1);
        setPlain(*effect, voiceParam(1, kVoiceScale), c.scale);
        setPlain(*effect, kParamKeyLearn, 1);
        const double decided = sing(*effect, 14.0);
        std::printf("E minor heard after %.1f s of the take\n", decided);
        EXPECT_GE(decided, KeyLearn::kLeastSeconds);
        EXPECT_EQ(c.expectedKey, plainKey(*effect)) << "scale " << c.scale;
        EXPECT_EQ(0.0f, effect->getParameter(kParamKeyLearn));
        EXPECT_EQ(4 + 12, effect->keyboardState().heardKey.load());
        const auto& automations = test::hostLog().automations;
        const auto told = [&](int row) {
            return std::any_of(automations.begin(), automations.end(),
                               [row](const std::pair<int, float>& a) { return a.first == row; });
        };
        EXPECT_TRUE(told(kParamKey));
        EXPECT_TRUE(told(kParamKeyLearn));
    }
}

TEST(KeyLearnRow, OffItChangesNothing) {
    test::hostLog() = test::HostLog{};
    RecordingEffect effect;
    setPlain(effect, voiceParam(1, kVoiceOn), 1);
    setPlain(effect, voiceParam(1, kVoiceScale), 20);
    sing(effect, 14.0);
    EXPECT_EQ(0, plainKey(effect));
    EXPECT_TRUE(test::hostLog().automations.empty());
    EXPECT_EQ(-1, effect.keyboardState().heardKey.load());
}

} // namespace
} // namespace tolvane
