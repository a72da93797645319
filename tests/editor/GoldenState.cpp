/*
 * Lists the scene as normalized parameter values: plain ones, such as a tuning of 442, go through
 * the parameter table, while values like 0.35f are given normalized already. The twelve user-scale
 * entries follow the first block, then voice 4.
 */
#include "GoldenState.h"

#include "CorinPlugin.h"

namespace tolvane::test {

namespace {
float norm(int row, double plain) {
    return static_cast<float>(corinParamTable[row].normalizedValue(plain));
}
} // namespace

// Entry k names program k. Callers go from 3 down to 0, which leaves program 0 current for the
// settings that follow.
const char* const kGoldenPresetNames[4] = {"Verse", "Chorus", "Bridge", "Outro"};

std::vector<GoldenSetting> goldenSettings() {
    std::vector<GoldenSetting> settings = {
        {kParamKey, norm(kParamKey, 4)},
        {kParamTune, norm(kParamTune, 442)}, // preset 1 holds the globals of every preset
        {kParamDual, 1.0f},
        {kParamDualRandom, 0.35f},
        {kParamDualLevel, norm(13, 0.5)},
        {voiceParam(1, kVoiceOn), 1.0f},
        {voiceParam(1, kVoiceScale), norm(17, 20)},
        {voiceParam(1, kVoicePan), 0.3f},
        {voiceParam(1, kVoiceQuantise), 0.8f},
        {voiceParam(2, kVoiceOn), 1.0f},
        {voiceParam(2, kVoiceDual), 1.0f},
        {voiceParam(2, kVoiceScale), norm(17, 10)},
        {voiceParam(2, kVoicePan), 0.7f},
        {voiceParam(2, kVoiceFormant), 0.65f},
        {voiceParam(3, kVoiceScale), norm(17, kScaleUser)},
    };
    const int user3[12] = {7, 100, 7, 100, 8, 7, 100, 7, 100, 8, 100, 8};
    // Row 47 converts all twelve entries, so i = 4 pushes norm(47, 8) for userScaleParam(3, 4).
    for (int i = 0; i < 12; ++i) {
        settings.push_back({userScaleParam(3, i), norm(47, user3[i])});
    }
    settings.push_back({voiceParam(4, kVoiceScale), norm(17, kScaleMidi)});
    settings.push_back({voiceParam(4, kVoiceLevel), 0.05f});
    return settings;
}

} // namespace tolvane::test
