// The harmonizer's one parameter table (96 rows), its value names and the plug-in descriptor. Effect and
// editor both read these; nothing else describes a parameter.
#pragma once

#include "ParamInfo.h"
#include "PluginInfo.h"

#include <cstddef>

namespace tolvane {

constexpr int kNumCorinParams = 96;
constexpr int kNumCorinPrograms = 4;
constexpr int kNumHarmonyVoices = 4;
constexpr std::int32_t kCorinUniqueID = 0x71377732; // 'q7w2'

// Parameter indices.
enum : int {
    kParamPreset = 0,
    kParamKey = 1,
    kParamMidiChannel = 2,
    kParamTune = 3,
    kParamInputGain = 4,
    kParamPresetHotkey = 5,
    kParamDirect = 6,
    kParamDirectLevel = 7,
    kParamDirectPan = 8,
    kParamDual = 9,
    kParamDualRandom = 10,
    kParamDualFormant = 11,
    kParamDualQuantise = 12,
    kParamDualLevel = 13,
    kParamDualPan = 14,
    kParamVoiceBase = 15,     // harmony voice n (1..4), field k: 15 + 8(n-1) + k
    kParamUserScaleBase = 47, // user scale u (1..4), step s: 47 + 12(u-1) + s
    kParamLink = 95,
};

// Fields of a voice slot's rows: a harmony voice's block of eight, and the direct and dual block, whose dual
// voice has a level and pan of its own.
enum : int {
    kVoiceOn = 0,
    kVoiceDual = 1,
    kVoiceScale = 2,
    kVoiceRandom = 3,
    kVoiceFormant = 4,
    kVoiceQuantise = 5,
    kVoiceLevel = 6,
    kVoicePan = 7,
    kVoiceDualLevel = 8, // slot 0 only
    kVoiceDualPan = 9,   // slot 0 only
};

// The table's groups: voice slot 0 (direct and dual) and 1..4 (harmony voices), then user scales 1..4.
constexpr int kGroupNone = -1;
constexpr int kGroupDirectDual = 0;
constexpr int userScaleGroup(int userScale) {
    return kNumHarmonyVoices + userScale;
}

// The row of a harmony voice's field and of a user scale's step; the table's group and member of each row
// say the same (checked by the table's tests), and the functions below read them.
constexpr int voiceParam(int voice, int field) {
    return kParamVoiceBase + 8 * (voice - 1) + field;
}
constexpr int userScaleParam(int userScale, int step) {
    return kParamUserScaleBase + 12 * (userScale - 1) + step;
}

// The row of a parameter name as the table spells it; -1 for none.
int paramIndexOf(const char* name);

// A row's scope and place, from the table; false or -1 outside it.
bool isGlobalParam(int index);
bool isLinkableParam(int index);
// Voice slot 0..4 of a row of the direct and dual block or of a harmony voice, and its field.
int voiceSlotOf(int index);
int voiceFieldOf(int index);
// User scale 1..4 of a user-scale row, and its step 0..11.
int userScaleOf(int index);
int userScaleStepOf(int index);

// Scale indices with a meaning of their own in the dispatch.
constexpr int kScaleMidi = 0;
constexpr int kScaleUser = 1;
constexpr int kScaleUnison = 19;

extern const char* const keyNames[12];
extern const char* const hotkeyNames[4];
extern const char* const offOnNames[2];
extern const char* const scaleNames[37];

extern const ParamInfo corinParamTable[kNumCorinParams];
extern const PluginInfo corinPluginInfo;

// Text the editor shows for scale index scale (0..36) of harmony voice voice (0..3): "User 1".."User 4" for
// the user scale, else the scale's name with its first "|" turned into a blank. Out-of-range indices give an
// empty text. Written NUL-terminated within capacity bytes.
constexpr std::size_t kScaleNameCapacity = 32;
void scaleDisplayName(char* text, int scale, int voice, std::size_t capacity = kScaleNameCapacity);

} // namespace tolvane
