// The search from display texts to values, on a fake effect whose displays follow known rules.
#include "ParameterText.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::host {
namespace {

// 0: a five-entry list; 1: a level in dB with -inf at 0 ("%+.1f" over -24..0 above 0.1); 2: Hz 427..453.
class FakeEffect : public ParameterAccess {
public:
    int parameterCount() override { return 3; }
    std::string parameterName(int index) override {
        return index == 0 ? "shape" : index == 1 ? "out level" : "tune";
    }
    // Shows the text for the current value only. A search can therefore learn what another value
    // displays only by setting it first, which is why the tests also check where the value is
    // left.
    std::string parameterDisplay(int index) override {
        const double v = values[index];
        char text[32];
        if (index == 0) {
            static const char* const names[] = {"Sine", "Saw", "Square", "Soft Saw", "Noise"};
            // Rounds to the nearest of five entries: "Saw" shows from 0.125 up to 0.375, while the
            // two end entries have stretches half as wide.
            return names[static_cast<int>(std::floor(v * 4 + 0.5))];
        }
        if (index == 1) {
            if (v <= 0.0) {
                return "-inf";
            }
            // Two curves meet at 0.1, where both give -24 dB. Below it the level falls
            // logarithmically, 0.05 giving about -30; above it is linear, 0.775 giving -24 + 18 =
            // -6.
            double db = v < 0.1 ? -24.0 + 20 * std::log10(v * 10) : -24.0 + (v - 0.1) / 0.9 * 24.0;
            // Rounding can leave a tiny negative number at the top, which "%+.1f" would print as
            // "-0.0".
            db = std::fabs(db) < 1e-9 ? 0.0 : db;
            std::snprintf(text, sizeof text, "%+.1f", db);
            return text;
        }
        // Whole numbers over a span of 26, so the default 0.5 shows 440.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::floor(427 + v * 26 + 0.5)));
        return text;
    }
    float parameter(int index) override { return values[index]; }
    void setParameter(int index, float value) override { values[index] = value; }
    // Public so that the tests can see what a search leaves behind. The defaults show "Saw",
    // "+0.0" and "440".
    float values[3] = {0.25f, 1.0f, 0.5f};
};

TEST(ParameterText, FindsNamesExactlyThenIgnoringCaseThenBySymbolThenByIndex) {
    FakeEffect fx;
    std::string error;
    EXPECT_EQ(findParameter(fx, "tune", error), 2);
    EXPECT_EQ(findParameter(fx, "Out Level", error), 1);
    EXPECT_EQ(findParameter(fx, "#0", error), 0);
    EXPECT_EQ(findParameter(fx, "1", error), 1);
    EXPECT_EQ(findParameter(fx, "3", error), -1);
    EXPECT_NE(error.find("no parameter 3: the plug-in has 3 (0..2)"), std::string::npos) << error;
    // Part of a name is not enough to select a parameter; it only earns a suggestion.
    EXPECT_EQ(findParameter(fx, "level", error), -1);
    EXPECT_NE(error.find("unknown parameter \"level\"; nearest: \"out level\""), std::string::npos) << error;
    // The symbol a saved state and an LV2 host name the row by.
    EXPECT_EQ(findParameter(fx, "out_level", error), 1);
    EXPECT_EQ(findParameter(fx, "out_Level", error), -1) << "symbols are matched exactly";
}

// "Saw" shows between 0.125 and 0.375, so its middle is 0.25. "Sine" shows from 0 to 0.125, yet
// must give 0 and not 0.0625, and "Noise" likewise gives 1.
TEST(ParameterText, ListValuesLandOnTheMiddleOfTheirStretchAndEndsOnTheEnds) {
    const struct {
        const char* text;
        float value;
    } cases[] = {{"Sine", 0.0f}, {"Saw", 0.25f}, {"Square", 0.5f}, {"soft saw", 0.75f}, {"Noise", 1.0f}};
    for (const auto& c : cases) {
        FakeEffect fx;
        // Outside the range of 0 to 1, so a value that was never written cannot pass.
        float value = -1.0f;
        std::string error;
        ASSERT_TRUE(resolveValue(fx, 0, c.text, value, error)) << c.text << ": " << error;
        EXPECT_NEAR(value, c.value, 1e-6) << c.text;
        EXPECT_EQ(fx.values[0], value) << "left at the value found";
    }
}

// Typed numbers need not be displayed ones: 441.6 goes to 442, at (442 - 427) / 26, and a trailing
// unit is accepted. One 0.1 dB step of the linear part is 0.1 / 24 * 0.9 = 0.00375 wide, so the
// tolerance of 2e-3 is about half a step around its middle. The ends of the range must be hit
// exactly.
TEST(ParameterText, NumbersFindTheNearestDisplayedValue) {
    const struct {
        int index;
        const char* text;
        const char* display;
        double value;
        double tolerance;
    } cases[] = {
        {1, "-6", "-6.0", 0.1 + 18.0 / 24.0 * 0.9, 2e-3},
        {1, "0", "+0.0", 1.0, 0.0},
        {1, "-24", "-24.0", 0.1, 2e-3},
        {1, "-inf", "-inf", 0.0, 0.0},
        {1, "-6.04 dB", "-6.0", 0.775, 2e-3},
        {2, "442", "442", 15.0 / 26.0, 1e-6},
        {2, "427", "427", 0.0, 0.0},
        {2, "441.6", "442", 15.0 / 26.0, 1e-6},
    };
    for (const auto& c : cases) {
        FakeEffect fx;
        float value = -1.0f;
        std::string error;
        ASSERT_TRUE(resolveValue(fx, c.index, c.text, value, error)) << c.text << ": " << error;
        // Reads the display at the value resolveValue left set, so it checks the effect's state as
        // well as the returned number.
        EXPECT_EQ(fx.parameterDisplay(c.index), c.display) << c.text;
        EXPECT_NEAR(value, c.value, c.tolerance) << c.text;
    }
}

// A number beyond the range is refused, not clamped to the nearest end, and the beginning of a
// list entry is not taken for the entry.
TEST(ParameterText, FailuresRestoreTheValueAndNameTheNearestChoices) {
    const struct {
        int index;
        const char* text;
        const char* message;
    } cases[] = {
        {0, "Sqare", "shape: no value \"Sqare\"; nearest: \"Square\""},
        {0, "Soft", "nearest: \"Soft Saw\""},
        {2, "460", "tune: 460 is out of range (427 .. 453)"},
        {2, "A", "tune: \"A\" is not a number; it takes values from 427 to 453"},
        {1, "+1", "out level: +1 is out of range (-inf .. 0)"},
    };
    for (const auto& c : cases) {
        FakeEffect fx;
        const float before = fx.values[c.index];
        float value = 0.0f;
        std::string error;
        EXPECT_FALSE(resolveValue(fx, c.index, c.text, value, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        // Exact comparison is right here: the old float has to be put back unchanged, not found
        // again by searching.
        EXPECT_EQ(fx.values[c.index], before) << c.text;
    }
}

TEST(ParameterText, NamesAndValuesMatchIgnoringCaseAndSpacingAsAnEditorShowsThem) {
    FakeEffect fx;
    std::string error;
    EXPECT_EQ(findParameter(fx, "OutLevel", error), 1);
    EXPECT_EQ(findParameter(fx, "out   level", error), 1);
    // A vertical bar counts as spacing too, so "Soft|Saw" finds the entry written with a space.
    const struct {
        const char* text;
        float value;
    } cases[] = {{"softsaw", 0.75f}, {"SOFT  saw", 0.75f}, {"Soft|Saw", 0.75f}};
    for (const auto& c : cases) {
        float value = -1.0f;
        ASSERT_TRUE(resolveValue(fx, 0, c.text, value, error)) << c.text << ": " << error;
        EXPECT_NEAR(value, c.value, 1e-6) << c.text;
    }
}

// Number words match digits, as in "third" for "3rd" and "two" for "2", and shortened words count.
// Word order is free, and a word with no match, like "up", does not rule an entry out. "High
// Third" fits two entries equally well, and the one earlier in the list is expected first.
TEST(ParameterText, SuggestionsMatchWordByWordAndSpelledOutIntervals) {
    const std::vector<std::string> scales{"Unison",           "Low 3rd|Modal 1",  "Low 5th|Harmonic Minor",
                                          "High 5th|Modal 1", "High 3rd|Modal 1", "High 3rd|Modal 2",
                                          "High Octave"};
    const struct {
        const char* typed;
        const char* first;
    } cases[] = {{"High Third", "High 3rd|Modal 1"},
                 {"hi 3rd", "High 3rd|Modal 1"},
                 {"third modal two", "High 3rd|Modal 2"},
                 {"low fifth harmonic", "Low 5th|Harmonic Minor"},
                 {"octave up", "High Octave"}};
    for (const auto& c : cases) {
        const std::vector<std::string> near = nearestWords(c.typed, scales, 2);
        ASSERT_FALSE(near.empty());
        EXPECT_EQ(near[0], c.first) << c.typed;
    }
}

} // namespace
} // namespace tolvane::host
