// What hosts that ask for parameter properties show: short labels and the controls' groups.
#include "CorinPlugin.h"

#include <cstdio>

namespace tolvane {

namespace {

// One run of neighbouring parameters: the index of its first row, how many rows follow in table
// order, and the name shown for the run.
struct Category {
    int first;
    int count;
    const char* label;
};

// Contiguous groups in table order, as the editor shows them.
constexpr Category kCategories[] = {
    {kParamPreset, 6, "Global"},
    {kParamDirect, 9, "Direct and dual"},
    {voiceParam(1, 0), 8, "Harmony 1"},
    {voiceParam(2, 0), 8, "Harmony 2"},
    {voiceParam(3, 0), 8, "Harmony 3"},
    {voiceParam(4, 0), 8, "Harmony 4"},
    {userScaleParam(1, 0), 12, "User scale 1"},
    {userScaleParam(2, 0), 12, "User scale 2"},
    {userScaleParam(3, 0), 12, "User scale 3"},
    {userScaleParam(4, 0), 12, "User scale 4"},
    {kParamLink, 1, "Link"},
};

// Indexed directly by parameter number for the rows before the first voice block, so the order
// must match the parameter table.
const char* const kHeadShortLabels[kParamVoiceBase] = {"Preset",  "Key",     "MIDI ch", "Tune",    "InGain",
                                                       "Hotkey",  "Direct",  "Dir Lvl", "Dir Pan", "Dual",
                                                       "DualRnd", "DualFmt", "DualQnt", "DualLvl", "DualPan"};
// Suffixes for the eight rows of a voice block. The first is empty, so a voice's leading row shows
// just its voice name, such as "H1".
const char* const kVoiceFieldShort[8] = {"", " Dual", " Scl", " Rnd", " Fmt", " Qnt", " Lvl", " Pan"};

// Up to seven characters and the NUL.
void shortLabel(int index, char* text) {
    if (index < kParamVoiceBase) {
        copyBoundedText(text, kHeadShortLabels[index], kVstMaxShortLabelLen);
    } else if (index < kParamUserScaleBase) {
        // Eight rows per voice: offset 9 gives voice 9 / 8 + 1 = 2 and field 9 % 8 = 1, hence "H2
        // Dual", which fills all seven characters.
        const int offset = index - kParamVoiceBase;
        std::snprintf(text, kVstMaxShortLabelLen, "H%d%s", offset / 8 + 1, kVoiceFieldShort[offset % 8]);
    } else if (index < kParamLink) {
        // Twelve rows per scale, with the note counted from 0: offset 15 gives scale 2 and note 3,
        // hence "U2/3".
        const int offset = index - kParamUserScaleBase;
        std::snprintf(text, kVstMaxShortLabelLen, "U%d/%d", offset / 12 + 1, offset % 12);
    } else {
        copyBoundedText(text, "Link", kVstMaxShortLabelLen);
    }
}

} // namespace

bool CorinPlugin::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
    // The base decides whether the index and record are usable. On its refusal nothing here
    // touches the record.
    if (!PluginBase::getParameterProperties(index, properties)) {
        return false;
    }
    shortLabel(index, properties->shortLabel);
    for (std::size_t k = 0; k < sizeof kCategories / sizeof kCategories[0]; ++k) {
        const Category& category = kCategories[k];
        if (index >= category.first && index < category.first + category.count) {
            properties->flags |= kVstParameterSupportsDisplayCategory;
            // Category numbers start at 1 because VST keeps 0 for "no category"; "Harmony 1", at
            // position 2, becomes 3.
            properties->category = static_cast<VstInt16>(k + 1);
            properties->numParametersInCategory = static_cast<VstInt16>(category.count);
            copyBoundedText(properties->categoryLabel, category.label, kVstMaxCategLabelLen);
            break;
        }
    }
    return true;
}

} // namespace tolvane
