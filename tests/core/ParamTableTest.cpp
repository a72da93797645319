// The parameter table and the four conversions of a row.
#include "CorinParams.h"
#include "FrozenRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace tolvane {
namespace {

// One table row written out by hand, so that a change to the table shows up here instead of moving
// both sides.
struct RowExpectation {
    int index;
    const char* name;
    const char* unit;
    int kind;
    float min;
    float max;
    float def;
    // For list and integer rows this is (def - min) / (max - min): tune gives (440 - 427) / 26 =
    // 0.5. A level row's default of 0 dB is the top of its range, 1.0.
    double normalizedDefault;
    // Compared as a pointer: the row must use this very list, not an equal copy.
    const char* const* valueNames;
};

// Rows 0 to 22 stand at their own index, and the test of voices 2 to 4 relies on that when it
// picks kFirstRows[15 + k]. The link row comes last because its index, 95, breaks the sequence.
const RowExpectation kFirstRows[] = {
    {0, "preset", "", ParamKind::integer, -1, 3, -1, 0.0, nullptr},
    {1, "key", "", ParamKind::list, 0, 11, 0, 0.0, keyNames},
    {2, "midi ch", "", ParamKind::integer, 1, 16, 1, 0.0, nullptr},
    {3, "tune", "Hz", ParamKind::integer, 427, 453, 440, 0.5, nullptr},
    {4, "input gain", "dB", ParamKind::integer, -15, 15, 0, 0.5, nullptr},
    {5, "Preset hotkey", "", ParamKind::list, 0, 3, 0, 0.0, hotkeyNames},
    {6, "direct", "", ParamKind::list, 0, 1, 1, 1.0, offOnNames},
    {7, "direct level", "dB", ParamKind::level, -24, 0, 0, 1.0, nullptr},
    {8, "direct pan", "", ParamKind::integer, -50, 50, 0, 0.5, nullptr},
    {9, "dual", "", ParamKind::list, 0, 1, 0, 0.0, offOnNames},
    {10, "dual random", "", ParamKind::integer, 0, 100, 0, 0.0, nullptr},
    {11, "dual formant", "", ParamKind::integer, -50, 50, 0, 0.5, nullptr},
    {12, "dual quantise", "", ParamKind::integer, 0, 100, 0, 0.0, nullptr},
    {13, "dual level", "dB", ParamKind::level, -24, 0, 0, 1.0, nullptr},
    {14, "dual pan", "", ParamKind::integer, -50, 50, 0, 0.5, nullptr},
    {15, "h1", "", ParamKind::list, 0, 1, 0, 0.0, offOnNames},
    {16, "h1 dual", "", ParamKind::list, 0, 1, 0, 0.0, offOnNames},
    {17, "h1 scale", "", ParamKind::list, 0, 36, 19, 19.0 / 36.0, scaleNames},
    {18, "h1 random", "", ParamKind::integer, 0, 100, 0, 0.0, nullptr},
    {19, "h1 formant", "", ParamKind::integer, -50, 50, 0, 0.5, nullptr},
    {20, "h1 quantise", "", ParamKind::integer, 0, 100, 0, 0.0, nullptr},
    {21, "h1 level", "dB", ParamKind::level, -24, 0, 0, 1.0, nullptr},
    {22, "h1 pan", "", ParamKind::integer, -50, 50, 0, 0.5, nullptr},
    {95, "link", "", ParamKind::list, 0, 1, 0, 0.0, offOnNames},
};

void expectRow(const RowExpectation& expected, const std::string& name) {
    const ParamInfo& row = corinParamTable[expected.index];
    SCOPED_TRACE("row " + std::to_string(expected.index));
    EXPECT_EQ(name, row.name);
    EXPECT_STREQ(expected.unit, row.unit);
    EXPECT_EQ(expected.kind, row.kind);
    EXPECT_EQ(expected.min, row.min);
    EXPECT_EQ(expected.max, row.max);
    EXPECT_EQ(expected.def, row.def);
    EXPECT_NEAR(expected.normalizedDefault, row.defaultValue(), 1e-12);
    EXPECT_EQ(expected.valueNames, row.valueNames);
}

TEST(ParamTable, RowsOfTheDirectBlockAndFirstHarmonyVoiceAndLink) {
    for (const RowExpectation& expected : kFirstRows) {
        expectRow(expected, expected.name);
    }
}

TEST(ParamTable, HarmonyVoicesTwoToFourRepeatVoiceOne) {
    for (int n = 2; n <= 4; ++n) {
        for (int k = 0; k < 8; ++k) {
            RowExpectation row = kFirstRows[15 + k];
            // Each voice has a block of eight rows: voice 3's scale, k = 2, is row 15 + 16 + 2 =
            // 33.
            row.index = 15 + 8 * (n - 1) + k;
            std::string name = row.name;
            name.replace(0, 2, "h" + std::to_string(n));
            expectRow(row, name);
        }
    }
    EXPECT_STREQ("h4 pan", corinParamTable[46].name);
    EXPECT_STREQ("h2 scale", corinParamTable[25].name);
}

TEST(ParamTable, UserScaleRows) {
    for (int u = 1; u <= 4; ++u) {
        for (int s = 0; s < 12; ++s) {
            // Four blocks of twelve rows follow the voices, with scales counted from 1 and steps
            // from 0. user2/7 is 47 + 12 + 7 = 66, and user4/11 is row 94, right before the link
            // row. The default 0 sits at 128 / 255 because the range is -128 to 127.
            const RowExpectation row{47 + 12 * (u - 1) + s, "",     "", ParamKind::integer, -128, 127, 0,
                                     128.0 / 255.0,         nullptr};
            expectRow(row, "user" + std::to_string(u) + "/" + std::to_string(s));
        }
    }
    EXPECT_STREQ("user2/7", corinParamTable[66].name);
    EXPECT_STREQ("user4/11", corinParamTable[94].name);
}

// The scopes and places the preset rules and the editor read from the table, against the lists they are.
TEST(ParamTable, ScopesAndPlacesOfTheRows) {
    const std::set<int> globals = {2, 3, 4, 5, 95, 99, 100, 102, 103};
    // The graded settings of a voice can be linked: random, formant, quantise, level and pan. Its
    // on, dual and scale rows, 15 to 17 for voice 1, are left out, as are the switches 6 and 9 of
    // the direct block.
    const std::set<int> linkable = {7,  8,  10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 26, 27,
                                    28, 29, 30, 34, 35, 36, 37, 38, 42, 43, 44, 45, 46};
    // Runs one index past each end of the table, where both answers have to be no.
    for (int i = -1; i <= kNumCorinParams; ++i) {
        EXPECT_EQ(globals.count(i) == 1, isGlobalParam(i)) << i;
        EXPECT_EQ(linkable.count(i) == 1, isLinkableParam(i)) << i;
    }
    // Slot 0 covers the direct voice and its dual, so it has separate level and pan fields for the
    // dual, which harmony voices lack.
    const struct {
        int index;
        int slot;
        int field;
    } directAndDual[] = {{6, 0, kVoiceOn},        {7, 0, kVoiceLevel},      {8, 0, kVoicePan},
                         {9, 0, kVoiceDual},      {10, 0, kVoiceRandom},    {11, 0, kVoiceFormant},
                         {12, 0, kVoiceQuantise}, {13, 0, kVoiceDualLevel}, {14, 0, kVoiceDualPan}};
    for (const auto& row : directAndDual) {
        EXPECT_EQ(row.slot, voiceSlotOf(row.index)) << row.index;
        EXPECT_EQ(row.field, voiceFieldOf(row.index)) << row.index;
    }
    for (int voice = 1; voice <= kNumHarmonyVoices; ++voice) {
        // Relies on the fields from on to pan being consecutive. The dual level and pan lie
        // outside that run, since voiceParam() gives -1 for a harmony voice's dual pan.
        for (int field = kVoiceOn; field <= kVoicePan; ++field) {
            EXPECT_EQ(voice, voiceSlotOf(voiceParam(voice, field)));
            EXPECT_EQ(field, voiceFieldOf(voiceParam(voice, field)));
            EXPECT_EQ(-1, userScaleOf(voiceParam(voice, field)));
        }
        for (int step = 0; step < 12; ++step) {
            EXPECT_EQ(voice, userScaleOf(userScaleParam(voice, step)));
            EXPECT_EQ(step, userScaleStepOf(userScaleParam(voice, step)));
            EXPECT_EQ(-1, voiceSlotOf(userScaleParam(voice, step)));
        }
    }
    for (int i : {-1, 0, 1, 2, 3, 4, 5, 95, 96}) {
        EXPECT_EQ(-1, voiceSlotOf(i)) << i;
        EXPECT_EQ(-1, userScaleOf(i)) << i;
    }
}

// Released rows never move or change their key: sessions, LV2 ports and host automation name them so.
TEST(ParamTable, ReleasedRowsKeepTheirPlacesNamesAndSymbols) {
    ASSERT_GE(kNumCorinParams, test::kFrozenRowCount);
    for (int i = 0; i < test::kFrozenRowCount; ++i) {
        EXPECT_STREQ(test::kFrozenRows[i].name, corinParamTable[i].name) << i;
        EXPECT_STREQ(test::kFrozenRows[i].symbol, corinParamTable[i].symbol) << i;
    }
    // Ties the frozen list to the first version's row count: rows added later belong after it and
    // are not listed there.
    EXPECT_EQ(test::kFrozenRowCount, kVersion1Rows);
}

TEST(ParamTable, EveryRowHasAUniqueSymbolFromItsNameAShortLabelAndAGroup) {
    std::set<std::string> symbols;
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& row = corinParamTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(isValidSymbol(row.symbol));
        EXPECT_TRUE(symbols.insert(row.symbol).second) << "twice: " << row.symbol;
        // Tools that see only names through a host find a row by its symbol through this rule.
        EXPECT_EQ(symbolOfName(row.name), row.symbol);
        EXPECT_EQ(i, paramIndexOfSymbol(row.symbol));
        EXPECT_GT(std::strlen(row.shortLabel), 0u);
        EXPECT_LE(std::strlen(row.shortLabel), 7u);
        EXPECT_GT(std::strlen(row.groupLabel), 0u);
    }
    EXPECT_EQ(-1, paramIndexOfSymbol("h1 scale"));
    EXPECT_EQ(-1, paramIndexOfSymbol(nullptr));
}

// Letters go to lower case, each run of characters other than letters and digits becomes one
// underscore, and both ends are trimmed: "  a--b  " gives "a_b". A leading digit or an empty
// result gets the prefix "p_", so that the outcome is a valid symbol.
TEST(ParamTable, SymbolRule) {
    const struct {
        const char* name;
        const char* symbol;
    } cases[] = {{"h1 scale", "h1_scale"}, {"user2/7", "user2_7"},   {"Preset hotkey", "preset_hotkey"},
                 {"  a--b  ", "a_b"},      {"9 lives", "p_9_lives"}, {"", "p_"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.symbol, symbolOfName(c.name)) << c.name;
        EXPECT_TRUE(isValidSymbol(symbolOfName(c.name).c_str())) << c.name;
    }
    // A symbol may not be empty, start with a digit or hold a blank, slash, hyphen or non-ASCII
    // byte.
    for (const char* bad : {"", "1st", "a b", "a/b", "\xc3\xbc", "a-b"}) {
        EXPECT_FALSE(isValidSymbol(bad)) << bad;
    }
    EXPECT_TRUE(isValidSymbol("_x9"));
}

// Voices and user scales are counted from 1 to 4, with voice 0 as the direct block, and steps run
// from 0 to 11. Anything outside gives -1, which must be checked before it is used as a table
// index.
TEST(ParamTable, RowsOutsideABlockAreNotFound) {
    EXPECT_EQ(kParamDualRandom, voiceParam(0, kVoiceRandom));
    EXPECT_EQ(kParamDualPan, voiceParam(0, kVoiceDualPan));
    EXPECT_EQ(-1, voiceParam(1, kVoiceDualPan)) << "the dual level and pan are the direct block's";
    EXPECT_EQ(-1, voiceParam(5, kVoiceOn));
    EXPECT_EQ(-1, voiceParam(-1, kVoiceOn));
    EXPECT_EQ(-1, voiceParam(1, 31));
    EXPECT_EQ(-1, userScaleParam(0, 0));
    EXPECT_EQ(-1, userScaleParam(5, 0));
    EXPECT_EQ(-1, userScaleParam(1, 12));
    EXPECT_EQ(-1, rowOf(kGroupNone, 0));
}

TEST(ParamTable, ValueNameLists) {
    EXPECT_STREQ("C#", keyNames[1]);
    EXPECT_STREQ("B", keyNames[11]);
    EXPECT_STREQ("NUM 1 - 2 - 3 - 4", hotkeyNames[1]);
    EXPECT_STREQ("NONE", hotkeyNames[3]);
    EXPECT_STREQ("MIDI", scaleNames[0]);
    EXPECT_STREQ("User", scaleNames[1]);
    // The bar separates the group title from the name inside the group; scaleDisplayName() puts a
    // blank in its place.
    EXPECT_STREQ("Low 3rd|Harmonic Minor", scaleNames[8]);
    EXPECT_STREQ("Unison", scaleNames[19]);
    EXPECT_STREQ("High 5th|Melodic Minor", scaleNames[33]);
    EXPECT_STREQ("High Octave", scaleNames[36]);
}

TEST(ParamTable, DescriptorOfTheEffect) {
    EXPECT_EQ(4, corinPluginInfo.numPrograms);
    EXPECT_EQ(kNumCorinParams, corinPluginInfo.numParams);
    EXPECT_EQ(static_cast<int>(std::size(corinParamTable)), kNumCorinParams);
    EXPECT_EQ(2, corinPluginInfo.numInputs);
    EXPECT_EQ(2, corinPluginInfo.numOutputs);
    EXPECT_EQ(0x71377732, corinPluginInfo.uniqueID);
    EXPECT_STREQ("Tolvane", corinPluginInfo.effectName);
    EXPECT_STREQ("Orlenk", corinPluginInfo.vendor);
    EXPECT_STREQ("Tolvane Multivoice Vocal Transposer", corinPluginInfo.product);
    EXPECT_EQ(1, corinPluginInfo.vendorVersion);
    EXPECT_EQ(1, corinPluginInfo.plugCategory);
    EXPECT_EQ(corinParamTable, corinPluginInfo.paramTable);
}

std::string display(int index, double v) {
    char text[64];
    // The buffer starts without a terminator, so the returned text ends properly only if
    // formatValue() wrote its own.
    std::memset(text, 'x', sizeof text);
    corinParamTable[index].formatValue(v, text, sizeof text);
    return text;
}

// For a level row the plain value is a linear gain while the text shows decibels, so 1.0 goes with
// "+0.0".
struct ConversionCase {
    int index;
    double normalized;
    double plain;
    const char* text;
};

// Exact plain values and display texts.
const ConversionCase kConversions[] = {
    {kParamTune, 0.5, 440, "440"},
    {kParamTune, 0.0, 427, "427"},
    {kParamTune, 1.0, 453, "453"},
    {kParamMidiChannel, 0.5, 9, "9"}, // 8.5 rounds up
    {kParamMidiChannel, 0.0, 1, "1"},
    {kParamPreset, 0.0, -1, "-1"},
    {kParamPreset, 0.125, 0, "0"},
    {kParamPreset, 1.0, 3, "3"},
    {kParamInputGain, 0.0, -15, "-15"},
    {kParamDirectPan, 0.25, -25, "-25"},
    {17, 19.0 / 36.0, 19, "Unison"},
    {17, 1.0, 36, "High Octave"},
    {17, 0.0, 0, "MIDI"},
    {kParamKey, 1.0, 11, "B"},
    {kParamPresetHotkey, 1.0, 3, "NONE"},
    {kParamDirect, 0.0, 0, "off"},
    {kParamDirect, 1.0, 1, "on"},
    {47, 128.0 / 255.0, 0, "0"},
    {47, 0.0, -128, "-128"},
    {47, 1.0, 127, "127"},
    // Out-of-range normalised values are clamped first.
    {kParamTune, -0.5, 427, "427"},
    {kParamTune, 1.7, 453, "453"},
    {kParamDirectLevel, 1.7, 1.0, "+0.0"},
    {kParamDirectLevel, -0.5, 0.0, "-inf"},
};

// Integer rows scale onto their range and round halves upwards: preset at 0.125 is -1 + 0.125 * 4
// = -0.5, which becomes 0.
TEST(ParamConversion, PlainValuesAndDisplayTexts) {
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(std::string(corinParamTable[c.index].name) + " at " + std::to_string(c.normalized));
        EXPECT_NEAR(c.plain, corinParamTable[c.index].plainValue(c.normalized), 1e-12);
        EXPECT_EQ(c.text, display(c.index, c.normalized));
    }
}

TEST(ParamConversion, TuneHasTwentySevenDistinctValues) {
    std::set<double> seen;
    // The 27 whole numbers from 427 to 453 lie 1 / 26 apart in normalised terms, some 385 samples
    // here, so none can be skipped.
    for (int i = 0; i <= 10000; ++i) {
        seen.insert(corinParamTable[kParamTune].plainValue(i / 10000.0));
    }
    EXPECT_EQ(27u, seen.size());
}

TEST(ParamConversion, LevelRowsFadeToSilenceBelowATenth) {
    const ParamInfo& level = corinParamTable[kParamDirectLevel];
    const double g24 = std::pow(10.0, -24.0 / 20.0);
    EXPECT_DOUBLE_EQ(1.0, level.plainValue(1.0));
    EXPECT_NEAR(g24, level.plainValue(0.1), 1e-12);
    EXPECT_NEAR(g24 / 2.0, level.plainValue(0.05), 1e-12);
    EXPECT_EQ(0.0, level.plainValue(0.0));
    // Halfway through the dB range: -12 dB at 0.55.
    EXPECT_NEAR(std::pow(10.0, -12.0 / 20.0), level.plainValue(0.55), 1e-12);
    EXPECT_EQ("+0.0", display(kParamDirectLevel, 1.0));
    EXPECT_EQ("-24.0", display(kParamDirectLevel, 0.1));
    EXPECT_EQ("-30.0", display(kParamDirectLevel, 0.05));
    EXPECT_EQ("-12.0", display(kParamDirectLevel, 0.55));
    EXPECT_EQ("-inf", display(kParamDirectLevel, 0.0));
}

TEST(ParamConversion, LevelNormalizedValueInvertsThePlainValue) {
    const ParamInfo& level = corinParamTable[kParamDualLevel];
    const double g24 = std::pow(10.0, -24.0 / 20.0);
    EXPECT_DOUBLE_EQ(1.0, level.normalizedValue(1.0));
    EXPECT_NEAR(0.1, level.normalizedValue(g24), 1e-12);
    EXPECT_NEAR(0.05, level.normalizedValue(g24 / 2.0), 1e-12);
    EXPECT_NEAR(0.025, level.normalizedValue(g24 / 4.0), 1e-12);
    EXPECT_EQ(0.0, level.normalizedValue(0.0));
    EXPECT_EQ(0.0, level.normalizedValue(-1.0));
    EXPECT_EQ(1.0, level.normalizedValue(2.0));
    // 0.0625 is a binary fraction, so the loop hits 1.0 exactly. Its steps cover both the fade and
    // the decibel part.
    for (double v = 0.0; v <= 1.0; v += 0.0625) {
        EXPECT_NEAR(v, level.normalizedValue(level.plainValue(v)), 1e-9) << v;
    }
}

TEST(ParamConversion, IntegerRowsRoundTripAndClamp) {
    const ParamInfo& pan = corinParamTable[kParamDirectPan];
    for (int p = -50; p <= 50; ++p) {
        // Exact equality holds because the plain value is rounded to a whole number, which removes
        // the error of the division.
        EXPECT_EQ(p, pan.plainValue(pan.normalizedValue(p)));
    }
    EXPECT_EQ(0.0, pan.normalizedValue(-80));
    EXPECT_EQ(1.0, pan.normalizedValue(80));
    // (2 + 1) / 4 = 0.75, as the row starts at -1.
    EXPECT_DOUBLE_EQ(0.75, corinParamTable[kParamPreset].normalizedValue(2));
}

// The zero is that of the input, not of the result: tune falls to the bottom of its range, 427,
// and a level row to silence.
TEST(ParamConversion, NotANumberActsAsZero) {
    EXPECT_EQ(427.0, corinParamTable[kParamTune].plainValue(std::nan("")));
    EXPECT_EQ(0.0, corinParamTable[kParamDirectLevel].plainValue(std::nan("")));
    EXPECT_EQ(0.0, corinParamTable[kParamDirectLevel].normalizedValue(std::nan("")));
}

TEST(ParamConversion, DisplayIsBoundedByItsBuffer) {
    char text[6];
    std::memset(text, 'x', sizeof text);
    // The size 4 leaves room for three characters and the terminator, so text[4] must keep its
    // fill.
    corinParamTable[17].formatValue(1.0, text, 4);
    EXPECT_STREQ("Hig", text);
    EXPECT_EQ('x', text[4]);
}

// The voice counts from 0 here, so User with voice 2 is "User 3". A scale below 0 or past 36, or
// User with voice 4, gives an empty text.
TEST(ScaleDisplayName, UserScalesByVoiceAndGroupTitlesJoinedByABlank) {
    struct Case {
        int scale;
        int voice;
        const char* text;
    } cases[] = {
        {1, 2, "User 3"},
        {1, 0, "User 1"},
        {19, 0, "Unison"},
        {3, 1, "Low 3rd Modal 1"},
        {25, 3, "High 3rd Harmonic Minor"},
        {0, 0, "MIDI"},
        {36, 2, "High Octave"},
        {37, 0, ""},
        {-1, 0, ""},
        {1, 4, ""},
    };
    for (const Case& c : cases) {
        char text[kScaleNameCapacity];
        std::memset(text, 'x', sizeof text);
        scaleDisplayName(text, c.scale, c.voice);
        EXPECT_STREQ(c.text, text) << c.scale << " " << c.voice;
    }
}

} // namespace
} // namespace tolvane
