#include "CorinParams.h"

#include <cstdio>
#include <cstring>

namespace tolvane {

const char* const keyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

const char* const hotkeyNames[4] = {"1 - 2 - 3 - 4", "NUM 1 - 2 - 3 - 4", "Z - X - C - V", "NONE"};

const char* const offOnNames[2] = {"off", "on"};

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

// default, min, max (plain; dB for level rows), name, unit, kind, value names
const ParamInfo corinParamTable[kNumCorinParams] = {
    {-1.0f, -1.0f, 3.0f, "preset", "", ParamKind::integer, nullptr}, // 0
    {0.0f, 0.0f, 11.0f, "key", "", ParamKind::list, keyNames}, // 1
    {1.0f, 1.0f, 16.0f, "midi ch", "", ParamKind::integer, nullptr}, // 2
    {440.0f, 427.0f, 453.0f, "tune", "Hz", ParamKind::integer, nullptr}, // 3
    {0.0f, -15.0f, 15.0f, "input gain", "dB", ParamKind::integer, nullptr}, // 4
    {0.0f, 0.0f, 3.0f, "Preset hotkey", "", ParamKind::list, hotkeyNames}, // 5
    {1.0f, 0.0f, 1.0f, "direct", "", ParamKind::list, offOnNames}, // 6
    {0.0f, -24.0f, 0.0f, "direct level", "dB", ParamKind::level, nullptr}, // 7
    {0.0f, -50.0f, 50.0f, "direct pan", "", ParamKind::integer, nullptr}, // 8
    {0.0f, 0.0f, 1.0f, "dual", "", ParamKind::list, offOnNames}, // 9
    {0.0f, 0.0f, 100.0f, "dual random", "", ParamKind::integer, nullptr}, // 10
    {0.0f, -50.0f, 50.0f, "dual formant", "", ParamKind::integer, nullptr}, // 11
    {0.0f, 0.0f, 100.0f, "dual quantise", "", ParamKind::integer, nullptr}, // 12
    {0.0f, -24.0f, 0.0f, "dual level", "dB", ParamKind::level, nullptr}, // 13
    {0.0f, -50.0f, 50.0f, "dual pan", "", ParamKind::integer, nullptr}, // 14
    {0.0f, 0.0f, 1.0f, "h1", "", ParamKind::list, offOnNames}, // 15
    {0.0f, 0.0f, 1.0f, "h1 dual", "", ParamKind::list, offOnNames}, // 16
    {19.0f, 0.0f, 36.0f, "h1 scale", "", ParamKind::list, scaleNames}, // 17
    {0.0f, 0.0f, 100.0f, "h1 random", "", ParamKind::integer, nullptr}, // 18
    {0.0f, -50.0f, 50.0f, "h1 formant", "", ParamKind::integer, nullptr}, // 19
    {0.0f, 0.0f, 100.0f, "h1 quantise", "", ParamKind::integer, nullptr}, // 20
    {0.0f, -24.0f, 0.0f, "h1 level", "dB", ParamKind::level, nullptr}, // 21
    {0.0f, -50.0f, 50.0f, "h1 pan", "", ParamKind::integer, nullptr}, // 22
    {0.0f, 0.0f, 1.0f, "h2", "", ParamKind::list, offOnNames}, // 23
    {0.0f, 0.0f, 1.0f, "h2 dual", "", ParamKind::list, offOnNames}, // 24
    {19.0f, 0.0f, 36.0f, "h2 scale", "", ParamKind::list, scaleNames}, // 25
    {0.0f, 0.0f, 100.0f, "h2 random", "", ParamKind::integer, nullptr}, // 26
    {0.0f, -50.0f, 50.0f, "h2 formant", "", ParamKind::integer, nullptr}, // 27
    {0.0f, 0.0f, 100.0f, "h2 quantise", "", ParamKind::integer, nullptr}, // 28
    {0.0f, -24.0f, 0.0f, "h2 level", "dB", ParamKind::level, nullptr}, // 29
    {0.0f, -50.0f, 50.0f, "h2 pan", "", ParamKind::integer, nullptr}, // 30
    {0.0f, 0.0f, 1.0f, "h3", "", ParamKind::list, offOnNames}, // 31
    {0.0f, 0.0f, 1.0f, "h3 dual", "", ParamKind::list, offOnNames}, // 32
    {19.0f, 0.0f, 36.0f, "h3 scale", "", ParamKind::list, scaleNames}, // 33
    {0.0f, 0.0f, 100.0f, "h3 random", "", ParamKind::integer, nullptr}, // 34
    {0.0f, -50.0f, 50.0f, "h3 formant", "", ParamKind::integer, nullptr}, // 35
    {0.0f, 0.0f, 100.0f, "h3 quantise", "", ParamKind::integer, nullptr}, // 36
    {0.0f, -24.0f, 0.0f, "h3 level", "dB", ParamKind::level, nullptr}, // 37
    {0.0f, -50.0f, 50.0f, "h3 pan", "", ParamKind::integer, nullptr}, // 38
    {0.0f, 0.0f, 1.0f, "h4", "", ParamKind::list, offOnNames}, // 39
    {0.0f, 0.0f, 1.0f, "h4 dual", "", ParamKind::list, offOnNames}, // 40
    {19.0f, 0.0f, 36.0f, "h4 scale", "", ParamKind::list, scaleNames}, // 41
    {0.0f, 0.0f, 100.0f, "h4 random", "", ParamKind::integer, nullptr}, // 42
    {0.0f, -50.0f, 50.0f, "h4 formant", "", ParamKind::integer, nullptr}, // 43
    {0.0f, 0.0f, 100.0f, "h4 quantise", "", ParamKind::integer, nullptr}, // 44
    {0.0f, -24.0f, 0.0f, "h4 level", "dB", ParamKind::level, nullptr}, // 45
    {0.0f, -50.0f, 50.0f, "h4 pan", "", ParamKind::integer, nullptr}, // 46
    {0.0f, -128.0f, 127.0f, "user1/0", "", ParamKind::integer, nullptr}, // 47
    {0.0f, -128.0f, 127.0f, "user1/1", "", ParamKind::integer, nullptr}, // 48
    {0.0f, -128.0f, 127.0f, "user1/2", "", ParamKind::integer, nullptr}, // 49
    {0.0f, -128.0f, 127.0f, "user1/3", "", ParamKind::integer, nullptr}, // 50
    {0.0f, -128.0f, 127.0f, "user1/4", "", ParamKind::integer, nullptr}, // 51
    {0.0f, -128.0f, 127.0f, "user1/5", "", ParamKind::integer, nullptr}, // 52
    {0.0f, -128.0f, 127.0f, "user1/6", "", ParamKind::integer, nullptr}, // 53
    {0.0f, -128.0f, 127.0f, "user1/7", "", ParamKind::integer, nullptr}, // 54
    {0.0f, -128.0f, 127.0f, "user1/8", "", ParamKind::integer, nullptr}, // 55
    {0.0f, -128.0f, 127.0f, "user1/9", "", ParamKind::integer, nullptr}, // 56
    {0.0f, -128.0f, 127.0f, "user1/10", "", ParamKind::integer, nullptr}, // 57
    {0.0f, -128.0f, 127.0f, "user1/11", "", ParamKind::integer, nullptr}, // 58
    {0.0f, -128.0f, 127.0f, "user2/0", "", ParamKind::integer, nullptr}, // 59
    {0.0f, -128.0f, 127.0f, "user2/1", "", ParamKind::integer, nullptr}, // 60
    {0.0f, -128.0f, 127.0f, "user2/2", "", ParamKind::integer, nullptr}, // 61
    {0.0f, -128.0f, 127.0f, "user2/3", "", ParamKind::integer, nullptr}, // 62
    {0.0f, -128.0f, 127.0f, "user2/4", "", ParamKind::integer, nullptr}, // 63
    {0.0f, -128.0f, 127.0f, "user2/5", "", ParamKind::integer, nullptr}, // 64
    {0.0f, -128.0f, 127.0f, "user2/6", "", ParamKind::integer, nullptr}, // 65
    {0.0f, -128.0f, 127.0f, "user2/7", "", ParamKind::integer, nullptr}, // 66
    {0.0f, -128.0f, 127.0f, "user2/8", "", ParamKind::integer, nullptr}, // 67
    {0.0f, -128.0f, 127.0f, "user2/9", "", ParamKind::integer, nullptr}, // 68
    {0.0f, -128.0f, 127.0f, "user2/10", "", ParamKind::integer, nullptr}, // 69
    {0.0f, -128.0f, 127.0f, "user2/11", "", ParamKind::integer, nullptr}, // 70
    {0.0f, -128.0f, 127.0f, "user3/0", "", ParamKind::integer, nullptr}, // 71
    {0.0f, -128.0f, 127.0f, "user3/1", "", ParamKind::integer, nullptr}, // 72
    {0.0f, -128.0f, 127.0f, "user3/2", "", ParamKind::integer, nullptr}, // 73
    {0.0f, -128.0f, 127.0f, "user3/3", "", ParamKind::integer, nullptr}, // 74
    {0.0f, -128.0f, 127.0f, "user3/4", "", ParamKind::integer, nullptr}, // 75
    {0.0f, -128.0f, 127.0f, "user3/5", "", ParamKind::integer, nullptr}, // 76
    {0.0f, -128.0f, 127.0f, "user3/6", "", ParamKind::integer, nullptr}, // 77
    {0.0f, -128.0f, 127.0f, "user3/7", "", ParamKind::integer, nullptr}, // 78
    {0.0f, -128.0f, 127.0f, "user3/8", "", ParamKind::integer, nullptr}, // 79
    {0.0f, -128.0f, 127.0f, "user3/9", "", ParamKind::integer, nullptr}, // 80
    {0.0f, -128.0f, 127.0f, "user3/10", "", ParamKind::integer, nullptr}, // 81
    {0.0f, -128.0f, 127.0f, "user3/11", "", ParamKind::integer, nullptr}, // 82
    {0.0f, -128.0f, 127.0f, "user4/0", "", ParamKind::integer, nullptr}, // 83
    {0.0f, -128.0f, 127.0f, "user4/1", "", ParamKind::integer, nullptr}, // 84
    {0.0f, -128.0f, 127.0f, "user4/2", "", ParamKind::integer, nullptr}, // 85
    {0.0f, -128.0f, 127.0f, "user4/3", "", ParamKind::integer, nullptr}, // 86
    {0.0f, -128.0f, 127.0f, "user4/4", "", ParamKind::integer, nullptr}, // 87
    {0.0f, -128.0f, 127.0f, "user4/5", "", ParamKind::integer, nullptr}, // 88
    {0.0f, -128.0f, 127.0f, "user4/6", "", ParamKind::integer, nullptr}, // 89
    {0.0f, -128.0f, 127.0f, "user4/7", "", ParamKind::integer, nullptr}, // 90
    {0.0f, -128.0f, 127.0f, "user4/8", "", ParamKind::integer, nullptr}, // 91
    {0.0f, -128.0f, 127.0f, "user4/9", "", ParamKind::integer, nullptr}, // 92
    {0.0f, -128.0f, 127.0f, "user4/10", "", ParamKind::integer, nullptr}, // 93
    {0.0f, -128.0f, 127.0f, "user4/11", "", ParamKind::integer, nullptr}, // 94
    {0.0f, 0.0f, 1.0f, "link", "", ParamKind::list, offOnNames}, // 95
};

const PluginInfo corinPluginInfo = {
    kNumCorinPrograms,
    kNumCorinParams,
    2,
    2,
    kCorinUniqueID,
    kInfoCanMono | kInfoCanReplacing | kInfoWantsEvents | kInfoReceivesEvents | kInfoChannelInsert | kInfoSend,
    "Tolvane",
    "Orlenk",
    "Tolvane Multivoice Vocal Transposer",
    1,
    kCategoryEffect,
    corinParamTable,
};

void scaleDisplayName(char* text, int scale, int voice, std::size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return;
    }
    text[0] = '\0';
    if (scale < 0 || scale >= 37) {
        return;
    }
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
