// Both pages rendered headless in a known state, compared with the committed images. Set
// TOLVANE_UPDATE_GOLDEN=1 to rewrite them (and the README's copies) after a deliberate change of
// layout or artwork.
#include "EditorFixture.h"
#include "GoldenState.h"

#include "Png.h"

#include <cstdlib>
#include <string>

namespace tolvane::test {
namespace {

class Golden : public EditorTest {
protected:
    // The state the README shows: a few voices at work, named presets, a lit meter.
    void knownState() {
        for (int k = 3; k >= 0; --k) {
            effect->setProgram(k);
            effect->setProgramName(const_cast<char*>(kGoldenPresetNames[k]));
        }
        for (const GoldenSetting& setting : goldenSettings()) setStored(setting.index, setting.value);
    }

    static std::string goldenPath(const char* name) {
        return std::string(TOLVANE_EDITOR_GOLDEN_DIR "/") + name;
    }

    // `inDocs`: the README shows a copy of the image.
    void compare(const std::string& name, bool inDocs = true) {
        idle();
        Image actual;
        actual.width = frame().getDeviceWidth();
        actual.height = frame().getDeviceHeight();
        actual.pixels.assign(frame().getPixels(),
                             frame().getPixels() + std::size_t(actual.width) * std::size_t(actual.height));
        const char* update = std::getenv("TOLVANE_UPDATE_GOLDEN");
        if (update && *update && *update != '0') {
            ASSERT_TRUE(writePng(goldenPath(name.c_str()), actual));
            if (inDocs) {
                ASSERT_TRUE(writePng(std::string(TOLVANE_DOCS_DIR "/") + name, actual));
            }
            return;
        }
        Image golden;
        ASSERT_TRUE(readPng(goldenPath(name.c_str()), golden)) << "missing " << goldenPath(name.c_str());
        ASSERT_EQ(golden.width, actual.width);
        ASSERT_EQ(golden.height, actual.height);
        const ImageDifference diff = compareImages(actual, golden);
        const bool pass = diff.matches;
        if (!pass) writePng(name + ".actual.png", actual);
        EXPECT_TRUE(pass) << name << ": " << diff.off << " pixels off, mean difference " << diff.mean
                          << " (rendering written to " << name << ".actual.png in the test folder)";
    }
};

TEST_F(Golden, BothPagesLookAsCommitted) {
    knownState();
    open();
    editor->showInputLevel(kGoldenInputLevel);
    compare("editor-main.png");
    click(HarmonizerEditor::kTagPageButton);
    compare("editor-userscale.png");
}

// The same state at 150 and 200 %: the artwork of that scale, text in the faces of that size.
class GoldenAtScale : public Golden, public ::testing::WithParamInterface<int> {};

TEST_P(GoldenAtScale, BothPagesLookAsCommitted) {
    const std::string suffix = "-" + std::to_string(GetParam()) + ".png";
    editor->setScale(GetParam());
    knownState();
    open();
    editor->showInputLevel(kGoldenInputLevel);
    compare("editor-main" + suffix, false);
    click(HarmonizerEditor::kTagPageButton);
    compare("editor-userscale" + suffix, false);
}

INSTANTIATE_TEST_SUITE_P(Scales, GoldenAtScale, ::testing::Values(150, 200));

// The main page with the readout of a tracked pitch (A3, 23 cents sharp), at every scale.
class GoldenWithPitch : public Golden, public ::testing::WithParamInterface<int> {
protected:
    // The main page at the test's scale, its meter lit and A3 +23 tracked; the golden image's name for it.
    std::string openWithTrackedNote(const std::string& image) {
        const int scale = GetParam();
        editor->setScale(scale);
        knownState();
        open();
        editor->showInputLevel(kGoldenInputLevel);
        effect->publishTrackedNote(57.23f);
        return scale == 100 ? image + ".png" : image + "-" + std::to_string(scale) + ".png";
    }
};

TEST_P(GoldenWithPitch, MainPageShowsTheTrackedNote) {
    compare(openWithTrackedNote("editor-pitch"), false);
    EXPECT_STREQ(editor->pitchReadoutText(), "A3 +23");
}

INSTANTIATE_TEST_SUITE_P(Scales, GoldenWithPitch, ::testing::Values(100, 150, 200));

// The readout with the key that key learning heard beside the note (E minor), at every scale.
TEST_P(GoldenWithPitch, MainPageShowsTheHeardKeyBesideTheTrackedNote) {
    const std::string image = openWithTrackedNote("editor-key");
    effect->publishHeardKey(4 + 12);
    compare(image, false);
    EXPECT_STREQ(editor->pitchReadoutText(), "A3 +23 Em");
}

// The state the real-window test reaches in our host: a fresh effect, preset 2 clicked.
TEST_F(Golden, FreshEffectAfterChoosingPresetTwo) {
    open();
    click(HarmonizerEditor::kTagPresetButton + 1);
    compare("editor-preset2.png");
}

} // namespace
} // namespace tolvane::test
