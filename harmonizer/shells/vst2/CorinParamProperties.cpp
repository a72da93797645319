// What hosts that ask for parameter properties show: short labels and the controls' groups.
#include "CorinEffect.h"

#include <cstdio>

namespace tolvane {

namespace {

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

const char* const kHeadShortLabels[kParamVoiceBase] = {"Preset",  "Key",     "MIDI ch", "Tune",    "InGain",
                                                       "Hotkey",  "Direct",  "Dir Lvl", "Dir Pan", "Dual",
                                                       "DualRnd", "DualFmt", "DualQnt", "DualLvl", "DualPan"};
const char* const kVoiceFieldShort[8] = {"", " Dual", " Scl", " Rnd", " Fmt", " Qnt", " Lvl", " Pan"};

// Up to seven characters and the NUL.
void shortLabel(int index, char* text) {
    if (index < kParamVoiceBase) {
        copyBoundedText(text, kHeadShortLabels[index], kVstMaxShortLabelLen);
    } else if (index < kParamUserScaleBase) {
        const int offset = index - kParamVoiceBase;
        std::snprintf(text, kVstMaxShortLabelLen, "H%d%s", offset / 8 + 1, kVoiceFieldShort[offset % 8]);
    } else if (index < kParamLink) {
        const int offset = index - kParamUserScaleBase;
        std::snprintf(text, kVstMaxShortLabelLen, "U%d/%d", offset / 12 + 1, offset % 12);
    } else {
        copyBoundedText(text, "Link", kVstMaxShortLabelLen);
    }
}

} // namespace

bool CorinEffect::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
    const ParamInfo* row = paramInfo(index);
    if (row == nullptr || properties == nullptr) {
        return false;
    }
    copyBoundedText(properties->label, row->name, kVstMaxLabelLen);
    if ((row->kind == ParamKind::integer || row->kind == ParamKind::list) && row->max > row->min) {
        // The plain range is given for display only: hosts that see the min/max flag take it as the range of
        // the values they write, and setParameter takes normalised values. The step is one plain unit, in
        // plain units and in normalised ones.
        const float steps = row->max - row->min;
        properties->flags |= kVstParameterUsesIntStep | kVstParameterUsesFloatStep;
        properties->minInteger = static_cast<VstInt32>(row->min);
        properties->maxInteger = static_cast<VstInt32>(row->max);
        properties->stepInteger = 1;
        properties->largeStepInteger = steps >= 10.0f ? 10 : 1;
        properties->stepFloat = 1.0f / steps;
        properties->smallStepFloat = properties->stepFloat;
        properties->largeStepFloat = static_cast<float>(properties->largeStepInteger) / steps;
        if (row->kind == ParamKind::list && steps == 1.0f) {
            properties->flags |= kVstParameterIsSwitch;
        }
    }
    shortLabel(index, properties->shortLabel);
    for (std::size_t k = 0; k < sizeof kCategories / sizeof kCategories[0]; ++k) {
        const Category& category = kCategories[k];
        if (index >= category.first && index < category.first + category.count) {
            properties->flags |= kVstParameterSupportsDisplayCategory;
            properties->category = static_cast<VstInt16>(k + 1);
            properties->numParametersInCategory = static_cast<VstInt16>(category.count);
            copyBoundedText(properties->categoryLabel, category.label, kVstMaxCategLabelLen);
            break;
        }
    }
    return true;
}

} // namespace tolvane
