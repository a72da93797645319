/*
 * Tests how a musical key is found from singing and how it is put into words. Pitches reach a
 * KeyFinder in three ways: straight from add, from a PitchTrack that hears a synthetic voice, and
 * as MIDI messages through a LeadListener. The finder weighs each pitch by the seconds it was
 * held, and rank gives the likeliest keys with their confidence, over the whole take or over a
 * recent window. Silence has to be reported too, since it moves the window on. The remaining tests
 * check the key names, the advice text and the note names.
 */
#include "KeyFinder.h"
#include "NoteFollower.h"
#include "PitchTrack.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane {
namespace keys {
// GoogleTest finds this by the argument's namespace, so it has to be in keys beside Key; a failed
// comparison then prints the key's name.
void PrintTo(const Key& k, std::ostream* os) {
    *os << keyName(k);
}
} // namespace keys
namespace {

using keys::Key;
using keys::KeyChoice;
using keys::KeyFinder;
using keys::Span;

constexpr double kRate = 44100.0;

// The tonic counts semitones from C, so key(4, true) is E minor.
Key key(int tonic, bool minor) {
    Key k;
    k.tonic = tonic;
    k.minor = minor;
    return k;
}

// The three likeliest keys at the end of the listening, and when the first of them settled.
struct Listening {
    KeyChoice best[3];
    double secondsToRight = -1.0; // sung seconds after which the take's likeliest key stayed right
};

// Sings the voice into the real tracker and the tracker's locked pitches into a key finder, for the given
// seconds of voiced singing.
Listening listen(const signals::SyntheticVoice& voice, Key expected, double singingSeconds,
                 KeyFinder& finder) {
    // Every sample adds its 1/44100 s either as pitch or as silence. The finder is not reset, so a
    // second call goes on with the same take, while the count of voiced samples starts again from
    // 0.
    PitchTrack tracker;
    tracker.init(static_cast<float>(kRate));
    Listening result;
    bool locked = false;
    long voiced = 0;
    const double dt = 1.0 / kRate;
    const long chunk = static_cast<long>(0.25 * kRate);
    for (std::size_t i = 0; i < voice.samples().size(); ++i) {
        // process returns true only when it has something to report, so locked holds the last
        // answer for the samples between.
        if (tracker.process(voice.samples()[i])) locked = !tracker.unvoiced && tracker.note > 0.0f;
        if (locked) {
            finder.add(tracker.note, dt);
            ++voiced;
        } else {
            finder.addSilence(dt);
        }
        // Ranks once per quarter second of singing, 11025 voiced samples. Without the check on
        // locked, a pause that starts just on a multiple would rank again at each of its samples.
        if (voiced > 0 && voiced % chunk == 0 && locked) {
            KeyChoice first;
            finder.rank(Span::take, &first, 1);
            if (first.key != expected) {
                // One wrong answer cancels the time noted before, so the time that remains is the
                // start of the last unbroken stretch of right answers.
                result.secondsToRight = -1.0;
            } else if (result.secondsToRight < 0.0) {
                result.secondsToRight = static_cast<double>(voiced) / kRate;
            }
        }
        if (static_cast<double>(voiced) / kRate >= singingSeconds) break;
    }
    finder.rank(Span::take, result.best, 3);
    return result;
}

signals::SyntheticVoice keyVoice(Key k, std::uint32_t seed, bool tonal = true) {
    signals::SyntheticVoiceOptions o;
    o.seed = seed;
    o.tonic = k.tonic;
    o.minor = k.minor;
    o.tonal = tonal;
    o.passingNotes = 0.3;
    o.noteCount = 26; // well over ten seconds of singing
    return signals::SyntheticVoice(o);
}

TEST(KeyFinder, FindsTheKeyOfTenMelodiesFromTenSecondsOfSinging) {
    // Melody m is sung with seed 11 + m, so the outcome repeats from run to run. Two entries, E
    // minor with seed 11 and G major with seed 12, return in the next test.
    const Key melodies[] = {key(4, true), key(7, false), key(6, false), key(10, true), key(2, false),
                            key(1, true), key(8, false), key(5, true),  key(9, false), key(11, true)};
    int right = 0;
    double slowest = 0.0;
    for (std::size_t m = 0; m < std::size(melodies); ++m) {
        const Key k = melodies[m];
        KeyFinder finder;
        const Listening heard = listen(keyVoice(k, static_cast<std::uint32_t>(11 + m)), k, 10.0, finder);
        // Makes sure that the voice was long enough and that the loop in listen ended by its
        // limit, not because the samples ran out.
        ASSERT_NEAR(finder.heldSeconds(Span::take), 10.0, 0.01);
        const bool ok = heard.best[0].key == k;
        right += ok ? 1 : 0;
        if (ok && heard.secondsToRight > slowest) slowest = heard.secondsToRight;
        std::printf("%-9s heard %-9s %.2f (then %s %.2f), right from %.2f s\n", keys::keyName(k),
                    keys::keyName(heard.best[0].key), heard.best[0].confidence,
                    keys::keyName(heard.best[1].key), heard.best[1].confidence, heard.secondsToRight);
    }
    std::printf("%d of 10 right; the right ones after at most %.2f s of singing\n", right, slowest);
    // One melody of the ten may be heard in another key.
    EXPECT_GE(right, 9);
}

TEST(KeyFinder, AMelodyBetweenRelativeKeysSaysSoThroughTheConfidence) {
    // Five seconds centred on G major, then five on E minor: the same notes, two centres.
    KeyFinder both;
    listen(keyVoice(key(7, false), 12), key(7, false), 5.0, both);
    const Listening mixed = listen(keyVoice(key(4, true), 11), key(4, true), 5.0, both);
    const Key pair[2] = {mixed.best[0].key, mixed.best[1].key};
    // Either order will do, since both centres were sung equally long; what matters is that these
    // two keys come first.
    EXPECT_TRUE((pair[0] == key(7, false) && pair[1] == key(4, true)) ||
                (pair[0] == key(4, true) && pair[1] == key(7, false)))
        << keys::keyName(pair[0]) << " / " << keys::keyName(pair[1]);
    // Doubt has to show in the numbers: the second key gets close to half of the first one's
    // confidence or more, and the first stays under 0.65. The single melodies below must instead
    // exceed 0.75 and leave the second key under 0.3 of that.
    EXPECT_GT(mixed.best[1].confidence, 0.45 * mixed.best[0].confidence);
    EXPECT_LT(mixed.best[0].confidence, 0.65);
    std::printf("G major then E minor: %s %.2f, %s %.2f\n", keys::keyName(pair[0]), mixed.best[0].confidence,
                keys::keyName(pair[1]), mixed.best[1].confidence);

    // Either centre alone leaves the other far behind.
    for (const Key k : {key(7, false), key(4, true)}) {
        KeyFinder clear;
        const Listening one = listen(keyVoice(k, k.minor ? 11 : 12), k, 10.0, clear);
        EXPECT_EQ(one.best[0].key, k);
        EXPECT_LT(one.best[1].confidence, 0.3 * one.best[0].confidence);
        EXPECT_GT(one.best[0].confidence, 0.75);
    }
}

// Holds the notes of a scale, each for the given seconds.
void singScale(KeyFinder& f, int tonic, bool minor, double seconds) {
    // Both patterns have eleven notes and return to the tonic, third and fifth, which gives the
    // key its centre: of the eleven, three are the tonic and two each the third and the fifth. The
    // minor one uses the raised seventh, 11. One call at 0.5 s a note holds 5.5 s.
    static const int major[] = {0, 2, 4, 5, 7, 9, 11, 12, 7, 4, 0};
    static const int minorScale[] = {0, 2, 3, 5, 7, 8, 11, 12, 7, 3, 0};
    for (int step : minor ? minorScale : major) f.add(60 + tonic + step, seconds);
}

// The take has 22 s of C major against 8.8 s of F# major, so it stays with C. The window has
// dropped enough of the older notes to answer F#.
TEST(KeyFinder, TheWindowFollowsAKeyChangeWhileTheTakeRemembers) {
    KeyFinder f;
    for (int r = 0; r < 4; ++r) singScale(f, 0, false, 0.5); // 22 s of C major
    for (int r = 0; r < 2; ++r) singScale(f, 6, false, 0.4); // 8.8 s of F# major
    KeyChoice take, window;
    f.rank(Span::take, &take, 1);
    f.rank(Span::window, &window, 1);
    EXPECT_EQ(take.key, key(0, false));
    EXPECT_EQ(window.key, key(6, false));
    // The window may differ from its nominal length by a little over a tenth of a second, while
    // the take has to add up exactly.
    EXPECT_NEAR(f.heldSeconds(Span::window), KeyFinder::kWindowSeconds, 0.11);
    EXPECT_NEAR(f.heldSeconds(Span::take), 22.0 + 8.8, 1e-9);

    // Silence empties the window but not the take.
    f.addSilence(1000.0);
    EXPECT_EQ(f.heldSeconds(Span::window), 0.0);
    f.rank(Span::take, &take, 1);
    EXPECT_EQ(take.key, key(0, false));
}

TEST(KeyFinder, ConfidenceNeedsEvidence) {
    KeyFinder f;
    KeyChoice c[3];
    // rank fills all three places even before any pitch was heard, so the confidence of 0 is what
    // tells a caller that the answer means nothing yet.
    ASSERT_EQ(f.rank(Span::take, c, 3), 3);
    for (const KeyChoice& k : c) EXPECT_EQ(k.confidence, 0.0);

    // One note held long tells little: a scale tells much more.
    f.add(64.2, 5.0);
    f.rank(Span::take, c, 1);
    const double oneNote = c[0].confidence;
    EXPECT_LT(oneNote, 0.25);
    f.reset();
    singScale(f, 9, true, 0.5);
    f.rank(Span::take, c, 3);
    EXPECT_EQ(c[0].key, key(9, true));
    EXPECT_GT(c[0].confidence, 0.5);
    EXPECT_GT(c[0].confidence, c[1].confidence);
    // The confidences are shares of one whole, so three keys together cannot exceed 1.
    EXPECT_LE(c[0].confidence + c[1].confidence + c[2].confidence, 1.0);

    // What is no pitch adds nothing.
    f.reset();
    f.add(-1.0, 1.0);
    f.add(200.0, 1.0);
    f.add(60.0, -1.0);
    f.add(60.0, std::numeric_limits<double>::quiet_NaN());
    // Covers a pitch below the range, one above it, a negative duration and a NaN duration. Once
    // added to a sum, a NaN would stay in it.
    EXPECT_EQ(f.heldSeconds(Span::take), 0.0);
}

// A minor key has the notes of the major key three semitones above it, and that is the key given
// for the Modal scales: E is 4, and 4 + 3 = 7 is G. For Bb, 10 + 3 wraps round to 1. The text
// names the heard key Db but the setting C#.
TEST(KeyFinder, NamesKeysAndTheSettingsThatGiveThem) {
    struct Case {
        Key key;
        const char* advice;
    };
    const Case cases[] = {
        {key(4, true),
         "E minor: key G with the Modal scales, or key E with the Harmonic/Melodic Minor scales"},
        {key(7, false), "G major: key G with the Modal scales"},
        {key(1, false), "Db major: key C# with the Modal scales"},
        {key(10, true),
         "Bb minor: key C# with the Modal scales, or key A# with the Harmonic/Melodic Minor scales"},
        {key(6, true),
         "F# minor: key A with the Modal scales, or key F# with the Harmonic/Melodic Minor scales"},
        {key(3, false), "Eb major: key D# with the Modal scales"},
        {key(8, true),
         "G# minor: key B with the Modal scales, or key G# with the Harmonic/Melodic Minor scales"},
    };
    for (const Case& c : cases) {
        char text[128];
        const std::size_t n = keys::keyAdvice(c.key, text, sizeof text);
        EXPECT_STREQ(text, c.advice);
        EXPECT_EQ(n, std::string(c.advice).size());
    }
    // A short buffer gets a cut, terminated text and the length it would need.
    char small[8];
    // The 8 bytes hold the seven characters of "G major" and the terminator. The return value is
    // the length of the whole text, as with snprintf, so a caller can detect the cut.
    EXPECT_EQ(keys::keyAdvice(key(7, false), small, sizeof small), std::string(cases[1].advice).size());
    EXPECT_STREQ(small, "G major");
}

TEST(LeadListener, HearsHeldPitchesFromNotesAndBends) {
    KeyFinder f;
    keys::LeadListener lead(f);
    // Channels count from 0, as in the low four bits of the status byte: 3 matches 0x93, 0xE3 and
    // 0x83.
    lead.setChannel(3);
    const unsigned char on[] = {0x93, 60, 100}, bend[] = {0xE3, 0x00, 0x60}, off[] = {0x83, 60, 0},
                        elsewhere[] = {0x90, 67, 100}, zero[] = {0x93, 62, 0}, again[] = {0x93, 62, 90};
    lead.message(0.5, on, 3);
    lead.message(1.0, elsewhere, 3); // another channel
    lead.message(1.5, bend, 3);      // +1 semitone: 0x3000 = 8192 + 4096
    EXPECT_DOUBLE_EQ(lead.pitch(), 61.0);
    lead.message(2.5, off, 3);
    lead.message(3.0, again, 3);
    lead.message(3.25, zero, 3); // velocity 0 ends it
    EXPECT_FALSE(lead.sounding());
    // Closes the listening at 4.0 s. Nothing sounds any more, so no time is added.
    lead.finish(4.0);
    double h[12];
    f.histogram(Span::take, h);
    EXPECT_DOUBLE_EQ(h[0], 1.0);
    EXPECT_DOUBLE_EQ(h[1], 1.0);
    EXPECT_DOUBLE_EQ(h[3], 0.25); // 62 bent up a semitone
    EXPECT_DOUBLE_EQ(f.heldSeconds(Span::take), 2.25);
}

TEST(LeadListener, TheKeyHeardThroughMidiOutIsTheKeyHeardFromTheTracker) {
    // The plug-in's way: tracker -> lead notes and bends -> a host's listener -> key finder.
    const Key k = key(4, true);
    const signals::SyntheticVoice voice = keyVoice(k, 11);
    PitchTrack tracker;
    tracker.init(static_cast<float>(kRate));
    NoteFollower follower;
    follower.setSampleRate(kRate);
    KeyFinder heard;
    keys::LeadListener listener(heard);
    MidiOutBuffer out;
    bool locked = false;
    const std::int64_t n = static_cast<std::int64_t>(voice.samples().size());
    for (std::int64_t start = 0; start < n; start += 512) {
        // The buffer holds one block of 512 samples. Its messages must reach the listener before
        // the next clear.
        out.clear();
        for (int i = 0; i < 512 && start + i < n; ++i) {
            if (tracker.process(voice.samples()[static_cast<std::size_t>(start + i)]))
                locked = !tracker.unvoiced && tracker.note > 0.0f;
            // Called for unlocked samples as well, with locked false, so that the follower learns
            // when the singing stops.
            follower.update(out, start + i, i, locked, tracker.note);
        }
        // An event's offset counts from the start of its block, so start is added before the
        // division gives seconds since the beginning.
        for (int e = 0; e < out.count(); ++e)
            listener.message(static_cast<double>(start + out[e].offset) / kRate, out[e].bytes, 3);
    }
    // Supplies the end time, so that a note still sounding after the last block is counted up to
    // there.
    listener.finish(static_cast<double>(n) / kRate);
    KeyChoice best[2];
    heard.rank(Span::take, best, 2);
    EXPECT_EQ(best[0].key, k);
    EXPECT_GT(best[0].confidence, 2.0 * best[1].confidence);
}

TEST(LeadListener, NamesTheNoteAndCents) {
    const struct {
        double pitch;
        const char* text;
    } cases[] = {{57.12, "A3 +12 cents"},
                 {72.97, "C#5 -3 cents"},
                 {60.0, "C4 +0 cents"},
                 {59.5, "C4 -50 cents"},
                 {11.6, "C0 -40 cents"}};
    for (const auto& c : cases) {
        char text[32];
        keys::noteAndCents(c.pitch, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.pitch;
    }
}

} // namespace
} // namespace tolvane
