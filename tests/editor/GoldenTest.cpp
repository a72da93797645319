// Both pages rendered headless in a known state, compared with the committed images. Set
// TOLVANE_UPDATE_GOLDEN=1 to rewrite them (and the README's copies) after a deliberate change of
// layout or artwork.
#include "EditorFixture.h"

#include "Png.h"

#include <cstdlib>
#include <string>

namespace tolvane::test {
namespace {

class Golden : public EditorTest {
protected:
    // The state the README shows: a few voices at work, named presets, a lit meter.
    void knownState() {
        const char* names[4] = {"Verse", "Chorus", "Bridge", "Outro"};
        for (int k = 3; k >= 0; --k) {
            effect->setProgram(k);
            effect->setProgramName(const_cast<char*>(names[k]));
        }
        setStored(kParamKey, norm(kParamKey, 4));
        setStored(kSetTune, norm(kParamTune, 442));
        setStored(kParamDual, 1.0f);
        setStored(kParamDualRandom, 0.35f);
        setStored(kParamDualLevel, norm(13, 0.5));
        setStored(voiceParam(1, kVoiceOn), 1.0f);
        setStored(voiceParam(1, kVoiceScale), norm(17, 20));
        setStored(voiceParam(1, kVoicePan), 0.3f);
        setStored(voiceParam(1, kVoiceQuantise), 0.8f);
        setStored(voiceParam(2, kVoiceOn), 1.0f);
        setStored(voiceParam(2, kVoiceDual), 1.0f);
        setStored(voiceParam(2, kVoiceScale), norm(17, 10));
        setStored(voiceParam(2, kVoicePan), 0.7f);
        setStored(voiceParam(2, kVoiceFormant), 0.65f);
        setStored(voiceParam(3, kVoiceScale), norm(17, kScaleUser));
        const int user3[12] = {7, 100, 7, 100, 8, 7, 100, 7, 100, 8, 100, 8};
        for (int i = 0; i < 12; ++i)
            setStored(userScaleParam(3, i), norm(47, user3[i]));
        setStored(voiceParam(4, kVoiceScale), norm(17, kScaleMidi));
        setStored(voiceParam(4, kVoiceLevel), 0.05f);
    }

    static std::string goldenPath(const char* name) { return std::string(TOLVANE_EDITOR_GOLDEN_DIR "/") + name; }

    void compare(const char* name) {
        idle();
        Image actual;
        actual.width = 564;
        actual.height = 556;
        actual.pixels.assign(frame().getPixels(), frame().getPixels() + 564 * 556);
        const char* update = std::getenv("TOLVANE_UPDATE_GOLDEN");
        if (update && *update && *update != '0') {
            ASSERT_TRUE(writePng(goldenPath(name), actual));
            ASSERT_TRUE(writePng(std::string(TOLVANE_DOCS_DIR "/") + name, actual));
            return;
        }
        Image golden;
        ASSERT_TRUE(readPng(goldenPath(name), golden)) << "missing " << goldenPath(name);
        ASSERT_EQ(golden.width, actual.width);
        ASSERT_EQ(golden.height, actual.height);
        const ImageDifference diff = compareImages(actual, golden);
        const bool pass = diff.matches;
        if (!pass)
            writePng(std::string(name) + ".actual.png", actual);
        EXPECT_TRUE(pass) << name << ": " << diff.off << " pixels off, mean difference " << diff.mean
                          << " (rendering written to " << name << ".actual.png in the test folder)";
    }
};

TEST_F(Golden, BothPagesLookAsCommitted) {
    knownState();
    open();
    editor->showInputLevel(2);
    compare("editor-main.png");
    click(HarmonizerEditor::kTagPageButton);
    compare("editor-userscale.png");
}

// The state the real-window test reaches in our host: a fresh effect, preset 2 clicked.
TEST_F(Golden, FreshEffectAfterChoosingPresetTwo) {
    open();
    click(HarmonizerEditor::kTagPresetButton + 1);
    compare("editor-preset2.png");
}

} // namespace
} // namespace tolvane::test
