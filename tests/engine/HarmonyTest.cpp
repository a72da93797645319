/*
 * Checks the way from a scale's text to the periods of the shifted voices. parseScaleString turns
 * the text into twelve shifts, one for each degree above the key note, fillScaleGaps closes some
 * of the gaps, and VoiceBank::setScale stores the result as one voice's table. The bank's setPitch
 * then takes the sung note and period, and the key, tuning, quantise and detune settings decide
 * which output periods come out. The first tests call the functions on their own; the later ones
 * go through the bank and call setPitch after the settings under test. A shift of s semitones is
 * expected as input period * 2^(-s/12).
 */
#include "HarmonyData.h"
#include "HarmonyShift.h"
#include "PitchShifter.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace tolvane {
namespace {

// Marks a degree the scale leaves out. Filling may replace it with a neighbour's shift; one that
// remains becomes kNotInScale in the bank's table.
constexpr int G = kScaleGap;

// A scale's position in scaleStrings and its shift in semitones for each degree. Row 20 in key C
// sends C up 4 to E and D up 5 to G, and has a gap at C#.
struct ScaleCase {
    int index;
    std::array<int, 12> raw;
};

// Every fixed scale, parsed raw (gaps kept).
const ScaleCase kScales[] = {
    {2, {-12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12}},
    {3, {-8, G, -7, G, -9, -8, G, -7, G, -9, G, -9}},
    {4, {-7, G, -7, G, -9, -8, G, -7, G, -9, G, -9}},
    {5, {-8, G, -7, G, -9, -8, G, -8, G, -9, G, -9}},
    {6, {-8, G, -8, G, -9, -8, G, -8, G, -9, G, -9}},
    {7, {-8, G, -9, G, -9, -8, G, -8, G, -9, G, -9}},
    {8, {-9, G, -9, -8, G, -9, G, -8, -8, G, G, -9}},
    {9, {-9, G, -9, -8, G, -7, G, -8, -8, G, -8, -9}},
    {10, {-5, G, -3, G, -4, -5, G, -3, G, -4, G, -4}},
    {11, {-5, G, -3, G, -4, -3, G, -3, G, -4, G, -4}},
    {12, {-5, G, -5, G, -4, -5, G, -5, G, -5, G, -4}},
    {13, {-3, G, -3, G, -4, -5, G, -3, G, -4, G, -4}},
    {14, {-5, G, -5, G, -5, -5, G, -5, G, -5, G, -5}},
    {15, {-5, G, -3, -3, G, -3, G, -5, -3, G, G, -4}},
    {16, {-5, G, -4, -3, G, -3, G, -5, -5, G, -5, -4}},
    {17, {-1, G, -2, G, -2, -1, G, -2, G, -2, G, -2}},
    {18, {-2, G, -2, -1, G, -2, G, -2, -1, G, -2, G}},
    {19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {20, {4, G, 5, G, 3, 4, G, 5, G, 3, G, 3}},
    {21, {5, G, 5, G, 3, 4, G, 5, G, 3, G, 3}},
    {22, {4, G, 5, G, 3, 4, G, 4, G, 3, G, 3}},
    {23, {4, G, 4, G, 3, 4, G, 4, G, 3, G, 3}},
    {24, {4, G, 3, G, 3, 4, G, 4, G, 3, G, 3}},
    {25, {3, G, 3, 4, G, 3, G, 4, 4, G, G, 3}},
    {26, {3, G, 3, 4, G, 5, G, 4, 4, G, 4, 3}},
    {27, {7, G, 9, G, 8, 7, G, 9, G, 8, G, 8}},
    {28, {7, G, 9, G, 8, 9, G, 9, G, 8, G, 8}},
    {29, {7, G, 7, G, 8, 7, G, 7, G, 7, G, 8}},
    {30, {9, G, 9, G, 8, 7, G, 9, G, 8, G, 8}},
    {31, {7, G, 7, G, 7, 7, G, 7, G, 7, G, 7}},
    {32, {7, G, 9, 9, G, 9, G, 7, 9, G, G, 8}},
    {33, {7, G, 8, 9, G, 9, G, 7, 7, G, 7, 8}},
    {34, {11, G, 10, G, 10, 11, G, 10, G, 10, G, 10}},
    {35, {10, G, 10, 11, G, 10, G, 10, 11, G, 10, G}},
    {36, {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
};

// The -999 goes in first so that an entry the parser leaves unwritten does not pass for a shift of
// 0.
std::array<int, 12> parse(const char* text, bool raw) {
    std::array<int, 12> out{};
    out.fill(-999);
    parseScaleString(text, out.data(), raw);
    return out;
}

TEST(ScaleStrings, EveryFixedScaleParsesToItsTable) {
    EXPECT_STREQ(scaleStrings[0], "");
    EXPECT_STREQ(scaleStrings[1], "");
    // The rows run from index 2 to 36, which makes 35. The loop below cannot notice a row that was
    // dropped, so the count is pinned here.
    ASSERT_EQ(sizeof(kScales) / sizeof(kScales[0]), 35u);
    for (const ScaleCase& c : kScales) {
        EXPECT_EQ(parse(scaleStrings[c.index], true), c.raw) << "scale " << c.index;
    }
}

// A lone gap stays, so a fixed scale changes only where two gaps touch, which happens at degrees 9
// and 10 of these four rows. Each gap takes the nearer neighbour: in row 8, degree 9 gets the -8
// of degree 8 and degree 10 the -9 of degree 11.
TEST(ScaleStrings, GapFillingChangesOnlyTheHarmonicMinorTables) {
    struct Fill {
        int index, at9, at10;
    };
    const Fill minors[] = {{8, -8, -9}, {15, -3, -4}, {25, 4, 3}, {32, 9, 8}};
    for (const ScaleCase& c : kScales) {
        std::array<int, 12> expected = c.raw;
        for (const Fill& f : minors) {
            if (f.index == c.index) {
                expected[9] = f.at9;
                expected[10] = f.at10;
            }
        }
        EXPECT_EQ(parse(scaleStrings[c.index], false), expected) << "scale " << c.index;
    }
}

// The first note is the reference, and the notes after it fill degrees 0, 1, 2 and so on with note
// - reference - degree. In "a x c! d" the reference is 9, so c gives 0 - 9 - 0 = -9 and d gives 2
// - 9 - 1 = -8. Degrees without a note become 0, and notes past the twelfth degree are dropped.
TEST(ScaleStrings, ParserRules) {
    struct Case {
        const char* text;
        std::array<int, 12> raw;
    };
    const Case cases[] = {
        {"c e", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"* C E", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},      // a star before the reference is ignored
        {"a x c! d", {-9, -8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // other characters are ignored
        {"c -c +c", {-12, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // the octave offset accumulates
        {"c#d#", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"c c c c c c c c c c c c c c c", {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text, true), c.raw) << '"' << c.text << '"';
}

TEST(ScaleStrings, NoteLetters) {
    const std::string letters = "cdefgabCDEFGAB";
    const int values[] = {0, 2, 4, 5, 7, 9, 11};
    for (std::size_t k = 0; k < letters.size(); ++k) {
        // Reset for each letter, so that a call returning true without writing a value fails the
        // next check.
        int v = -1;
        EXPECT_TRUE(noteLetterValue(letters[k], v));
        EXPECT_EQ(v, values[k % 7]);
    }
    int v = 42;
    for (char c : std::string("hH#*-+ 1")) EXPECT_FALSE(noteLetterValue(c, v));
}

// Each gap in a run takes the shift of the nearer end, and the middle of an odd run, equally far
// from both, stays a gap. In the third case degrees 6 to 8 lie between 5 and 7: 6 takes the 5, 8
// takes the 7, and 7 stays. The last case splits ten gaps five and five across index 11.
TEST(ScaleGaps, FillRules) {
    struct Case {
        std::array<int, 12> in, out;
    };
    const Case cases[] = {
        {{G, G, G, G, G, G, G, G, G, G, G, G}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // One degree: five copies either side, the opposite degree stays a gap.
        {{G, G, G, 3, G, G, G, G, G, G, G, G}, {3, 3, 3, 3, 3, 3, 3, 3, 3, G, 3, 3}},
        // Runs of two split, runs of one stay; the walk wraps around index 11.
        {{1, G, 2, G, G, 5, G, G, G, 7, G, G}, {1, G, 2, 2, 5, 5, 5, G, 7, 7, 7, 1}},
        {{G, G, G, G, 4, 9, G, G, G, G, G, G}, {4, 4, 4, 4, 4, 9, 9, 9, 9, 9, 9, 4}},
    };
    for (const Case& c : cases) {
        std::array<int, 12> v = c.in;
        fillScaleGaps(v.data());
        EXPECT_EQ(v, c.out);
    }
}

// With T the table, r the distance from the nearest degree in the scale and w the step between the
// output notes around it, the shift is T - r + q * w * r / 2. For 60.3, T = 4, r = 0.3 and w = 5 -
// 4 + 2 = 3, giving 4 - 0.3 + 0.45 = 4.15. Degree 1 is a gap, so 61.2 is measured from degree 2: T
// = 5, r = -0.8, and 5 + 0.8 - 1.2 = 4.6.
TEST(ComputeShift, WorkedExamples) {
    ScaleTable high3{};
    const auto raw = parse(scaleStrings[20], false);
    // Gaps are turned into the table's own marker, because the entries are 8 bits wide and
    // computeShift is called here without setScale.
    for (int k = 0; k < 12; ++k)
        high3.entries[k] =
            raw[k] == G ? static_cast<std::int8_t>(kNotInScale) : static_cast<std::int8_t>(raw[k]);

    // A negative midi uses the table, and 0 means no shift. A positive one is the target note,
    // whatever q is: 64 - 60.3 = 3.7, limited to 12 semitones either way.
    struct Case {
        float x;
        float q;
        float midi;
        float shift;
    };
    // Key C, "High 3rd|Modal 1": 60.3 -> 4.15 (q 1) / 3.7 (q 0); 61.2 -> 4.6 / 5.8;
    // exact semitone gives the entry whatever the neighbours; MIDI limits.
    const Case cases[] = {
        {60.3f, 1.0f, -1.0f, 4.15f}, {60.3f, 0.0f, -1.0f, 3.7f},  {61.2f, 1.0f, -1.0f, 4.6f},
        {61.2f, 0.0f, -1.0f, 5.8f},  {64.0f, 1.0f, -1.0f, 3.0f},  {67.0f, 0.5f, -1.0f, 5.0f},
        {60.3f, 1.0f, 64.0f, 3.7f},  {60.0f, 1.0f, 80.0f, 12.0f}, {60.0f, 1.0f, 40.0f, -12.0f},
        {60.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Halves round up, and the remainder r then lies from -0.5 up to, but not including, 0.5.
        const int n = static_cast<int>(std::floor(c.x + 0.5f));
        const float r = c.x - static_cast<float>(n);
        PitchShifter sh;
        const float s = computeShift(sh, &high3, ((n % 12) + 12) % 12, 0.0f, r, 200.0f, c.q, c.x, c.midi);
        EXPECT_NEAR(s, c.shift, 2e-5) << "x " << c.x << " q " << c.q << " m " << c.midi;
        EXPECT_NEAR(sh.outputPeriod, 200.0 * std::pow(2.0, -c.shift / 12.0), 1e-3);
    }
}

TEST(ComputeShift, HalfRoundsUpAndSetsResidual) {
    VoiceBank bank;
    bank.init(44100.0f);
    bank.voices[1].quantizeFactor = 1.0f;
    // 60.5 -> n = 61, r = -0.5; degree 1 lies outside "High 3rd|Modal 1", so u = T[0] = 4, r = +0.5.
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    bank.setScale(1, values, kScaleGap);
    bank.setPitch(60.5f, 200.0f);
    // w = T[2] - T[0] + 2 = 3: s = 4 - 0.5 + 0.5 * 3 * 0.5 = 4.25.
    EXPECT_NEAR(bank.voices[1].primary.outputPeriod, 200.0 * std::pow(2.0, -4.25 / 12.0), 1e-3);
}

// The fade step is one over the shorter of the input and output periods: 200 shifted up an octave
// gives 100, and 100 shifted down an octave gives 200, so both cases step by 1/100.
TEST(ShiftPeriod, FadeStepFollowsTheShorterPeriod) {
    const GrainPeriods up = shiftPeriod(12.0f, 200.0f);
    EXPECT_FLOAT_EQ(up.outputPeriod, 100.0f);
    EXPECT_FLOAT_EQ(up.fadeStep, 0.01f);
    const GrainPeriods down = shiftPeriod(-12.0f, 100.0f);
    EXPECT_FLOAT_EQ(down.outputPeriod, 200.0f);
    EXPECT_FLOAT_EQ(down.fadeStep, 0.01f);
    const GrainPeriods none = shiftPeriod(0.0f, 150.0f);
    EXPECT_FLOAT_EQ(none.outputPeriod, 150.0f);
    EXPECT_FLOAT_EQ(none.fadeStep, 1.0f / 150.0f);
}

TEST(SetScale, SpecialCases) {
    VoiceBank bank;
    bank.init(44100.0f);
    int all100[12];
    for (int& v : all100) v = kScaleGap;
    bank.setScale(2, all100, kScaleGap);
    // Voice 2 owns table 1, as the tables leave out voice 0. A list of gaps alone becomes all
    // zeros, not twelve kNotInScale entries.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(bank.scaleTables[1][k], 0);

    int one[12];
    for (int& v : one) v = kScaleGap;
    one[4] = 3;
    bank.setScale(3, one, kScaleGap);
    // The one degree given is 4, and degree 10 is six semitones away in both directions, so it
    // alone stays outside the scale.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(bank.scaleTables[2][k], k == 10 ? kNotInScale : 3) << k;

    // -128 also marks a degree outside the scale; other values keep their low 8 bits.
    int mixed[12] = {-128, 1, 300, -5, 127, 0, 0, 0, 0, 0, 0, 0};
    bank.setScale(4, mixed, kScaleGap);
    EXPECT_EQ(bank.scaleTables[3][0], kNotInScale);
    // 300 is 256 + 44, so 44 is left in the low 8 bits.
    EXPECT_EQ(bank.scaleTables[3][2], 44);
    EXPECT_EQ(bank.scaleTables[3][3], -5);
    EXPECT_EQ(bank.scaleTables[3][4], 127);

    // Voices 0 and 5 change nothing; a null table is ignored.
    const auto before = bank.scaleTables;
    bank.setScale(0, one, kScaleGap);
    bank.setScale(5, one, kScaleGap);
    bank.setScale(1, nullptr, kScaleGap);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(std::memcmp(before[t].entries, bank.scaleTables[t].entries, 12), 0);
}

// The bank fills a list's gaps itself, and skips the fill only where it would change nothing: runs that
// wrap past index 11, lone gaps, a list of gaps alone.
TEST(SetScale, TableFollowsTheFillRules) {
    // The fourth list has its two gaps at 11 and 0, which form one run only if the walk wraps: 11
    // takes the 10 and 0 takes the 1. The fifth has lone gaps that must all stay.
    const std::array<int, 12> lists[] = {
        {G, G, G, G, G, G, G, G, G, G, G, G},   {G, G, G, 3, G, G, G, G, G, G, G, G},
        {1, G, 2, G, G, 5, G, G, G, 7, G, G},   {G, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, G},
        {G, 1, 2, G, 4, 5, G, 7, 8, G, 10, 11}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    };
    VoiceBank bank;
    bank.init(44100.0f);
    for (const auto& list : lists) {
        std::array<int, 12> filled = list;
        fillScaleGaps(filled.data());
        bank.setScale(1, list.data(), kScaleGap);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(bank.scaleTables[0][k], filled[k] == G ? kNotInScale : filled[k]) << k;
    }
}

TEST(SetPitch, DefaultTablesKeyAndTuning) {
    VoiceBank bank;
    bank.init(44100.0f);
    for (auto& v : bank.voices) v.quantizeFactor = 1.0f;
    bank.setPitch(57.0f, 200.0f);
    const float expected[] = {-5.0f, 4.0f, 7.0f, 12.0f};
    for (int v = 1; v <= 4; ++v) {
        EXPECT_NEAR(bank.voices[v].primary.outputPeriod, 200.0 * std::pow(2.0, -expected[v - 1] / 12.0),
                    1e-3);
        // No detune has been set, so the double runs at the same period as the primary.
        EXPECT_NEAR(bank.voices[v].secondary.outputPeriod, bank.voices[v].primary.outputPeriod, 1e-4);
    }
    EXPECT_TRUE(bank.pitchValid);
    EXPECT_FLOAT_EQ(bank.inputPeriod, 200.0f);

    // Key and tuning move the degree: worked case of the "High 3rd|Modal 1" table in key C,
    // a singer on A: degree 9, +3. In key G the same A is degree 2: +5.
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    bank.setScale(1, values, kScaleGap);
    bank.voices[1].quantizeFactor = 0.0f;
    bank.setPitch(57.0f, 200.0f);
    EXPECT_NEAR(bank.voices[1].primary.outputPeriod, 200.0 * std::pow(2.0, -3.0 / 12.0), 1e-3);
    // The degree is counted from the key: (57 - 7) mod 12 = 2, and the table holds +5 there.
    bank.setControl(EngineControl::basekey, 7.0f, 0.0f);
    bank.setPitch(57.0f, 200.0f);
    EXPECT_NEAR(bank.voices[1].primary.outputPeriod, 200.0 * std::pow(2.0, -5.0 / 12.0), 1e-3);
    // Tuned 0.4 semitones sharp, 57.4 is the reference's A exactly: still degree 2, no residual.
    bank.setControl(EngineControl::tune, 440.0f * std::pow(2.0f, 0.4f / 12.0f), 0.0f);
    bank.setPitch(57.4f, 200.0f);
    EXPECT_NEAR(bank.voices[1].primary.outputPeriod, 200.0 * std::pow(2.0, -5.0 / 12.0), 1e-3);
}

TEST(SetPitch, DetuneOnPrimaryAndDouble) {
    VoiceBank bank;
    bank.init(44100.0f);
    bank.setControl(EngineControl::random, 1.0f, 100.0f);
    bank.setControl(EngineControl::quantize, 1.0f, 100.0f);
    bank.setControl(EngineControl::random, 0.0f, 100.0f);
    bank.setControl(EngineControl::quantize, 0.0f, 0.0f);
    bank.setPitch(57.3f, 200.0f);
    // A random setting of 100 detunes by 100 / 1024 semitones.
    const double d = 0.09765625;
    // h1 table all -5, quantise 100: s = -5 - 0.3.
    const double s = -5.0 - (57.3f - 57.0f);
    EXPECT_NEAR(bank.voices[1].primary.outputPeriod, 200.0 * std::pow(2.0, -(s + d) / 12.0), 1e-3);
    EXPECT_NEAR(bank.voices[1].secondary.outputPeriod, 200.0 * std::pow(2.0, -(s - d) / 12.0), 1e-3);
    // Dual voice, quantise 0: only the detune, up; fade step follows the shorter output period.
    EXPECT_NEAR(bank.voices[0].secondary.outputPeriod, 200.0 * std::pow(2.0, -d / 12.0), 1e-3);
    // The detune shifts up, so the output period is a little under 200 and is the shorter one.
    EXPECT_NEAR(bank.voices[0].secondary.fadeStep, 1.0 / bank.voices[0].secondary.outputPeriod, 1e-7);
}

TEST(SetPitch, DualVoiceFollowsQuantise) {
    VoiceBank bank;
    bank.init(44100.0f);
    bank.setPitch(60.3f, 200.0f);
    EXPECT_NEAR(bank.voices[0].secondary.outputPeriod, 200.0f, 1e-3); // quantise 0: unshifted
    EXPECT_NEAR(bank.voices[0].secondary.fadeStep, 1.0f / 200.0f, 1e-7);
    bank.setControl(EngineControl::quantize, 0.0f, 100.0f);
    bank.setPitch(60.3f, 200.0f);
    // Quantise 100: down to the nearest semitone.
    EXPECT_NEAR(bank.voices[0].secondary.outputPeriod, 200.0 * std::pow(2.0, 0.3 / 12.0), 1e-3);
    // Shifting down by 0.3 lengthens the output period to about 203.5, so the input period of 200
    // sets the fade step.
    EXPECT_NEAR(bank.voices[0].secondary.fadeStep, 1.0f / 200.0f, 1e-7);
}

TEST(SetPitch, MidiModeOnAHarmonyVoice) {
    VoiceBank bank;
    bank.init(44100.0f);
    bank.setControl(EngineControl::midi, 2.0f, 64.0f);
    bank.setPitch(60.3f, 200.0f);
    EXPECT_NEAR(bank.voices[2].primary.outputPeriod, 200.0 * std::pow(2.0, -3.7 / 12.0), 1e-3);
    bank.setControl(EngineControl::midi, 2.0f, 0.0f);
    bank.setPitch(60.3f, 200.0f);
    EXPECT_NEAR(bank.voices[2].primary.outputPeriod, 200.0f, 1e-3);
}

TEST(SetPitch, NoPitchFallsBackTo128SampleGrainsOnce) {
    VoiceBank bank;
    bank.init(44100.0f);
    bank.setPitch(57.0f, 200.0f);
    bank.setPitch(0.0f, 0.0f);
    EXPECT_FALSE(bank.pitchValid);
    EXPECT_FLOAT_EQ(bank.inputPeriod, 128.0f);
    for (const Voice& v : bank.voices) {
        for (const PitchShifter* s : {&v.primary, &v.secondary}) {
            EXPECT_FLOAT_EQ(s->outputPeriod, 128.0f);
            // One step per sample of the 128-sample grain, 1 / 128.
            EXPECT_FLOAT_EQ(s->fadeStep, 0.0078125f);
        }
    }
    // A second report without pitch touches nothing.
    bank.voices[3].primary.outputPeriod = 77.0f;
    // The 77 written above would be replaced by 128 if a repeated report without pitch reset the
    // shifters again.
    bank.setPitch(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(bank.voices[3].primary.outputPeriod, 77.0f);
    EXPECT_FLOAT_EQ(bank.inputPeriod, 128.0f);
}

} // namespace
} // namespace tolvane
