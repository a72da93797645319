// States saved by an earlier build, in every format's container, restore to exactly the values, names and
// current preset that build held: the reader of today's layout keeps reading the chunks sessions hold.
#include "ShellTestSupport.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace tolvane {
namespace {

using test::FixtureState;
using test::RecordingEffect;

std::uint32_t bitsOf(float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

class SavedState : public ::testing::TestWithParam<FixtureState> {};

TEST_P(SavedState, RestoresEveryValueNameAndTheCurrentPreset) {
    const FixtureState& want = GetParam();
    std::vector<std::uint8_t> chunk = test::fixtureChunk(want.file);
    ASSERT_FALSE(chunk.empty());
    RecordingEffect effect;
    ASSERT_EQ(1, effect.dispatcher(effSetChunk, want.bank ? 0 : 1, static_cast<VstIntPtr>(chunk.size()),
                                   chunk.data(), 0.0f));
    EXPECT_EQ(want.currentPreset, effect.getProgram());
    ASSERT_EQ(want.bank ? 4u : 1u, want.values.size());
    for (std::size_t k = 0; k < want.values.size(); ++k) {
        // A program fills the current preset alone.
        const int p = want.bank ? static_cast<int>(k) : effect.getProgram();
        EXPECT_EQ(want.names[k], effect.programName(p)) << "preset " << p + 1;
        // The fixtures were saved before rows were appended: those load at their defaults.
        ASSERT_EQ(static_cast<std::size_t>(kVersion1Rows), want.values[k].size());
        for (int i = kVersion1Rows; i < kNumCorinParams; ++i) {
            EXPECT_EQ(bitsOf(static_cast<float>(corinParamTable[i].defaultValue())),
                      bitsOf(effect.programValue(p, i)))
                << "preset " << p + 1 << " row " << i << " (" << corinParamTable[i].name << ")";
        }
        for (int i = 0; i < kVersion1Rows; ++i) {
            EXPECT_EQ(bitsOf(want.values[k][static_cast<std::size_t>(i)]), bitsOf(effect.programValue(p, i)))
                << "preset " << p + 1 << " row " << i << " (" << corinParamTable[i].name << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SavedState, ::testing::ValuesIn(test::stateFixtures()),
                         [](const ::testing::TestParamInfo<FixtureState>& param) {
                             std::string name;
                             for (char c : param.param.file) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace tolvane
