// Rows 0..95 as released: their names and symbols, in row order. A row keeps its index, its VST3 ParamID
// and CLAP id (the index), its LV2 port index (7 + index) and its symbol forever; tests of the table and of
// every built format check against this list, which is never edited.
#pragma once

namespace tolvane::test {

// Pairs each row's display name with its symbol as plain data, so a test can walk this list beside
// a parameter table by index. No field stores the row number: the position in kFrozenRows is the
// number, and the comment after each entry repeats it, so inserting or moving an entry would
// renumber those behind it. The rows come in blocks: 15, 23, 31 and 39 each open eight rows for h1
// to h4, and 47, 59, 71 and 83 each open twelve for user1 to user4.
struct FrozenRow {
    // Compared as text, so case, spaces and slashes count: row 5 keeps its capital P and row 47
    // its slash.
    const char* name;
    // The name in lower case with spaces and slashes turned into underscores, as "user1/0" becomes
    // "user1_0". LV2 port symbols may hold only letters, digits and underscores, so the name
    // itself could not serve there.
    const char* symbol;
};

// Sizes the array below. One entry too many would not compile, but a missing one would leave a
// last row with null pointers.
constexpr int kFrozenRowCount = 96;
// Ports 0 to 6 come before the rows, so row 0 is port 7, row 15 is port 22 and row 95 is port 102.
constexpr int kFrozenFirstLv2Port = 7;

// clang-format off
inline constexpr FrozenRow kFrozenRows[kFrozenRowCount] = {
    {"preset", "preset"}, // 0
    {"key", "key"}, // 1
    {"midi ch", "midi_ch"}, // 2
    {"tune", "tune"}, // 3
    {"input gain", "input_gain"}, // 4
    {"Preset hotkey", "preset_hotkey"}, // 5
    {"direct", "direct"}, // 6
    {"direct level", "direct_level"}, // 7
    {"direct pan", "direct_pan"}, // 8
    {"dual", "dual"}, // 9
    {"dual random", "dual_random"}, // 10
    {"dual formant", "dual_formant"}, // 11
    {"dual quantise", "dual_quantise"}, // 12
    {"dual level", "dual_level"}, // 13
    {"dual pan", "dual_pan"}, // 14
    {"h1", "h1"}, // 15
    {"h1 dual", "h1_dual"}, // 16
    {"h1 scale", "h1_scale"}, // 17
    {"h1 random", "h1_random"}, // 18
    {"h1 formant", "h1_formant"}, // 19
    {"h1 quantise", "h1_quantise"}, // 20
    {"h1 level", "h1_level"}, // 21
    {"h1 pan", "h1_pan"}, // 22
    {"h2", "h2"}, // 23
    {"h2 dual", "h2_dual"}, // 24
    {"h2 scale", "h2_scale"}, // 25
    {"h2 random", "h2_random"}, // 26
    {"h2 formant", "h2_formant"}, // 27
    {"h2 quantise", "h2_quantise"}, // 28
    {"h2 level", "h2_level"}, // 29
    {"h2 pan", "h2_pan"}, // 30
    {"h3", "h3"}, // 31
    {"h3 dual", "h3_dual"}, // 32
    {"h3 scale", "h3_scale"}, // 33
    {"h3 random", "h3_random"}, // 34
    {"h3 formant", "h3_formant"}, // 35
    {"h3 quantise", "h3_quantise"}, // 36
    {"h3 level", "h3_level"}, // 37
    {"h3 pan", "h3_pan"}, // 38
    {"h4", "h4"}, // 39
    {"h4 dual", "h4_dual"}, // 40
    {"h4 scale", "h4_scale"}, // 41
    {"h4 random", "h4_random"}, // 42
    {"h4 formant", "h4_formant"}, // 43
    {"h4 quantise", "h4_quantise"}, // 44
    {"h4 level", "h4_level"}, // 45
    {"h4 pan", "h4_pan"}, // 46
    {"user1/0", "user1_0"}, // 47
    {"user1/1", "user1_1"}, // 48
    {"user1/2", "user1_2"}, // 49
    {"user1/3", "user1_3"}, // 50
    {"user1/4", "user1_4"}, // 51
    {"user1/5", "user1_5"}, // 52
    {"user1/6", "user1_6"}, // 53
    {"user1/7", "user1_7"}, // 54
    {"user1/8", "user1_8"}, // 55
    {"user1/9", "user1_9"}, // 56
    {"user1/10", "user1_10"}, // 57
    {"user1/11", "user1_11"}, // 58
    {"user2/0", "user2_0"}, // 59
    {"user2/1", "user2_1"}, // 60
    {"user2/2", "user2_2"}, // 61
    {"user2/3", "user2_3"}, // 62
    {"user2/4", "user2_4"}, // 63
    {"user2/5", "user2_5"}, // 64
    {"user2/6", "user2_6"}, // 65
    {"user2/7", "user2_7"}, // 66
    {"user2/8", "user2_8"}, // 67
    {"user2/9", "user2_9"}, // 68
    {"user2/10", "user2_10"}, // 69
    {"user2/11", "user2_11"}, // 70
    {"user3/0", "user3_0"}, // 71
    {"user3/1", "user3_1"}, // 72
    {"user3/2", "user3_2"}, // 73
    {"user3/3", "user3_3"}, // 74
    {"user3/4", "user3_4"}, // 75
    {"user3/5", "user3_5"}, // 76
    {"user3/6", "user3_6"}, // 77
    {"user3/7", "user3_7"}, // 78
    {"user3/8", "user3_8"}, // 79
    {"user3/9", "user3_9"}, // 80
    {"user3/10", "user3_10"}, // 81
    {"user3/11", "user3_11"}, // 82
    {"user4/0", "user4_0"}, // 83
    {"user4/1", "user4_1"}, // 84
    {"user4/2", "user4_2"}, // 85
    {"user4/3", "user4_3"}, // 86
    {"user4/4", "user4_4"}, // 87
    {"user4/5", "user4_5"}, // 88
    {"user4/6", "user4_6"}, // 89
    {"user4/7", "user4_7"}, // 90
    {"user4/8", "user4_8"}, // 91
    {"user4/9", "user4_9"}, // 92
    {"user4/10", "user4_10"}, // 93
    {"user4/11", "user4_11"}, // 94
    {"link", "link"}, // 95
};
// clang-format on

} // namespace tolvane::test
