/*
 * Runs the engine, the chord voicing, the key finder and the note follower and checks that they
 * take no heap memory once set up. Each of these tests prepares its objects and buffers first and
 * only then opens an AllocationScope, which counts from its construction; anything allocated after
 * that point would be blamed on the code under test. The first test shows that the counter does
 * see allocations, without which a count of zero would prove nothing.
 */
#include "AllocationCounter.h"
#include "ChordVoicing.h"
#include "CorinEngine.h"
#include "HarmonyData.h"
#include "KeyFinder.h"
#include "NoteFollower.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace {

void* volatile sink; // keeps the compiler from eliding the allocations below

TEST(AllocationCounter, CountsOnlyInsideAScope) {
    // Made before the scope and deleted inside it, so it adds nothing: only the two allocations of
    // p and a count, and deletes do not.
    std::vector<int>* outside = new std::vector<int>(10);
    test::AllocationScope scope;
    EXPECT_EQ(scope.count(), 0u);
    auto* p = new int(3);
    auto* a = new double[4];
    sink = p;
    sink = a;
    delete p;
    delete[] a;
    EXPECT_EQ(scope.count(), 2u);
    delete outside;
}

TEST(EngineAllocations, NoneAfterInit) {
    const signals::SyntheticVoice voice;
    const std::vector<float>& x = voice.samples();
    std::vector<float> left(x.size()), right(x.size());
    CorinEngine engine;
    engine.init(44100.0f);
    int values[12];
    parseScaleString(scaleStrings[20], values, false);

    test::AllocationScope scope;
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        for (EngineControl g : {EngineControl::priGainLeft, EngineControl::priGainRight,
                                EngineControl::secGainLeft, EngineControl::secGainRight})
            engine.setControl(g, f, 0.7f);
        engine.setControl(EngineControl::random, f, 60.0f);
        engine.setControl(EngineControl::formant, f, 10.0f);
        engine.setControl(EngineControl::quantize, f, 50.0f);
        engine.setControl(EngineControl::midi, f, 64.0f);
    }
    engine.setControl(EngineControl::basekey, 2.0f, 0.0f);
    engine.setControl(EngineControl::tune, 442.0f, 0.0f);
    engine.setControl(EngineControl::pitchtrackGain, 1.5f, 0.0f);
    engine.setControl(EngineControl::none, 1.0f, 1.0f);
    for (int v = 1; v <= 4; ++v) engine.setScale(v, values, kScaleGap);
    // Host-sized blocks, a rate change and a reset in between.
    const int n = static_cast<int>(x.size());
    for (int i = 0, k = 0; i < n; i += 512, ++k) {
        const int count = i + 512 <= n ? 512 : n - i;
        engine.process(count, x.data() + i, 1, left.data() + i, right.data() + i, 1);
        // Both calls are reached only if the voice is longer than 80 * 512 = 40960 samples.
        if (k == 40) engine.setRate(48000.0f);
        if (k == 80) engine.reset();
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(EngineAllocations, NoneInChordVoicingKeyFindingOrMidiOut) {
    NoteFollower lead;
    lead.setSampleRate(48000.0);
    MidiOutBuffer out;
    ChordVoicing chords;
    chords.setSampleRate(48000.0);
    chords.setVoices(0xF);
    keys::KeyFinder finder;
    test::AllocationScope scope;
    std::int64_t now = 0;
    // The settings repeat with different periods, so they meet in changing combinations. A round
    // plays one to six distinct notes on four voices: fewer, as many and more.
    for (int round = 0; round < 50; ++round) {
        chords.setSpare(round % 2 ? ChordVoicing::Spare::silent : ChordVoicing::Spare::doubled);
        chords.setRelease(round % 3 ? ChordVoicing::Release::fade : ChordVoicing::Release::hold);
        chords.sustain(now, round % 5 == 0);
        for (int n = 0; n < 1 + round % 6; ++n) chords.noteOn(now + n, 48 + (round * 7 + n * 4) % 30);
        // 2000 samples are about 42 ms at 48 kHz, longer than the 20 ms a chord gathers, so the
        // pending change is applied within the scope.
        now += 2000;
        chords.advanceTo(now);
        for (int n = 0; n < 128; ++n) chords.noteOff(now, n);
        now += 2000;
        chords.advanceTo(now);
        finder.add(60.0 + round % 12, 0.3);
        finder.addSilence(0.05);
        keys::KeyChoice best[3];
        finder.rank(round % 2 ? keys::Span::take : keys::Span::window, best, 3);
        out.clear();
        // The pitch moves a semitone every 40 samples, so notes change within the block; every
        // seventh round passes false instead. Times still rise from round to round, as now
        // advances by 4000.
        for (int i = 0; i < 512; ++i) lead.update(out, now + i, i, round % 7 != 0, 50.0 + (i / 40) % 5);
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
} // namespace tolvane
