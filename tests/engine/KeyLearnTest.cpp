#include "KeyLearn.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace tolvane {
namespace {

keys::Key key(int tonic, bool minor) {
    keys::Key k;
    k.tonic = tonic;
    k.minor = minor;
    return k;
}

TEST(KeyLearn, ScaleTablesAreWrittenFromAMajorOrAMinorTonic) {
    const struct {
        int scale;
        KeyFamily family;
    } cases[] = {
        {0, KeyFamily::any},    {1, KeyFamily::any},    {2, KeyFamily::any},    {3, KeyFamily::major},
        {7, KeyFamily::major},  {8, KeyFamily::minor},  {9, KeyFamily::minor},  {14, KeyFamily::major},
        {15, KeyFamily::minor}, {17, KeyFamily::major}, {18, KeyFamily::minor}, {19, KeyFamily::any},
        {20, KeyFamily::major}, {25, KeyFamily::minor}, {26, KeyFamily::minor}, {31, KeyFamily::major},
        {33, KeyFamily::minor}, {34, KeyFamily::major}, {35, KeyFamily::minor}, {36, KeyFamily::any},
        {37, KeyFamily::any},   {-1, KeyFamily::any}};
    for (const auto& c : cases) EXPECT_EQ(scaleKeyFamily(c.scale), c.family) << c.scale;
}

TEST(KeyLearn, TheKeySettingFollowsTheScalesInUse) {
    const struct {
        keys::Key heard;
        std::vector<int> scales;
        int setting;
    } cases[] = {
        {key(4, true), {20}, 7},           // E minor, High 3rd|Modal 1: key G
        {key(4, true), {25}, 4},           // High 3rd|Harmonic Minor: key E
        {key(4, true), {20, 25, 26}, 4},   // more minor-key tables
        {key(4, true), {20, 10, 25}, 7},   // more major-key tables
        {key(4, true), {20, 25}, 7},       // a tie: the major-key tables
        {key(4, true), {0, 1, 19, 36}, 7}, // none of either
        {key(9, true), {}, 0},             // A minor: key C
        {key(7, false), {25}, 7},          // a major key keeps its tonic
        {key(10, true), {20}, 1},          // Bb minor: key C#
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keySettingFor(c.heard, c.scales.data(), static_cast<int>(c.scales.size())), c.setting)
            << keys::keyName(c.heard) << " with " << c.scales.size() << " scales";
    }
}

// Sings a synthetic melody into the tracker and the learner, polling every 100 ms; the sung seconds at
// which it decided, or -1.
double learn(KeyLearn& learner, const signals::SyntheticVoice& voice, double seconds) {
    PitchTrack tracker;
    tracker.init(44100.0f);
    bool locked = false;
    long voiced = 0;
    for (std::size_t i = 0; i < voice.samples().size() && voiced < static_cast<long>(seconds * 44100.0);
         ++i) {
        if (tracker.process(voice.samples()[i])) locked = !tracker.unvoiced && tracker.note > 0.0f;
        learner.add(locked, tracker.note, 1.0 / 44100.0);
        voiced += locked ? 1 : 0;
        if (i % 4410 == 0 && learner.poll()) return static_cast<double>(voiced) / 44100.0;
    }
    return -1.0;
}

signals::SyntheticVoice melody(keys::Key k, std::uint32_t seed, bool tonal = true) {
    signals::SyntheticVoiceOptions o;
    o.seed = seed;
    o.tonic = k.tonic;
    o.minor = k.minor;
    o.tonal = tonal;
    o.passingNotes = 0.3;
    o.noteCount = 26;
    return signals::SyntheticVoice(o);
}

TEST(KeyLearn, DecidesOnAClearMelodyAndNotOnAnAmbiguousOne) {
    KeyLearn clear;
    clear.start();
    const double when = learn(clear, melody(key(4, true), 11), 10.0);
    std::printf("E minor decided after %.1f s of singing\n", when);
    ASSERT_GE(when, KeyLearn::kLeastSeconds);
    EXPECT_EQ(clear.heard().key, key(4, true));
    EXPECT_GE(clear.heard().confidence, KeyLearn::kThreshold);
    // What comes after a decision changes nothing until listening starts again.
    learn(clear, melody(key(7, false), 12), 5.0);
    EXPECT_EQ(clear.heard().key, key(4, true));
    clear.start();
    EXPECT_FALSE(clear.decided());

    // A long held note, however clean, is no key; nor is a clear melody heard for less than four seconds.
    KeyLearn oneNote;
    oneNote.start();
    for (int k = 0; k < 100; ++k) {
        oneNote.add(true, 64.1, 0.1);
        EXPECT_FALSE(oneNote.poll());
    }
    KeyLearn early;
    early.start();
    EXPECT_LT(learn(early, melody(key(4, true), 11), KeyLearn::kLeastSeconds - 0.2), 0.0);
}

} // namespace
} // namespace tolvane
