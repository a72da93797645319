// The host tool's editor mode on the built plug-in, in a virtual X server: the editor opens in our window
// at its size, a click on a switch reaches it and comes back to the host as automation, and the
// screenshot shows the change; a click on an open pop-up menu, made with the real pointer under a window
// manager, reaches the menu only.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>

namespace tolvane::test {
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[static_cast<size_t>(3 * (y * width + x))]; }
};

Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr);
    return p;
}

// Pixels that differ inside and outside a rectangle (left, top, right, bottom).
std::pair<int, int> differences(const Picture& a, const Picture& b, int left, int top, int right,
                                int bottom) {
    int inside = 0, outside = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) {
                continue;
            }
            (x >= left && x < right && y >= top && y < bottom ? inside : outside) += 1;
        }
    }
    return {inside, outside};
}

TEST(EditorMode, ClickOnTheHarmonySwitchIsAutomatedAndShows) {
    if (!haveXvfb()) {
        GTEST_SKIP() << "xvfb-run or xauth is missing (Debian packages xvfb, xauth)";
    }
    TempFolder dir("editor");
    const std::vector<std::string> before{TOLVANE_HOST_EXE,
                                          TOLVANE_PLUGIN_FILE,
                                          "--editor",
                                          "--screenshot",
                                          dir.file("before.png"),
                                          "--idle",
                                          "300"};
    // The "h1" on switch of the first harmony row: (164, 237, 185, 268) in the editor.
    const std::vector<std::string> after{
        TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE,   "--editor", "--click", "174,252", "--automation",
        "--screenshot",   dir.file("after.png"), "--idle",   "300"};
    const RunResult a = runUnderXvfb(before);
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    const RunResult b = runUnderXvfb(after);
    ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
    EXPECT_NE(b.out.find("editor: 564 x 556\n"), std::string::npos) << b.out;
    EXPECT_NE(b.out.find("click 174,252\nbegin edit 15\nautomate 15 \"h1\" 1.000000\nend edit 15\n"),
              std::string::npos)
        << b.out;

    const Picture p = readPng(dir.file("before.png")), q = readPng(dir.file("after.png"));
    ASSERT_EQ(p.width, 564);
    ASSERT_EQ(p.height, 556);
    ASSERT_EQ(q.width, 564);
    ASSERT_EQ(q.height, 556);
    const auto [inside, outside] = differences(p, q, 164, 237, 185, 268);
    EXPECT_GT(inside, 50) << "the switch shows its other frame";
    EXPECT_EQ(outside, 0) << "nothing else changed";
}

int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// The first harmony row's scale menu opens below its face (13, 245, 149, 257), over the first harmony's
// solo button (10, 276, 86, 292); the second harmony's on switch lies outside the open list.
struct MenuClick {
    const char* name;
    const char* choice; // the second click, while the menu is open
    int scaleChanges;   // automation of "h1 scale" expected
    bool faceChanges;   // the scale menu's face shows another caption
};

class MenuClickUnderAWindowManager : public ::testing::TestWithParam<MenuClick> {};

TEST_P(MenuClickUnderAWindowManager, ReachesTheMenuOnly) {
    const MenuClick& c = GetParam();
    if (!haveXvfb()) {
        GTEST_SKIP() << "xvfb-run or xauth is missing (Debian packages xvfb, xauth)";
    }
    if (runProgram({"sh", "-c", "command -v openbox"}).exitCode != 0) {
        GTEST_SKIP() << "openbox is missing (Debian package openbox)";
    }
    TempFolder dir("menu");
    const std::string wm = TOLVANE_SOURCE_DIR "/tests/support/under-window-manager.sh";
    const RunResult a = runUnderXvfb({wm, TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--editor", "--screenshot",
                                      dir.file("before.png"), "--idle", "300"});
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    // A menu left open would hold the host inside the plug-in's idle: the time limit ends that.
    const RunResult b = runUnderXvfb({wm, "timeout", "60", TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--editor",
                                      "--pointer", "--automation", "--click", "80,251", "--click", c.choice,
                                      "--screenshot", dir.file("after.png"), "--idle", "300"});
    ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
    EXPECT_EQ(occurrences(b.out, "automate 17 \"h1 scale\""), c.scaleChanges) << b.out;
    EXPECT_EQ(occurrences(b.out, "automate "), c.scaleChanges) << "no other control moved:\n" << b.out;

    const Picture p = readPng(dir.file("before.png")), q = readPng(dir.file("after.png"));
    ASSERT_EQ(p.width, 564);
    ASSERT_EQ(q.width, 564);
    ASSERT_EQ(p.height, q.height);
    const auto [inside, outside] = differences(p, q, 13, 245, 149, 257);
    EXPECT_EQ(inside > 0, c.faceChanges);
    EXPECT_EQ(outside, 0) << "only the scale menu's face may change (see " << dir.file("after.png") << ")";
}

TEST(EditorMode, AClickThatLeavesAMenuOpenEndsAndClosesItWithoutAChoice) {
    if (!haveXvfb()) {
        GTEST_SKIP() << "xvfb-run or xauth is missing (Debian packages xvfb, xauth)";
    }
    // Clicks sent as events, not with the pointer: the menu opens and nothing chooses from it.
    const RunResult r = runUnderXvfb({"timeout", "60", TOLVANE_HOST_EXE, TOLVANE_PLUGIN_FILE, "--editor",
                                      "--automation", "--click", "80,251", "--idle", "300", "--params"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("a pop-up menu was still open after the last click: closed with Escape"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(occurrences(r.out, "automate "), 0) << r.out;
    EXPECT_NE(r.out.find("param 17 \"h1 scale\" label \"\" display \"Unison\""), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    EditorMode, MenuClickUnderAWindowManager,
    ::testing::Values(MenuClick{"ChoosingAnEntryOverTheSoloButton", "40,286", 1, true},
                      MenuClick{"DismissingOnTheNextRowsSwitch", "174,338", 0, false},
                      MenuClick{"DismissingOutsideTheEditorsWindow", "700,300", 0, false}),
    [](const ::testing::TestParamInfo<MenuClick>& row) { return std::string(row.param.name); });

} // namespace
} // namespace tolvane::test
