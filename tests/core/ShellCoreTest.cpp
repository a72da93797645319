// The face every shell translates onto: a host block cut at parameter points with its notes in time
// order, the host mappings of the preset row and the stepped rows, and reading a host's state stream.
#include "ShellCore.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class Slices : public ShellListener {
public:
    void edited(const ShellEdit&) override {}
    void sliceDone(int start) override { starts.push_back(start); }
    std::vector<int> starts;
};

class ShellCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.configure(44100.0, 512);
        core.resume();
        for (int voice = 1; voice <= 4; ++voice) {
            core.setValue(voiceParam(voice, kVoiceScale),
                          test::norm(voiceParam(voice, kVoiceScale), kScaleMidi));
        }
        core.clearLog();
    }
    // The runs ("run 0+n", one block of the core each) and the notes the voices took, in order.
    std::vector<std::string> runsAndNotes() const {
        std::vector<std::string> result;
        for (const std::string& line : core.timeline) {
            if (line.rfind("run ", 0) == 0 || line.rfind("midi ", 0) == 0) {
                result.push_back(line);
            }
        }
        return result;
    }
    static MidiEvent noteOn(int frame) { return {frame, {0x90, 60, 100}}; }

    Slices slices;
    test::Recording<ShellCore> core{&slices};
    test::StereoBuffers buffers{256, 0.1f, 0.1f};
};

TEST_F(ShellCoreTest, ABlockRunsUpToEachPointAndNotesKeepTheirPlaceInTime) {
    const int level = kParamDirectLevel;
    core.beginBlock(buffers.inPtr, buffers.outPtr, 256, nullptr);
    core.blockNote(noteOn(40));
    core.blockPoint(100, level, 0.25);
    // Listed after the point but timed before it: counts where the block has got to.
    core.blockNote(noteOn(20));
    core.blockPoint(100, level, 0.5);  // a second point at the same sample cuts nothing
    core.blockPoint(300, level, 0.75); // past the end: after the audio
    core.endBlock();
    EXPECT_EQ(slices.starts, (std::vector<int>{0, 100}));
    EXPECT_EQ(runsAndNotes(),
              (std::vector<std::string>{"run 0+40", "midi 1 60", "run 40+60", "midi 1 60", "run 0+156"}));
    EXPECT_EQ(core.value(level), 0.75f);
}

TEST_F(ShellCoreTest, APointOfNoRowOrNoNumberOnlyCutsTheBlock) {
    const float before = core.value(kParamDirectLevel);
    core.beginBlock(buffers.inPtr, buffers.outPtr, 256, nullptr);
    core.blockPoint(50, kNumCorinParams, 0.5);
    core.blockPoint(70, -1, 0.5);
    core.blockPoint(90, kParamDirectLevel, std::numeric_limits<double>::quiet_NaN());
    core.endBlock();
    EXPECT_EQ(slices.starts, (std::vector<int>{0, 50, 70, 90}));
    EXPECT_EQ(core.value(kParamDirectLevel), before);
}

TEST_F(ShellCoreTest, WithoutAudioPointsTakeEffectInTheirOrderAndNothingRuns) {
    core.beginBlock(nullptr, nullptr, 256, nullptr);
    core.blockNote(noteOn(10));
    core.blockPoint(200, kParamDirectLevel, 0.75);
    core.blockPoint(10, kParamDirectLevel, 0.25);
    core.endBlock();
    EXPECT_TRUE(slices.starts.empty());
    EXPECT_TRUE(runsAndNotes().empty());
    EXPECT_EQ(core.value(kParamDirectLevel), 0.25f);
}

TEST_F(ShellCoreTest, HostMappingsOfThePresetRowAndOfSteppedRows) {
    // The preset row as a list of the presets; its own -1..3 mapping stays the core's.
    const int last = core.presetCount() - 1;
    EXPECT_EQ(core.hostSteps(ShellCore::kPresetParam), last);
    for (int p = 0; p <= last; ++p) {
        core.setHostValue(ShellCore::kPresetParam, core.presetValue(p));
        EXPECT_EQ(core.currentPreset(), p);
        core.setProgramName(("take " + std::to_string(p)).c_str());
        EXPECT_EQ(core.hostValue(ShellCore::kPresetParam), core.presetValue(p));
        EXPECT_EQ(core.hostStep(ShellCore::kPresetParam, core.presetValue(p)), p);
        EXPECT_EQ(core.hostNormalized(ShellCore::kPresetParam, p), core.presetValue(p));
    }
    for (int p = 0; p <= last; ++p) {
        EXPECT_EQ(core.presetNamed("take " + std::to_string(p)), p);
    }
    EXPECT_EQ(core.presetNamed("no such preset"), -1);
    // A stepped row counts the table's steps; a continuous one passes its value through, clamped.
    const int scale = voiceParam(1, kVoiceScale);
    const int steps = core.steps(scale);
    ASSERT_GT(steps, 1);
    EXPECT_EQ(core.hostSteps(scale), steps);
    for (int s = 0; s <= steps; ++s) {
        EXPECT_EQ(core.hostStep(scale, core.hostNormalized(scale, s)), s);
    }
    EXPECT_EQ(core.hostStep(scale, 0.5 / steps + 1e-9), 1.0);
    EXPECT_EQ(core.steps(kParamDirectLevel), 0);
    EXPECT_EQ(core.hostStep(kParamDirectLevel, 0.3), 0.3);
    EXPECT_EQ(core.hostNormalized(kParamDirectLevel, 1.5), 1.0);
}

TEST(ShellCoreStream, ReadsAWholeStreamAndRefusesFailuresLiesAndOversizedOnes) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> reads; // what each read answers (bytes, 0 for the end, below 0 a failure)
        bool read;
        std::size_t size;
    } cases[] = {
        {"two pieces", {4096, 10, 0}, true, 4106},
        {"empty", {0}, true, 0},
        {"a failure", {100, -1}, false, 0},
        {"more than asked for", {5000}, false, 0},
        {"past a megabyte", std::vector<std::int64_t>(257, 4096), false, 0},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        const auto read = [&](std::uint8_t* buffer, std::size_t room) -> std::int64_t {
            const std::int64_t n = next < c.reads.size() ? c.reads[next++] : 0;
            if (n > 0) {
                std::fill(buffer, buffer + std::min<std::size_t>(room, static_cast<std::size_t>(n)), 7);
            }
            return n;
        };
        std::vector<std::uint8_t> bytes{1, 2, 3};
        EXPECT_EQ(ShellCore::readStream(read, bytes), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(bytes.size(), c.size) << c.what;
        }
    }
}

} // namespace
} // namespace tolvane
