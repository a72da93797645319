// The value fields' texts: what a typed text shows and sends.
#include "EditorFixture.h"

#include "EditorText.h"

#include <cmath>
#include <string>

namespace tolvane::test {
namespace {

// The row indexes corinParamTable, which supplies the limits the typed number is held to.
struct Shown {
    int row; // -1 for a level field
    const char* typed;
    const char* shown;
};

// The nearest note changes at the half semitone: 61.49 is 49 cents above 61, 61.51 is 49 below 62.
// 11.999 is a tenth of a cent under C0 and must read +0, not -0. Zero, negative, NaN and far too
// large notes give an empty text.
TEST(TrackedNoteText, NamesTheNearestNoteAndTheCentsFromIt) {
    const struct {
        float note;
        const char* text;
    } cases[] = {
        {69.0f, "A4 +0"},  {60.0f, "C4 +0"},    {61.49f, "C#4 +49"}, {61.51f, "D4 -49"},
        {23.7f, "C1 -30"}, {11.999f, "C0 +0"},  {127.0f, "G9 +0"},   {0.0f, ""},
        {-3.0f, ""},       {std::nanf(""), ""}, {1e9f, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so that an empty result shows the function wrote one.
        char text[16] = "junk";
        trackedNoteText(c.note, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.note;
    }
    // Four bytes leave room for three characters and the terminator; the cents are cut off.
    char small[4] = "xyz";
    trackedNoteText(61.49f, small, sizeof small);
    EXPECT_STREQ(small, "C#4");
}

// Keys 0 to 11 are major by tonic and 12 more makes them minor: 4 + 12 is E minor. The spelling
// follows the key, so 1 is Db but 6 + 12 is F#m. Both -1 and 25 add no key, and without a note the
// text stays empty whatever the key.
TEST(ReadoutText, TheNoteThenTheHeardKeyInShortAsItsSignatureSpellsIt) {
    const struct {
        float note;
        int key;
        const char* text;
    } cases[] = {
        {57.23f, -1, "A3 +23"},
        {57.23f, 4 + 12, "A3 +23 Em"},
        {61.49f, 6 + 12, "C#4 +49 F#m"},
        {61.51f, 8 + 12, "D4 -49 G#m"},
        {60.51f, 8 + 12, "C#4 -49 G#m"},
        {62.0f, 10, "D4 +0 Bb"},
        {62.0f, 1, "D4 +0 Db"},
        {0.0f, -1, ""},
        {62.0f, 24 + 1, "D4 +0"},
        {0.0f, 4 + 12, ""},
        {69.0f, kReadoutLearning, "A4 +0 ?"},
        {60.51f, kReadoutLearning, "C#4 -49 ?"},
        {0.0f, kReadoutLearning, ""},
    };
    for (const auto& c : cases) {
        char text[16] = "junk";
        composeReadout(c.note, c.key, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.note << " " << c.key;
        // Drawn whole in the readout's box.
        EXPECT_LE(CDrawContext::getStringWidth(text, kNormalFontVerySmall),
                  HarmonizerEditor::kReadoutRight - HarmonizerEditor::kReadoutLeft)
            << text;
    }
    // The note takes seven characters and the terminator the eighth byte, so nothing of the key
    // fits.
    char small[8] = "";
    composeReadout(61.49f, 6 + 12, small, sizeof small);
    EXPECT_STREQ(small, "C#4 +49");
}

// The number at the start counts and the rest is ignored; no number reads as 0. The result is then
// limited: in row 3, 500 becomes 453 and 400 becomes 427. In a level field only the exact
// lower-case "-inf" without a leading space means silence; the other spellings read as 0 dB, and a
// number as low as -200 also shows "-inf".
TEST(FieldText, ShowsTheCanonicalFormOfWhatWasTyped) {
    const Shown cases[] = {
        {22, "12dB", "12"},   {22, "12xyz", "12"},  {22, "abc", "0"},     {22, "1e1", "10"},
        {22, "-60", "-50"},   {22, " -7", "-7"},    {3, "500", "453"},    {3, "400", "427"},
        {3, "441.4", "441"},  {4, "6dB", "6"},      {4, "-99", "-15"},    {18, "", "0"},
        {20, "100%", "100"},  {19, "+25", "25"},    {-1, "-inf", "-inf"}, {-1, " -inf", "+0.0"},
        {-1, "-INF", "+0.0"}, {-1, "-6", "-6.0"},   {-1, "-30", "-30.0"}, {-1, "10", "+0.0"},
        {-1, "abc", "+0.0"},  {-1, "-200", "-inf"},
    };
    for (const Shown& c : cases) {
        char text[64];
        if (c.row < 0)
            convertLevelText(c.typed, text, sizeof text, nullptr);
        else
            convertValueText(c.typed, text, sizeof text, const_cast<ParamInfo*>(&corinParamTable[c.row]));
        EXPECT_STREQ(text, c.shown) << "row " << c.row << " typed '" << c.typed << "'";
    }
    char small[3];
    convertLevelText("-inf", small, sizeof small, nullptr);
    EXPECT_STREQ(small, "-i");
}

// The gain is 10^(dB/20), so -6 dB gives 10^-0.3, about 0.501. The leading space in the last case
// makes it 0 dB, which is full gain and not silence.
TEST(FieldText, LevelTextToGain) {
    EXPECT_DOUBLE_EQ(levelGainOfText("-inf"), 0.0);
    EXPECT_DOUBLE_EQ(levelGainOfText("0"), 1.0);
    EXPECT_NEAR(levelGainOfText("-6"), std::pow(10.0, -0.3), 1e-12);
    EXPECT_NEAR(levelGainOfText("-6 dB"), std::pow(10.0, -0.3), 1e-12);
    EXPECT_DOUBLE_EQ(levelGainOfText(" -inf"), 1.0);
}

using TextEntry = EditorTest;

// Tags count five fields a voice: 5 * 2 + 4 is the pan of voice 2. The level expects its gain, not
// its decibels, to be normalised. "500Hz" is limited to 453, the top of the range, and so sends
// 1.0.
TEST_F(TextEntry, TypingCommitsAndTheFieldShowsTheStoredValue) {
    struct Case {
        int tag;
        const char* typed;
        int parameter;
        float sent;
        const char* shown;
    } cases[] = {
        {HarmonizerEditor::kTagFieldBase + 5 * 2 + 4, "12 left", voiceParam(2, kVoicePan), norm(22, 12),
         "12"},
        {HarmonizerEditor::kTagFieldBase + 5 * 1 + 3, "-6", voiceParam(1, kVoiceLevel),
         norm(21, std::pow(10.0, -0.3)), "-6.0"},
        {HarmonizerEditor::kTagDirectLevelField, "-inf", kParamDirectLevel, 0.0f, "-inf"},
        {HarmonizerEditor::kTagFieldBase + 1, "1e1", kParamDualFormant, norm(19, 10), "10"},
        {HarmonizerEditor::kTagTuneField, "500Hz", kParamTune, 1.0f, "453"},
        {HarmonizerEditor::kTagInputGainField, "zz", kParamInputGain, 0.5f, "0"},
    };
    open();
    for (const Case& c : cases) {
        clearLogs();
        CTextEdit* field = as<CTextEdit>(c.tag);
        ASSERT_NE(field, nullptr) << c.tag;
        click(c.tag);
        ASSERT_TRUE(field->isEditing()) << c.tag;
        // Empties the field first, so that the result depends on the typed text alone; presses
        // beyond the old text's length must do nothing.
        for (int i = 0; i < 12; ++i) headless::key(frame(), 0, kKeyBack);
        for (const char* p = c.typed; *p; ++p) headless::key(frame(), *p);
        headless::key(frame(), 0, kKeyReturn);
        EXPECT_FALSE(field->isEditing());
        // Must stop the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(automation().empty()) << c.typed;
        EXPECT_EQ(automation().back().index, c.parameter) << c.typed;
        EXPECT_NEAR(automation().back().value, c.sent, 1e-6) << c.typed;
        EXPECT_NEAR(stored(c.parameter), c.sent, 1e-6) << c.typed;
        EXPECT_STREQ(field->getText(), c.shown) << c.typed;
    }
}

// Texts stay inside what the panel draws for them: the longest scale name clear of its menu's arrow,
// the lowest level a pixel inside its field.
TEST_F(TextEntry, LongestScaleNameAndLowestLevelStayInsideTheirFaces) {
    setStored(voiceParam(1, kVoiceScale), norm(17, 15));
    setStored(voiceParam(4, kVoiceLevel), 0.05f);
    open();
    // The pixels are read below, so the panel has to be painted first.
    idle();
    auto* menu = as<ScaleMenu>(17);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->getCaption(), "Low 5th Harmonic Minor");
    const CRect face = menu->getViewSize();
    // The face as it looks without a caption: a pixel that differs from it was drawn by the text.
    const CBitmap faceBitmap(HarmonizerEditor::kScaleMenuBitmap);
    int caption = 0;
    for (int y = face.top; y < face.bottom; ++y)
        for (int x = face.left; x < face.right; ++x) {
            const bool same = frame().pixelAt(x, y) == faceBitmap.pixelAt(x - face.left, y - face.top);
            if (x >= face.right - COptionMenu::kFaceArrowRoom)
                EXPECT_TRUE(same) << "the arrow's column " << x - face.left << " is drawn over";
            else
                caption += !same;
        }
    // Without this lower bound the arrow check would also pass if no caption were drawn at all.
    EXPECT_GT(caption, 100) << "the caption is drawn";

    auto* field = as<CTextEdit>(HarmonizerEditor::kTagFieldBase + 5 * 4 + HarmonizerEditor::kLevel);
    ASSERT_NE(field, nullptr);
    const CRect r = field->getViewSize();
    const CBitmap background(HarmonizerEditor::kMainBackground);
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        // The right edge is exclusive, so the last column inside the field is right - 1.
        for (int x : {r.left, r.right - 1})
            EXPECT_EQ(frame().pixelAt(x, y), background.pixelAt(x, y))
                << "edge column " << x << ", row " << y;
        for (int x = r.left + 1; x < r.right - 1; ++x)
            ink += frame().pixelAt(x, y) != background.pixelAt(x, y);
    }
    EXPECT_GT(ink, 30) << "\"-30.0\" is drawn";
}

} // namespace
} // namespace tolvane::test
