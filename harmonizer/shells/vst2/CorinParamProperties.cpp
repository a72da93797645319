// What hosts that ask for parameter properties show: short labels and the controls' groups.
#include "CorinEffect.h"

#include <cstring>

namespace tolvane {

namespace {

// A host's display category: the run of contiguous rows with the same group label, numbered from 1 in
// table order.
struct Category {
    int number = 0;
    int count = 0;
};

Category categoryOf(int index) {
    Category c;
    int first = 0;
    for (int i = 0; i < kNumCorinParams; ++i) {
        if (i == 0 || std::strcmp(corinParamTable[i].groupLabel, corinParamTable[i - 1].groupLabel) != 0) {
            if (i > index) {
                break;
            }
            ++c.number;
            first = i;
        }
    }
    while (first + c.count < kNumCorinParams &&
           std::strcmp(corinParamTable[first + c.count].groupLabel, corinParamTable[index].groupLabel) == 0) {
        ++c.count;
    }
    return c;
}

} // namespace

bool CorinEffect::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
    const ParamInfo* row = paramInfo(index);
    if (row == nullptr || properties == nullptr) {
        return false;
    }
    copyBoundedText(properties->label, row->name, kVstMaxLabelLen);
    if (steps(index) > 0) {
        // The plain range is given for display only: hosts that see the min/max flag take it as the range of
        // the values they write, and setParameter takes normalised values. The step is one plain unit, in
        // plain units and in normalised ones. Only the float step is flagged: a host that sees the integer
        // step flag without the min/max one takes the value as an integer on 0..1 and truncates the value it
        // caches, saves and re-applies after the chunk. Two-valued rows are switches: their values are
        // exactly 0 and 1, so a host that rounds a switch keeps them.
        const float range = row->max - row->min;
        properties->flags |= kVstParameterUsesFloatStep;
        properties->minInteger = static_cast<VstInt32>(row->min);
        properties->maxInteger = static_cast<VstInt32>(row->max);
        properties->stepInteger = 1;
        properties->largeStepInteger = range >= 10.0f ? 10 : 1;
        properties->stepFloat = 1.0f / range;
        properties->smallStepFloat = properties->stepFloat;
        properties->largeStepFloat = static_cast<float>(properties->largeStepInteger) / range;
        if (row->kind == ParamKind::list && range == 1.0f) {
            properties->flags |= kVstParameterIsSwitch;
        }
    }
    copyBoundedText(properties->shortLabel, row->shortLabel, kVstMaxShortLabelLen);
    if (row->groupLabel[0] != '\0') {
        const Category category = categoryOf(index);
        properties->flags |= kVstParameterSupportsDisplayCategory;
        properties->category = static_cast<VstInt16>(category.number);
        properties->numParametersInCategory = static_cast<VstInt16>(category.count);
        copyBoundedText(properties->categoryLabel, row->groupLabel, kVstMaxCategLabelLen);
    }
    return true;
}

} // namespace tolvane
