/*
 * Answers questions about a parameter from its table row: lookups by name or symbol scan the table
 * in order, the others start from an index. Index queries go through row(), which turns an index
 * outside the table into null and so into false or -1. The group number alone separates voice
 * slots (0..4) from user scales (5..8), and the field and step queries rest on that split.
 */
#include "CorinParams.h"

#include <cstdio>
#include <cstring>

namespace tolvane {

const PluginInfo corinPluginInfo = {
    kNumCorinPrograms,
    kNumCorinParams,
    2,
    2,
    kCorinUniqueID,
    "Tolvane",
    "Orlenk",
    "Tolvane Multivoice Vocal Transposer",
    1,
    kCategoryEffect,
    corinParamTable,
};

namespace {

const ParamInfo* row(int index) {
    return index >= 0 && index < kNumCorinParams ? &corinParamTable[index] : nullptr;
}

bool isVoiceGroup(int group) {
    return group >= kGroupDirectDual && group <= kNumHarmonyVoices;
}

bool isUserScaleGroup(int group) {
    return group > kNumHarmonyVoices && group <= 2 * kNumHarmonyVoices;
}

} // namespace

int paramIndexOf(const char* name) {
    for (int i = 0; name != nullptr && i < kNumCorinParams; ++i) {
        if (std::strcmp(corinParamTable[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

int paramIndexOfSymbol(const char* symbol) {
    for (int i = 0; symbol != nullptr && i < kNumCorinParams; ++i) {
        if (std::strcmp(corinParamTable[i].symbol, symbol) == 0) {
            return i;
        }
    }
    return -1;
}

bool isGlobalParam(int index) {
    return row(index) != nullptr && row(index)->scope == ParamScope::global;
}

bool isLinkableParam(int index) {
    return row(index) != nullptr && row(index)->scope == ParamScope::linkable;
}

int voiceSlotOf(int index) {
    return row(index) != nullptr && isVoiceGroup(row(index)->group) ? row(index)->group : -1;
}

int voiceFieldOf(int index) {
    return voiceSlotOf(index) >= 0 ? row(index)->member : -1;
}

int userScaleOf(int index) {
    // Groups 5..8 become user scales 1..4: row 60 has group 6, which gives scale 2.
    return row(index) != nullptr && isUserScaleGroup(row(index)->group)
               ? row(index)->group - kNumHarmonyVoices
               : -1;
}

int userScaleStepOf(int index) {
    return userScaleOf(index) >= 0 ? row(index)->member : -1;
}

void scaleDisplayName(char* text, int scale, int voice, std::size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return;
    }
    text[0] = '\0';
    if (scale < 0 || scale >= 37) {
        return;
    }
    // The voice matters for this scale alone, as it supplies the number shown; a voice outside
    // 0..3 leaves the text empty as set above.
    if (scale == kScaleUser) {
        if (voice >= 0 && voice < kNumHarmonyVoices) {
            std::snprintf(text, capacity, "User %d", voice + 1);
        }
        return;
    }
    std::snprintf(text, capacity, "%s", scaleNames[scale]);
    if (char* bar = std::strchr(text, '|')) {
        *bar = ' ';
    }
}

} // namespace tolvane
