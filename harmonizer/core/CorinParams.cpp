/*
 * Holds the fixed description of the parameters and answers questions about one from its row, so
 * that callers need no index arithmetic of their own. A row's position is its parameter number,
 * from 0 for preset to 95 for link. Each query by index goes through row, which turns a bad index
 * into null, and then reads scope, group or member. Voices and user scales share the group column
 * and are told apart by its range. The tables are constant, so the queries can be called in any
 * order; scaleDisplayName writes only into the caller's buffer.
 */
#include "CorinParams.h"

#include <cstdio>
#include <cstring>

namespace tolvane {

// Row 1, key, runs from 0 to 11 and names its value by position here, so the value counts
// semitones up from C: 9 is A.
const char* const keyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Names for the four values of row 5. If the list changes length, that row's maximum of 3 has to
// follow.
const char* const hotkeyNames[4] = {"1 - 2 - 3 - 4", "NUM 1 - 2 - 3 - 4", "Z - X - C - V", "NONE"};

// Shared by all the rows that run from 0 to 1. Off must stay first: direct has the default 1 and
// so starts on, while the harmony voices have 0.
const char* const offOnNames[2] = {"off", "on"};

// The scale rows of h1 to h4 hold a position in this list, and their default 19 is Unison, so
// inserting or moving an entry changes what existing values mean. The bar separates interval from
// mode and becomes a space in scaleDisplayName. The length 37 is repeated there and, as the
// maximum 36, in the four rows. An entry removed without changing the length would leave a null
// pointer at the end.
const char* const scaleNames[37] = {
    "MIDI",
    "User",
    "Low Octave",
    "Low 3rd|Modal 1",
    "Low 3rd|Modal 2",
    "Low 3rd|Modal 3",
    "Low 3rd|Modal 4",
    "Low 3rd|Modal 5",
    "Low 3rd|Harmonic Minor",
    "Low 3rd|Melodic Minor",
    "Low 5th|Modal 1",
    "Low 5th|Modal 2",
    "Low 5th|Modal 3",
    "Low 5th|Modal 4",
    "Low 5th|Modal 5",
    "Low 5th|Harmonic Minor",
    "Low 5th|Melodic Minor",
    "Low 7th|Major",
    "Low 7th|Minor",
    "Unison",
    "High 3rd|Modal 1",
    "High 3rd|Modal 2",
    "High 3rd|Modal 3",
    "High 3rd|Modal 4",
    "High 3rd|Modal 5",
    "High 3rd|Harmonic Minor",
    "High 3rd|Melodic Minor",
    "High 5th|Modal 1",
    "High 5th|Modal 2",
    "High 5th|Modal 3",
    "High 5th|Modal 4",
    "High 5th|Modal 5",
    "High 5th|Harmonic Minor",
    "High 5th|Melodic Minor",
    "High 7th|Major",
    "High 7th|Minor",
    "High Octave",
};

// default, min, max (plain; dB for level rows), name, unit, kind, value names, scope, group (voice slot or
// user scale) and member (field or step)
// clang-format off
const ParamInfo corinParamTable[kNumCorinParams] = {
    {-1.0f, -1.0f, 3.0f, "preset", "", ParamKind::integer, nullptr, ParamScope::local, kGroupNone, -1}, // 0
    {0.0f, 0.0f, 11.0f, "key", "", ParamKind::list, keyNames, ParamScope::local, kGroupNone, -1}, // 1
    {1.0f, 1.0f, 16.0f, "midi ch", "", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1}, // 2
    {440.0f, 427.0f, 453.0f, "tune", "Hz", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1}, // 3
    {0.0f, -15.0f, 15.0f, "input gain", "dB", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1}, // 4
    {0.0f, 0.0f, 3.0f, "Preset hotkey", "", ParamKind::list, hotkeyNames, ParamScope::global, kGroupNone, -1}, // 5
    {1.0f, 0.0f, 1.0f, "direct", "", ParamKind::list, offOnNames, ParamScope::local, kGroupDirectDual, kVoiceOn}, // 6
    {0.0f, -24.0f, 0.0f, "direct level", "dB", ParamKind::level, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceLevel}, // 7
    {0.0f, -50.0f, 50.0f, "direct pan", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoicePan}, // 8
    {0.0f, 0.0f, 1.0f, "dual", "", ParamKind::list, offOnNames, ParamScope::local, kGroupDirectDual, kVoiceDual}, // 9
    {0.0f, 0.0f, 100.0f, "dual random", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceRandom}, // 10
    {0.0f, -50.0f, 50.0f, "dual formant", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceFormant}, // 11
    {0.0f, 0.0f, 100.0f, "dual quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceQuantise}, // 12
    {0.0f, -24.0f, 0.0f, "dual level", "dB", ParamKind::level, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceDualLevel}, // 13
    {0.0f, -50.0f, 50.0f, "dual pan", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceDualPan}, // 14
    {0.0f, 0.0f, 1.0f, "h1", "", ParamKind::list, offOnNames, ParamScope::local, 1, kVoiceOn}, // 15
    {0.0f, 0.0f, 1.0f, "h1 dual", "", ParamKind::list, offOnNames, ParamScope::local, 1, kVoiceDual}, // 16
    {19.0f, 0.0f, 36.0f, "h1 scale", "", ParamKind::list, scaleNames, ParamScope::local, 1, kVoiceScale}, // 17
    {0.0f, 0.0f, 100.0f, "h1 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceRandom}, // 18
    {0.0f, -50.0f, 50.0f, "h1 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceFormant}, // 19
    {0.0f, 0.0f, 100.0f, "h1 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceQuantise}, // 20
    {0.0f, -24.0f, 0.0f, "h1 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 1, kVoiceLevel}, // 21
    {0.0f, -50.0f, 50.0f, "h1 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoicePan}, // 22
    {0.0f, 0.0f, 1.0f, "h2", "", ParamKind::list, offOnNames, ParamScope::local, 2, kVoiceOn}, // 23
    {0.0f, 0.0f, 1.0f, "h2 dual", "", ParamKind::list, offOnNames, ParamScope::local, 2, kVoiceDual}, // 24
    {19.0f, 0.0f, 36.0f, "h2 scale", "", ParamKind::list, scaleNames, ParamScope::local, 2, kVoiceScale}, // 25
    {0.0f, 0.0f, 100.0f, "h2 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceRandom}, // 26
    {0.0f, -50.0f, 50.0f, "h2 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceFormant}, // 27
    {0.0f, 0.0f, 100.0f, "h2 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceQuantise}, // 28
    {0.0f, -24.0f, 0.0f, "h2 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 2, kVoiceLevel}, // 29
    {0.0f, -50.0f, 50.0f, "h2 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoicePan}, // 30
    {0.0f, 0.0f, 1.0f, "h3", "", ParamKind::list, offOnNames, ParamScope::local, 3, kVoiceOn}, // 31
    {0.0f, 0.0f, 1.0f, "h3 dual", "", ParamKind::list, offOnNames, ParamScope::local, 3, kVoiceDual}, // 32
    {19.0f, 0.0f, 36.0f, "h3 scale", "", ParamKind::list, scaleNames, ParamScope::local, 3, kVoiceScale}, // 33
    {0.0f, 0.0f, 100.0f, "h3 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceRandom}, // 34
    {0.0f, -50.0f, 50.0f, "h3 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceFormant}, // 35
    {0.0f, 0.0f, 100.0f, "h3 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceQuantise}, // 36
    {0.0f, -24.0f, 0.0f, "h3 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 3, kVoiceLevel}, // 37
    {0.0f, -50.0f, 50.0f, "h3 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoicePan}, // 38
    {0.0f, 0.0f, 1.0f, "h4", "", ParamKind::list, offOnNames, ParamScope::local, 4, kVoiceOn}, // 39
    {0.0f, 0.0f, 1.0f, "h4 dual", "", ParamKind::list, offOnNames, ParamScope::local, 4, kVoiceDual}, // 40
    {19.0f, 0.0f, 36.0f, "h4 scale", "", ParamKind::list, scaleNames, ParamScope::local, 4, kVoiceScale}, // 41
    {0.0f, 0.0f, 100.0f, "h4 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceRandom}, // 42
    {0.0f, -50.0f, 50.0f, "h4 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceFormant}, // 43
    {0.0f, 0.0f, 100.0f, "h4 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceQuantise}, // 44
    {0.0f, -24.0f, 0.0f, "h4 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 4, kVoiceLevel}, // 45
    {0.0f, -50.0f, 50.0f, "h4 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoicePan}, // 46
    {0.0f, -128.0f, 127.0f, "user1/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 0}, // 47
    {0.0f, -128.0f, 127.0f, "user1/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 1}, // 48
    {0.0f, -128.0f, 127.0f, "user1/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 2}, // 49
    {0.0f, -128.0f, 127.0f, "user1/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 3}, // 50
    {0.0f, -128.0f, 127.0f, "user1/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 4}, // 51
    {0.0f, -128.0f, 127.0f, "user1/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 5}, // 52
    {0.0f, -128.0f, 127.0f, "user1/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 6}, // 53
    {0.0f, -128.0f, 127.0f, "user1/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 7}, // 54
    {0.0f, -128.0f, 127.0f, "user1/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 8}, // 55
    {0.0f, -128.0f, 127.0f, "user1/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 9}, // 56
    {0.0f, -128.0f, 127.0f, "user1/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 10}, // 57
    {0.0f, -128.0f, 127.0f, "user1/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 11}, // 58
    {0.0f, -128.0f, 127.0f, "user2/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 0}, // 59
    {0.0f, -128.0f, 127.0f, "user2/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 1}, // 60
    {0.0f, -128.0f, 127.0f, "user2/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 2}, // 61
    {0.0f, -128.0f, 127.0f, "user2/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 3}, // 62
    {0.0f, -128.0f, 127.0f, "user2/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 4}, // 63
    {0.0f, -128.0f, 127.0f, "user2/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 5}, // 64
    {0.0f, -128.0f, 127.0f, "user2/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 6}, // 65
    {0.0f, -128.0f, 127.0f, "user2/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 7}, // 66
    {0.0f, -128.0f, 127.0f, "user2/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 8}, // 67
    {0.0f, -128.0f, 127.0f, "user2/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 9}, // 68
    {0.0f, -128.0f, 127.0f, "user2/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 10}, // 69
    {0.0f, -128.0f, 127.0f, "user2/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 11}, // 70
    {0.0f, -128.0f, 127.0f, "user3/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 0}, // 71
    {0.0f, -128.0f, 127.0f, "user3/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 1}, // 72
    {0.0f, -128.0f, 127.0f, "user3/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 2}, // 73
    {0.0f, -128.0f, 127.0f, "user3/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 3}, // 74
    {0.0f, -128.0f, 127.0f, "user3/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 4}, // 75
    {0.0f, -128.0f, 127.0f, "user3/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 5}, // 76
    {0.0f, -128.0f, 127.0f, "user3/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 6}, // 77
    {0.0f, -128.0f, 127.0f, "user3/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 7}, // 78
    {0.0f, -128.0f, 127.0f, "user3/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 8}, // 79
    {0.0f, -128.0f, 127.0f, "user3/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 9}, // 80
    {0.0f, -128.0f, 127.0f, "user3/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 10}, // 81
    {0.0f, -128.0f, 127.0f, "user3/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 11}, // 82
    {0.0f, -128.0f, 127.0f, "user4/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 0}, // 83
    {0.0f, -128.0f, 127.0f, "user4/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 1}, // 84
    {0.0f, -128.0f, 127.0f, "user4/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 2}, // 85
    {0.0f, -128.0f, 127.0f, "user4/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 3}, // 86
    {0.0f, -128.0f, 127.0f, "user4/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 4}, // 87
    {0.0f, -128.0f, 127.0f, "user4/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 5}, // 88
    {0.0f, -128.0f, 127.0f, "user4/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 6}, // 89
    {0.0f, -128.0f, 127.0f, "user4/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 7}, // 90
    {0.0f, -128.0f, 127.0f, "user4/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 8}, // 91
    {0.0f, -128.0f, 127.0f, "user4/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 9}, // 92
    {0.0f, -128.0f, 127.0f, "user4/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 10}, // 93
    {0.0f, -128.0f, 127.0f, "user4/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 11}, // 94
    {0.0f, 0.0f, 1.0f, "link", "", ParamKind::list, offOnNames, ParamScope::global, kGroupNone, -1}, // 95
};
// clang-format on

const PluginInfo corinPluginInfo = {
    kNumCorinPrograms,
    kNumCorinParams,
    2,
    2,
    kCorinUniqueID,
    kInfoCanMono | kInfoCanReplacing | kInfoWantsEvents | kInfoReceivesEvents | kInfoChannelInsert |
        kInfoSend,
    "Tolvane",
    "Orlenk",
    "Tolvane Multivoice Vocal Transposer",
    1,
    kCategoryEffect,
    corinParamTable,
};

namespace {

// Gives null for an index below 0 or past the end. The queries below rely on this for their range
// check, so callers can pass them an index unchecked.
const ParamInfo* row(int index) {
    return index >= 0 && index < kNumCorinParams ? &corinParamTable[index] : nullptr;
}

// Voice groups are kGroupDirectDual and then 1 to 4 for h1 to h4. kGroupNone has to stay outside
// this range, or rows such as key and tune would count as voices.
bool isVoiceGroup(int group) {
    return group >= kGroupDirectDual && group <= kNumHarmonyVoices;
}

// User scale groups follow directly after the voice groups: with four harmony voices they are 5 to
// 8. The voice count sets both bounds because there is one user scale for each harmony voice.
bool isUserScaleGroup(int group) {
    return group > kNumHarmonyVoices && group <= 2 * kNumHarmonyVoices;
}

} // namespace

// Goes through the rows in order and gives the first exact match, with case counting: h1 gives 15,
// h1 dual gives 16. An unknown name gives -1, and so does null, which ends the loop before strcmp
// could see it. Names must stay unique, or the later of two equal ones could never be found.
int paramIndexOf(const char* name) {
    for (int i = 0; name != nullptr && i < kNumCorinParams; ++i) {
        if (std::strcmp(corinParamTable[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// True for rows 2 to 5 and for link in row 95; the row named preset is local. A bad index gives
// false too, so false alone doesn't prove that a parameter is local.
bool isGlobalParam(int index) {
    return row(index) != nullptr && row(index)->scope == ParamScope::global;
}

// True for the level, pan, random, formant and quantise rows of the voices; their on, dual and
// scale rows are local. This tells only what can be linked, not whether the link parameter is on.
bool isLinkableParam(int index) {
    return row(index) != nullptr && row(index)->scope == ParamScope::linkable;
}

// Direct and dual share one slot, so rows 6 to 14 all give kGroupDirectDual. Rows 15 to 22 give 1,
// and each further block of eight gives the next voice, up to 4 for rows 39 to 46. Any other index
// gives -1.
int voiceSlotOf(int index) {
    return row(index) != nullptr && isVoiceGroup(row(index)->group) ? row(index)->group : -1;
}

// The slot is checked first because member is a field only in a voice row; in a user scale row it
// is a step. Rows 17, 25, 33 and 41 all give kVoiceScale, so slot and field together name one
// parameter. The test for 0 or more needs kGroupDirectDual not to be negative.
int voiceFieldOf(int index) {
    return voiceSlotOf(index) >= 0 ? row(index)->member : -1;
}

// Scales count from 1: row 59, user2/0, gives 2. userScaleGroup in the table must add the same
// offset that is subtracted here.
int userScaleOf(int index) {
    return row(index) != nullptr && isUserScaleGroup(row(index)->group)
               ? row(index)->group - kNumHarmonyVoices
               : -1;
}

// Steps run from 0 to 11, twelve rows to a scale from row 47 on, so user2/5 is row 47 + 12 + 5 =
// 64. Step 0 is a valid answer; -1 means that the row belongs to no user scale.
int userScaleStepOf(int index) {
    return userScaleOf(index) >= 0 ? row(index)->member : -1;
}

// Writes a scale's name as shown for one voice, cut to fit capacity with its terminator. The voice
// counts from 0 here, while voiceSlotOf numbers the harmony voices from 1, so a caller with slot 3
// passes 2.
void scaleDisplayName(char* text, int scale, int voice, std::size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return;
    }
    // Emptied first, so that a bad scale or voice leaves an empty string rather than what the
    // buffer held before.
    text[0] = '\0';
    if (scale < 0 || scale >= 37) {
        return;
    }
    if (scale == kScaleUser) {
        // A user scale is named after its voice: voice 2 gives User 3.
        if (voice >= 0 && voice < kNumHarmonyVoices) {
            std::snprintf(text, capacity, "User %d", voice + 1);
        }
        return;
    }
    // A long name is cut but still terminated: a capacity of 8 turns Low 3rd|Modal 1 into Low 3rd.
    std::snprintf(text, capacity, "%s", scaleNames[scale]);
    // The bar is replaced in the copy, as the list is constant. One replacement is enough because
    // no name has two bars; a name without one, such as Unison, or cut before it, stays as it is.
    if (char* bar = std::strchr(text, '|')) {
        *bar = ' ';
    }
}

} // namespace tolvane
