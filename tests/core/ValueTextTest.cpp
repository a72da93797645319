// Values read from text: the number grammar of the value fields, every row reading its own displays
// back, the spellings a host's text entry takes, and the same results under a comma locale.
#include "ValueText.h"
#include "CommaLocale.h"
#include "CorinParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane {
namespace {

std::string shown(const ParamInfo& row, double v) {
    char text[64];
    row.formatValue(v, text, sizeof text);
    return text;
}

TEST(NumberReading, FollowsTheFieldGrammar) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},
        {"12dB", 12},
        {"12 Hz", 12},
        {"  -6.5", -6.5},
        {"+3", 3},
        {"1e1", 10},
        {"1E+2x", 100},
        {"2.5e-1", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {".5", 0.5},
        {"5.", 5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"-inf", 0},
        {"inf", 0},
        {"nan", 0},
        {"0x10", 0},
        {"--3", 0},
        {"\t7", 7},
        {"-0", 0},
        {"1.2.3", 1.2},
        // A comma is a decimal point too, as displays printed under a comma locale show it.
        {"0,5", 0.5},
        {"-6,5 dB", -6.5},
        {",25", 0.25},
        {"1,2,3", 1.2},
        {"1,5e1", 15},
        {",", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(readNumber(nullptr), 0.0);
}

TEST(NumberReading, ExtremeExponentsStayFinite) {
    EXPECT_TRUE(std::isfinite(readNumber("1e999")));
    EXPECT_GT(readNumber("1e999"), 1e300);
    EXPECT_LT(readNumber("-1e999"), -1e300);
    EXPECT_DOUBLE_EQ(readNumber("1e-999"), 0.0);
    // As many digits without an exponent: huge before the point, tiny after it.
    EXPECT_GT(readNumber(std::string(400, '9').c_str()), 1e300);
    EXPECT_DOUBLE_EQ(readNumber(("0." + std::string(400, '0') + "1").c_str()), 0.0);
    EXPECT_DOUBLE_EQ(readNumber(("0," + std::string(400, '0') + "1").c_str()), 0.0);
}

// Every row reads each of its displays back to a value that shows the same; a stepped row lands on the
// step itself.
TEST(ValueText, EveryRowReadsItsOwnDisplaysBack) {
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& row = corinParamTable[i];
        const bool stepped = row.kind == ParamKind::list || row.kind == ParamKind::integer;
        const int steps = stepped ? static_cast<int>(row.max - row.min) : 40;
        for (int k = 0; k <= steps; ++k) {
            const double v = static_cast<double>(k) / steps;
            const std::string text = shown(row, v);
            double read = -1.0;
            ASSERT_TRUE(parseValueText(row, text, read)) << row.name << " \"" << text << '"';
            EXPECT_EQ(shown(row, read), text) << row.name;
            if (stepped && (k == 0 || shown(row, static_cast<double>(k - 1) / steps) != text)) {
                EXPECT_EQ(read, v) << row.name << " \"" << text << '"';
            }
        }
    }
}

TEST(ValueText, RowsTakeTheirSpellingsAndRefuseOtherText) {
    const struct {
        int row;
        const char* text;
        const char* display; // null: refused
    } cases[] = {
        {kParamTune, "442", "442"},
        {kParamTune, "441.6", "442"},
        {kParamTune, "441,6", "442"},
        {kParamTune, " 442 Hz ", "442"},
        {kParamTune, "500", "453"}, // beyond the range: the nearer end
        {kParamTune, "-1e9", "427"},
        {kParamTune, "A", nullptr},
        {kParamTune, "442x3", nullptr},
        {kParamTune, "", nullptr},
        {voiceParam(1, kVoiceScale), "High 3rd|Modal 1", "High 3rd|Modal 1"},
        {voiceParam(1, kVoiceScale), "HIGH 3RD|modal 1", "High 3rd|Modal 1"},
        {voiceParam(1, kVoiceScale), "High 3rd Modal 1", "High 3rd|Modal 1"},
        {voiceParam(1, kVoiceScale), "7", nullptr},
        {voiceParam(1, kVoiceScale), "no such scale", nullptr},
        {kParamKey, "e", "E"},
        {kParamDirectLevel, "-inf", "-inf"},
        {kParamDirectLevel, "-INF", "-inf"},
        {kParamDirectLevel, "-6", "-6.0"},
        {kParamDirectLevel, "-6,5 dB", "-6.5"},
        {kParamDirectLevel, "-6.04", "-6.0"},
        {kParamDirectLevel, "+3", "+0.0"},
        {kParamDirectLevel, "loud", nullptr},
    };
    for (const auto& c : cases) {
        const ParamInfo& row = corinParamTable[c.row];
        double v = -1.0;
        const bool read = parseValueText(row, c.text, v);
        ASSERT_EQ(read, c.display != nullptr) << row.name << " \"" << c.text << '"';
        if (read) {
            EXPECT_EQ(shown(row, v), c.display) << row.name << " \"" << c.text << '"';
        }
    }
    double v = 0.0;
    ASSERT_TRUE(parseValueText(corinParamTable[kParamTune], "442", v));
    EXPECT_EQ(v, 15.0 / 26.0);
    ASSERT_TRUE(parseValueText(corinParamTable[kParamDirectLevel], "-inf", v));
    EXPECT_EQ(v, 0.0);
}

// A host may switch the process to a comma decimal point; text reads the same there, and the displays it
// prints with commas read back.
TEST(ValueText, ReadsTheSameUnderACommaLocale) {
    const struct {
        int row;
        const char* text;
    } cases[] = {{kParamDirectLevel, "-6.5"}, {kParamDirectLevel, "-6,5"},
                 {kParamTune, "441.6"},       {kParamTune, "442"},
                 {kParamDirectPan, "-12.4"},  {voiceParam(2, kVoiceLevel), "-0.1"}};
    std::vector<double> inC;
    for (const auto& c : cases) {
        double v = -1.0;
        ASSERT_TRUE(parseValueText(corinParamTable[c.row], c.text, v)) << c.text;
        inC.push_back(v);
    }
    test::CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no comma locale here (de_DE.UTF-8, or localedef with the locales package)";
    }
    EXPECT_EQ(readNumber("0.5"), 0.5);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        double v = -1.0;
        ASSERT_TRUE(parseValueText(corinParamTable[cases[k].row], cases[k].text, v)) << cases[k].text;
        EXPECT_EQ(v, inC[k]) << cases[k].text;
    }
    const ParamInfo& level = corinParamTable[kParamDirectLevel];
    for (double v : {0.05, 0.3, 0.77, 0.99}) {
        const std::string text = shown(level, v);
        ASSERT_NE(text.find(','), std::string::npos) << text;
        double read = -1.0;
        ASSERT_TRUE(parseValueText(level, text, read)) << text;
        EXPECT_EQ(shown(level, read), text);
    }
}

} // namespace
} // namespace tolvane
