// The harmonizer's one parameter table, its value names and the plug-in descriptor. Effect, shells, editor
// and tools read these; nothing else describes a parameter. The table is constant and visible at compile
// time, so that a row's index follows from its place: rows are only ever appended (docs/state-format.md).
#pragma once

#include "BankState.h"
#include "ParamInfo.h"
#include "PluginInfo.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace tolvane {

// The "preset" row's maximum of 3 is this count less one, written as a number in the table, so the
// two have to change together.
constexpr int kNumCorinPrograms = 4;
// Counts the user scales as well, and is the offset at which their groups begin. The harmony rows
// in the table carry their groups as plain numbers 1..4, so another value here moves the
// user-scale groups without moving those.
constexpr int kNumHarmonyVoices = 4;
// Four characters, one to a byte with the first in the highest: 0x71 is 'q', 0x37 '7', 0x77 'w',
// 0x32 '2'. The top byte is below 0x80, so the value fits a signed 32-bit integer.
constexpr std::int32_t kCorinUniqueID = 0x71377732; // 'q7w2'

// Rows with a name of their own in the code. Voice and user-scale rows are reached through voiceParam and
// userScaleParam, never by counting from a block's first row.
enum : int {
    // Each number in this list is the place of its row in corinParamTable, as in the comment at
    // the end of that row. This row runs from -1 to 3, so its default lies one below the first
    // preset index.
    kParamPreset = 0,
    kParamKey = 1,
    // The plain value is the channel as users count it, 1..16, not the 0..15 of a MIDI status
    // byte.
    kParamMidiChannel = 2,
    kParamTune = 3,
    // Measured in dB but of integer kind, unlike the level rows, so code that picks rows by
    // ParamKind::level passes it by.
    kParamInputGain = 4,
    kParamPresetHotkey = 5,
    kParamDirect = 6,
    // The same row as voiceParam(0, kVoiceLevel); the direct and dual rows can be reached by name
    // or by slot and field, and both ways must give one index.
    kParamDirectLevel = 7,
    kParamDirectPan = 8,
    // Comes after the direct level and pan although its field number, 1, is lower than theirs. Row
    // order and field order differ in slot 0, so adding a field number to kParamDirect would land
    // on the wrong row.
    kParamDual = 9,
    kParamDualRandom = 10,
    kParamDualFormant = 11,
    kParamDualQuantise = 12,
    kParamDualLevel = 13,
    kParamDualPan = 14,
    // The jump from 14 leaves out 80 rows: 32 for the harmony voices (15..46) and 48 for the user
    // scales (47..94). This is the last row that a version 1 chunk holds.
    kParamLink = 95,
    // This row and the two chord rows after it have local scope, so each preset keeps its own,
    // while the two MIDI out rows that follow are global.
    kParamMidiMode = 96,
    kParamChordSpare = 97,
    kParamChordRelease = 98,
    kParamMidiOut = 99,
    kParamMidiOutChannel = 100,
    // Of local scope, and not a lasting setting: key learning turns it off again by itself once it
    // has set "key".
    kParamKeyLearn = 101,
    kParamEngine = 102,
    // The last row, which makes kNumCorinParams 104; the next row appended takes index 104.
    kParamUnvoiced = 103,
};

// The first row of each block of settings appended after the first 96 rows.
constexpr int kFirstKeyboardRow = 96;
// The rows between the two blocks, 99..101, hold MIDI out and key learn and have no first-row
// constant of their own.
constexpr int kFirstRefinedSoundRow = 102;
// Stops the build when the enum entry or the block constant is renumbered without the other.
static_assert(kParamMidiMode == kFirstKeyboardRow, "the keyboard block starts at its first row");
static_assert(kParamEngine == kFirstRefinedSoundRow, "the refined sound's block starts at its first row");

// Fields of a voice slot's rows: a harmony voice's block of eight, and the direct and dual block, whose dual
// voice has a level and pan of its own. A new per-voice field takes the next number and rows of its own,
// appended after the existing rows.
enum : int {
    // These numbers are the second index of the row lookup and the member column of the table. In
    // slot 0 this field is the "direct" switch, row 6.
    kVoiceOn = 0,
    kVoiceDual = 1,
    // Slot 0 has no such row, so voiceParam(0, kVoiceScale) is -1 and a loop over all slots has to
    // expect that.
    kVoiceScale = 2,
    // In slot 0 the random, formant and quantise fields belong to the dual voice (rows 10..12); no
    // row offers them for the direct signal.
    kVoiceRandom = 3,
    kVoiceFormant = 4,
    kVoiceQuantise = 5,
    // In slot 0 the level and pan here are the direct signal's, rows 7 and 8; the dual voice's are
    // fields 8 and 9.
    kVoiceLevel = 6,
    kVoicePan = 7,
    // Asked of a harmony voice, this field gives -1, as no row of groups 1..4 has member 8 or 9.
    kVoiceDualLevel = 8, // slot 0 only
    kVoiceDualPan = 9,   // slot 0 only
};

// The table's groups: voice slot 0 (direct and dual) and 1..4 (harmony voices), then user scales 1..4.
constexpr int kGroupNone = -1;
// Also the lowest slot voiceParam accepts; kGroupNone lies just below it, so rows without a group
// never pass for a voice slot.
constexpr int kGroupDirectDual = 0;
// User scales 1..4 become groups 5..8. The argument is not checked: 0 would give 4, which is
// harmony voice 4's group, so callers with an untested number go through userScaleParam.
constexpr int userScaleGroup(int userScale) {
    return kNumHarmonyVoices + userScale;
}

// Indexed by the plain value of "key", whose range 0..11 matches the twelve entries. In each
// value-name list the row's maximum has to stay one below the list's length, or a value would
// index past its end.
inline constexpr const char* keyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The last entry, value 3, is the choice of no hotkeys; the default is 0, the plain number keys.
inline constexpr const char* hotkeyNames[4] = {"1 - 2 - 3 - 4", "NUM 1 - 2 - 3 - 4", "Z - X - C - V", "NONE"};

// Spelled in lower case for the switches among the first 96 rows. The later switches "midi out"
// and "key learn" use offOnCapitalNames, so a change here does not reach them.
inline constexpr const char* offOnNames[2] = {"off", "on"};

// The order fixes what a value means: 0, the default, is one part per voice and 1 is chord mode.
// Swapping the entries would turn over the meaning of values already stored.
inline constexpr const char* midiModeNames[2] = {"Per voice", "Chord"};
inline constexpr const char* chordSpareNames[2] = {"Double", "Silent"};
inline constexpr const char* chordReleaseNames[2] = {"Hold", "Fade"};
inline constexpr const char* offOnCapitalNames[2] = {"Off", "On"};
// Value 0 is the default, so the classic engine plays until the row is set to 1.
inline constexpr const char* engineNames[2] = {"Classic", "Refined"};
inline constexpr const char* unvoicedNames[2] = {"Fade", "Pass"};

// A scale row's value is the place in this list, so an entry put in the middle would change what
// every later value means. Places 0 and 1 are no fixed interval; 2..18 lie below the sung note, 19
// is unison and 20..36 lie above it, in the same order of thirds, fifths and sevenths with the
// octave at the outer end. The bar parts the interval from its variant.
inline constexpr const char* scaleNames[37] = {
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
// user scale), member (field or step), symbol, short label, group label
// clang-format off
inline constexpr ParamInfo corinParamTable[] = {
    {-1.0f, -1.0f, 3.0f, "preset", "", ParamKind::integer, nullptr, ParamScope::local, kGroupNone, -1, "preset", "Preset", "Global"}, // 0
    {0.0f, 0.0f, 11.0f, "key", "", ParamKind::list, keyNames, ParamScope::local, kGroupNone, -1, "key", "Key", "Global"}, // 1
    {1.0f, 1.0f, 16.0f, "midi ch", "", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1, "midi_ch", "MIDI ch", "Global"}, // 2
    {440.0f, 427.0f, 453.0f, "tune", "Hz", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1, "tune", "Tune", "Global"}, // 3
    {0.0f, -15.0f, 15.0f, "input gain", "dB", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1, "input_gain", "InGain", "Global"}, // 4
    {0.0f, 0.0f, 3.0f, "Preset hotkey", "", ParamKind::list, hotkeyNames, ParamScope::global, kGroupNone, -1, "preset_hotkey", "Hotkey", "Global"}, // 5
    {1.0f, 0.0f, 1.0f, "direct", "", ParamKind::list, offOnNames, ParamScope::local, kGroupDirectDual, kVoiceOn, "direct", "Direct", "Direct and dual"}, // 6
    {0.0f, -24.0f, 0.0f, "direct level", "dB", ParamKind::level, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceLevel, "direct_level", "Dir Lvl", "Direct and dual"}, // 7
    {0.0f, -50.0f, 50.0f, "direct pan", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoicePan, "direct_pan", "Dir Pan", "Direct and dual"}, // 8
    {0.0f, 0.0f, 1.0f, "dual", "", ParamKind::list, offOnNames, ParamScope::local, kGroupDirectDual, kVoiceDual, "dual", "Dual", "Direct and dual"}, // 9
    {0.0f, 0.0f, 100.0f, "dual random", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceRandom, "dual_random", "DualRnd", "Direct and dual"}, // 10
    {0.0f, -50.0f, 50.0f, "dual formant", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceFormant, "dual_formant", "DualFmt", "Direct and dual"}, // 11
    {0.0f, 0.0f, 100.0f, "dual quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceQuantise, "dual_quantise", "DualQnt", "Direct and dual"}, // 12
    {0.0f, -24.0f, 0.0f, "dual level", "dB", ParamKind::level, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceDualLevel, "dual_level", "DualLvl", "Direct and dual"}, // 13
    {0.0f, -50.0f, 50.0f, "dual pan", "", ParamKind::integer, nullptr, ParamScope::linkable, kGroupDirectDual, kVoiceDualPan, "dual_pan", "DualPan", "Direct and dual"}, // 14
    {0.0f, 0.0f, 1.0f, "h1", "", ParamKind::list, offOnNames, ParamScope::local, 1, kVoiceOn, "h1", "H1", "Harmony 1"}, // 15
    {0.0f, 0.0f, 1.0f, "h1 dual", "", ParamKind::list, offOnNames, ParamScope::local, 1, kVoiceDual, "h1_dual", "H1 Dual", "Harmony 1"}, // 16
    {19.0f, 0.0f, 36.0f, "h1 scale", "", ParamKind::list, scaleNames, ParamScope::local, 1, kVoiceScale, "h1_scale", "H1 Scl", "Harmony 1"}, // 17
    {0.0f, 0.0f, 100.0f, "h1 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceRandom, "h1_random", "H1 Rnd", "Harmony 1"}, // 18
    {0.0f, -50.0f, 50.0f, "h1 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceFormant, "h1_formant", "H1 Fmt", "Harmony 1"}, // 19
    {0.0f, 0.0f, 100.0f, "h1 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoiceQuantise, "h1_quantise", "H1 Qnt", "Harmony 1"}, // 20
    {0.0f, -24.0f, 0.0f, "h1 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 1, kVoiceLevel, "h1_level", "H1 Lvl", "Harmony 1"}, // 21
    {0.0f, -50.0f, 50.0f, "h1 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 1, kVoicePan, "h1_pan", "H1 Pan", "Harmony 1"}, // 22
    {0.0f, 0.0f, 1.0f, "h2", "", ParamKind::list, offOnNames, ParamScope::local, 2, kVoiceOn, "h2", "H2", "Harmony 2"}, // 23
    {0.0f, 0.0f, 1.0f, "h2 dual", "", ParamKind::list, offOnNames, ParamScope::local, 2, kVoiceDual, "h2_dual", "H2 Dual", "Harmony 2"}, // 24
    {19.0f, 0.0f, 36.0f, "h2 scale", "", ParamKind::list, scaleNames, ParamScope::local, 2, kVoiceScale, "h2_scale", "H2 Scl", "Harmony 2"}, // 25
    {0.0f, 0.0f, 100.0f, "h2 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceRandom, "h2_random", "H2 Rnd", "Harmony 2"}, // 26
    {0.0f, -50.0f, 50.0f, "h2 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceFormant, "h2_formant", "H2 Fmt", "Harmony 2"}, // 27
    {0.0f, 0.0f, 100.0f, "h2 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoiceQuantise, "h2_quantise", "H2 Qnt", "Harmony 2"}, // 28
    {0.0f, -24.0f, 0.0f, "h2 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 2, kVoiceLevel, "h2_level", "H2 Lvl", "Harmony 2"}, // 29
    {0.0f, -50.0f, 50.0f, "h2 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 2, kVoicePan, "h2_pan", "H2 Pan", "Harmony 2"}, // 30
    {0.0f, 0.0f, 1.0f, "h3", "", ParamKind::list, offOnNames, ParamScope::local, 3, kVoiceOn, "h3", "H3", "Harmony 3"}, // 31
    {0.0f, 0.0f, 1.0f, "h3 dual", "", ParamKind::list, offOnNames, ParamScope::local, 3, kVoiceDual, "h3_dual", "H3 Dual", "Harmony 3"}, // 32
    {19.0f, 0.0f, 36.0f, "h3 scale", "", ParamKind::list, scaleNames, ParamScope::local, 3, kVoiceScale, "h3_scale", "H3 Scl", "Harmony 3"}, // 33
    {0.0f, 0.0f, 100.0f, "h3 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceRandom, "h3_random", "H3 Rnd", "Harmony 3"}, // 34
    {0.0f, -50.0f, 50.0f, "h3 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceFormant, "h3_formant", "H3 Fmt", "Harmony 3"}, // 35
    {0.0f, 0.0f, 100.0f, "h3 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoiceQuantise, "h3_quantise", "H3 Qnt", "Harmony 3"}, // 36
    {0.0f, -24.0f, 0.0f, "h3 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 3, kVoiceLevel, "h3_level", "H3 Lvl", "Harmony 3"}, // 37
    {0.0f, -50.0f, 50.0f, "h3 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 3, kVoicePan, "h3_pan", "H3 Pan", "Harmony 3"}, // 38
    {0.0f, 0.0f, 1.0f, "h4", "", ParamKind::list, offOnNames, ParamScope::local, 4, kVoiceOn, "h4", "H4", "Harmony 4"}, // 39
    {0.0f, 0.0f, 1.0f, "h4 dual", "", ParamKind::list, offOnNames, ParamScope::local, 4, kVoiceDual, "h4_dual", "H4 Dual", "Harmony 4"}, // 40
    {19.0f, 0.0f, 36.0f, "h4 scale", "", ParamKind::list, scaleNames, ParamScope::local, 4, kVoiceScale, "h4_scale", "H4 Scl", "Harmony 4"}, // 41
    {0.0f, 0.0f, 100.0f, "h4 random", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceRandom, "h4_random", "H4 Rnd", "Harmony 4"}, // 42
    {0.0f, -50.0f, 50.0f, "h4 formant", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceFormant, "h4_formant", "H4 Fmt", "Harmony 4"}, // 43
    {0.0f, 0.0f, 100.0f, "h4 quantise", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoiceQuantise, "h4_quantise", "H4 Qnt", "Harmony 4"}, // 44
    {0.0f, -24.0f, 0.0f, "h4 level", "dB", ParamKind::level, nullptr, ParamScope::linkable, 4, kVoiceLevel, "h4_level", "H4 Lvl", "Harmony 4"}, // 45
    {0.0f, -50.0f, 50.0f, "h4 pan", "", ParamKind::integer, nullptr, ParamScope::linkable, 4, kVoicePan, "h4_pan", "H4 Pan", "Harmony 4"}, // 46
    {0.0f, -128.0f, 127.0f, "user1/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 0, "user1_0", "U1/0", "User scale 1"}, // 47
    {0.0f, -128.0f, 127.0f, "user1/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 1, "user1_1", "U1/1", "User scale 1"}, // 48
    {0.0f, -128.0f, 127.0f, "user1/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 2, "user1_2", "U1/2", "User scale 1"}, // 49
    {0.0f, -128.0f, 127.0f, "user1/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 3, "user1_3", "U1/3", "User scale 1"}, // 50
    {0.0f, -128.0f, 127.0f, "user1/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 4, "user1_4", "U1/4", "User scale 1"}, // 51
    {0.0f, -128.0f, 127.0f, "user1/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 5, "user1_5", "U1/5", "User scale 1"}, // 52
    {0.0f, -128.0f, 127.0f, "user1/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 6, "user1_6", "U1/6", "User scale 1"}, // 53
    {0.0f, -128.0f, 127.0f, "user1/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 7, "user1_7", "U1/7", "User scale 1"}, // 54
    {0.0f, -128.0f, 127.0f, "user1/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 8, "user1_8", "U1/8", "User scale 1"}, // 55
    {0.0f, -128.0f, 127.0f, "user1/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 9, "user1_9", "U1/9", "User scale 1"}, // 56
    {0.0f, -128.0f, 127.0f, "user1/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 10, "user1_10", "U1/10", "User scale 1"}, // 57
    {0.0f, -128.0f, 127.0f, "user1/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(1), 11, "user1_11", "U1/11", "User scale 1"}, // 58
    {0.0f, -128.0f, 127.0f, "user2/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 0, "user2_0", "U2/0", "User scale 2"}, // 59
    {0.0f, -128.0f, 127.0f, "user2/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 1, "user2_1", "U2/1", "User scale 2"}, // 60
    {0.0f, -128.0f, 127.0f, "user2/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 2, "user2_2", "U2/2", "User scale 2"}, // 61
    {0.0f, -128.0f, 127.0f, "user2/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 3, "user2_3", "U2/3", "User scale 2"}, // 62
    {0.0f, -128.0f, 127.0f, "user2/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 4, "user2_4", "U2/4", "User scale 2"}, // 63
    {0.0f, -128.0f, 127.0f, "user2/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 5, "user2_5", "U2/5", "User scale 2"}, // 64
    {0.0f, -128.0f, 127.0f, "user2/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 6, "user2_6", "U2/6", "User scale 2"}, // 65
    {0.0f, -128.0f, 127.0f, "user2/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 7, "user2_7", "U2/7", "User scale 2"}, // 66
    {0.0f, -128.0f, 127.0f, "user2/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 8, "user2_8", "U2/8", "User scale 2"}, // 67
    {0.0f, -128.0f, 127.0f, "user2/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 9, "user2_9", "U2/9", "User scale 2"}, // 68
    {0.0f, -128.0f, 127.0f, "user2/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 10, "user2_10", "U2/10", "User scale 2"}, // 69
    {0.0f, -128.0f, 127.0f, "user2/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(2), 11, "user2_11", "U2/11", "User scale 2"}, // 70
    {0.0f, -128.0f, 127.0f, "user3/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 0, "user3_0", "U3/0", "User scale 3"}, // 71
    {0.0f, -128.0f, 127.0f, "user3/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 1, "user3_1", "U3/1", "User scale 3"}, // 72
    {0.0f, -128.0f, 127.0f, "user3/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 2, "user3_2", "U3/2", "User scale 3"}, // 73
    {0.0f, -128.0f, 127.0f, "user3/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 3, "user3_3", "U3/3", "User scale 3"}, // 74
    {0.0f, -128.0f, 127.0f, "user3/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 4, "user3_4", "U3/4", "User scale 3"}, // 75
    {0.0f, -128.0f, 127.0f, "user3/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 5, "user3_5", "U3/5", "User scale 3"}, // 76
    {0.0f, -128.0f, 127.0f, "user3/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 6, "user3_6", "U3/6", "User scale 3"}, // 77
    {0.0f, -128.0f, 127.0f, "user3/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 7, "user3_7", "U3/7", "User scale 3"}, // 78
    {0.0f, -128.0f, 127.0f, "user3/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 8, "user3_8", "U3/8", "User scale 3"}, // 79
    {0.0f, -128.0f, 127.0f, "user3/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 9, "user3_9", "U3/9", "User scale 3"}, // 80
    {0.0f, -128.0f, 127.0f, "user3/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 10, "user3_10", "U3/10", "User scale 3"}, // 81
    {0.0f, -128.0f, 127.0f, "user3/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(3), 11, "user3_11", "U3/11", "User scale 3"}, // 82
    {0.0f, -128.0f, 127.0f, "user4/0", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 0, "user4_0", "U4/0", "User scale 4"}, // 83
    {0.0f, -128.0f, 127.0f, "user4/1", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 1, "user4_1", "U4/1", "User scale 4"}, // 84
    {0.0f, -128.0f, 127.0f, "user4/2", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 2, "user4_2", "U4/2", "User scale 4"}, // 85
    {0.0f, -128.0f, 127.0f, "user4/3", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 3, "user4_3", "U4/3", "User scale 4"}, // 86
    {0.0f, -128.0f, 127.0f, "user4/4", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 4, "user4_4", "U4/4", "User scale 4"}, // 87
    {0.0f, -128.0f, 127.0f, "user4/5", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 5, "user4_5", "U4/5", "User scale 4"}, // 88
    {0.0f, -128.0f, 127.0f, "user4/6", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 6, "user4_6", "U4/6", "User scale 4"}, // 89
    {0.0f, -128.0f, 127.0f, "user4/7", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 7, "user4_7", "U4/7", "User scale 4"}, // 90
    {0.0f, -128.0f, 127.0f, "user4/8", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 8, "user4_8", "U4/8", "User scale 4"}, // 91
    {0.0f, -128.0f, 127.0f, "user4/9", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 9, "user4_9", "U4/9", "User scale 4"}, // 92
    {0.0f, -128.0f, 127.0f, "user4/10", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 10, "user4_10", "U4/10", "User scale 4"}, // 93
    {0.0f, -128.0f, 127.0f, "user4/11", "", ParamKind::integer, nullptr, ParamScope::local, userScaleGroup(4), 11, "user4_11", "U4/11", "User scale 4"}, // 94
    {0.0f, 0.0f, 1.0f, "link", "", ParamKind::list, offOnNames, ParamScope::global, kGroupNone, -1, "link", "Link", "Link"}, // 95
    {0.0f, 0.0f, 1.0f, "midi mode", "", ParamKind::list, midiModeNames, ParamScope::local, kGroupNone, -1, "midi_mode", "MIDImod", "Keyboard"}, // 96
    {0.0f, 0.0f, 1.0f, "chord spare", "", ParamKind::list, chordSpareNames, ParamScope::local, kGroupNone, -1, "chord_spare", "Spare", "Keyboard"}, // 97
    {0.0f, 0.0f, 1.0f, "chord release", "", ParamKind::list, chordReleaseNames, ParamScope::local, kGroupNone, -1, "chord_release", "Release", "Keyboard"}, // 98
    {0.0f, 0.0f, 1.0f, "midi out", "", ParamKind::list, offOnCapitalNames, ParamScope::global, kGroupNone, -1, "midi_out", "MIDIout", "MIDI out"}, // 99
    {1.0f, 1.0f, 16.0f, "midi out ch", "", ParamKind::integer, nullptr, ParamScope::global, kGroupNone, -1, "midi_out_ch", "Out ch", "MIDI out"}, // 100
    {0.0f, 0.0f, 1.0f, "key learn", "", ParamKind::list, offOnCapitalNames, ParamScope::local, kGroupNone, -1, "key_learn", "KeyLrn", "Key learn"}, // 101
    {0.0f, 0.0f, 1.0f, "engine", "", ParamKind::list, engineNames, ParamScope::global, kGroupNone, -1, "engine", "Engine", "Engine"}, // 102
    {0.0f, 0.0f, 1.0f, "unvoiced", "", ParamKind::list, unvoicedNames, ParamScope::global, kGroupNone, -1, "unvoiced", "Unvoicd", "Engine"}, // 103
};
// clang-format on

// The number of host parameters: every list of them (VST 2.x, VST3, CLAP, LV2 ports, the editor's rows,
// the saved state) follows it.
constexpr int kNumCorinParams = static_cast<int>(std::size(corinParamTable));

// The rows a version 1 state chunk holds: the table as the first builds had it, before any was appended.
constexpr int kVersion1Rows = 96;
// Compares counts alone: it catches a table cut below 96 rows, but not rows exchanged within it.
static_assert(kNumCorinParams >= kVersion1Rows, "rows are only ever appended");
// Puts the table together with both counts, 104 and 96. The rows from 96 to 103 are therefore the
// ones a version 1 chunk has no value for.
inline constexpr StateRows corinStateRows{corinParamTable, kNumCorinParams, kVersion1Rows};

namespace detail {

// Room beyond the present need: the groups in use end at 8. A group of 16 or more would fail the
// static_assert below until this grows.
constexpr int kMaxGroups = 16;
// The largest member in use is 11, the last step of a user scale; voice fields end at 9.
constexpr int kMaxMembers = 32;
using RowLookup = std::array<std::array<int, kMaxMembers>, kMaxGroups>;

// Turns the table round, from group and member to row index, so that finding a row takes one array
// access instead of a search. Row 17, with group 1 and member kVoiceScale, becomes rows[1][2] =
// 17.
constexpr RowLookup makeRowLookup() {
    // The braces set every entry to 0, which a constant expression may need, but 0 is the index of
    // the "preset" row. The loops below therefore put -1 in each place before any row is entered,
    // so that an empty place is not taken for that row.
    RowLookup rows{};
    for (auto& group : rows) {
        for (int& row : group) {
            row = -1;
        }
    }
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& p = corinParamTable[i];
        // Rows without a group have -1 here and are left out. A grouped row beyond the limits is
        // passed over silently too; rowLookupHoldsEveryRow is what turns that into a build error.
        if (p.group >= 0 && p.group < kMaxGroups && p.member >= 0 && p.member < kMaxMembers) {
            // When two rows claim one place the later overwrites the earlier, and the check below
            // relies on that to find the clash.
            rows[static_cast<std::size_t>(p.group)][static_cast<std::size_t>(p.member)] = i;
        }
    }
    return rows;
}

// Every grouped row in the lookup, and none twice.
constexpr bool rowLookupHoldsEveryRow() {
    // Looks each grouped row up by its own group and member and expects its own index back. If
    // rows 20 and 21 shared a place, the lookup would hold 21 and the test would fail at row 20.
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& p = corinParamTable[i];
        // The limits are tested before the lookup is indexed, as an access outside the array would
        // not be a constant expression. The lookup is built here by a call because kRowLookup is
        // declared only further down.
        if (p.group != kGroupNone && !(p.group >= 0 && p.group < kMaxGroups && p.member >= 0 &&
                                       p.member < kMaxMembers && makeRowLookup()[p.group][p.member] == i)) {
            return false;
        }
    }
    return true;
}

// Worked out by the compiler, so it is ready before any code runs and can be used in constant
// expressions; inline makes it one object for all sources that include this header.
inline constexpr RowLookup kRowLookup = makeRowLookup();
// Guards a new row at build time: copying an existing row and forgetting to change its member
// stops the build here.
static_assert(rowLookupHoldsEveryRow(), "a grouped row outside the lookup, or two rows with one place");

} // namespace detail

// The row of a group's member, found in the table; -1 for none.
constexpr int rowOf(int group, int member) {
    // The limits come first because the array access itself checks nothing. An unused place inside
    // them holds -1 already, so both cases look alike to the caller: rowOf(0, 2) and rowOf(16, 0)
    // are both -1. Voices and user scales share the lookup, and telling them apart is left to the
    // two functions below.
    return group >= 0 && group < detail::kMaxGroups && member >= 0 && member < detail::kMaxMembers
               ? detail::kRowLookup[static_cast<std::size_t>(group)][static_cast<std::size_t>(member)]
               : -1;
}
// The row of field `field` of voice slot `slot` (0 direct and dual, 1..4 harmony voices), and of a user
// scale's step; -1 for none.
constexpr int voiceParam(int slot, int field) {
    // Without the slot test, slot 5 would reach the group of user scale 1 and voiceParam(5, 3)
    // would return row 50, a scale step. The field is tested in rowOf. For example voiceParam(2,
    // kVoiceLevel) is 29.
    return slot >= kGroupDirectDual && slot <= kNumHarmonyVoices ? rowOf(slot, field) : -1;
}
// Scales count from 1 but steps from 0: userScaleParam(3, 11) looks up group 7, member 11 and
// gives row 82.
constexpr int userScaleParam(int userScale, int step) {
    // The test keeps scale 0 from falling on harmony voice 4's group. A step of 12 or more finds
    // an empty place or fails the limits in rowOf, and gives -1 either way.
    return userScale >= 1 && userScale <= kNumHarmonyVoices ? rowOf(userScaleGroup(userScale), step) : -1;
}

// The row of a parameter name as the table spells it, or of a symbol; -1 for none.
int paramIndexOf(const char* name);
// Symbols spell a name without blanks or slashes, "user1_0" for "user1/0", so a text of one kind
// often fails in the other lookup. Both compare exactly, case included, and take null as not
// found.
int paramIndexOfSymbol(const char* symbol);

// A row's scope and place, from the table; false or -1 outside it.
bool isGlobalParam(int index);
// Scope is one value per row, so no row is both linkable and global. The linkable rows are the
// levels, pans, random, formant and quantise amounts; the switches and scales of a voice are local
// and stay with their preset.
bool isLinkableParam(int index);
// Voice slot 0..4 of a row of the direct and dual block or of a harmony voice, and its field.
int voiceSlotOf(int index);
// Together with voiceSlotOf this undoes voiceParam: row 13 gives slot 0 and field 8, and
// voiceParam(0, 8) gives 13 again. A user-scale row yields -1 from both, although its table row
// has a member.
int voiceFieldOf(int index);
// User scale 1..4 of a user-scale row, and its step 0..11.
int userScaleOf(int index);
// Undoes userScaleParam in the same way: row 60 gives scale 2 and step 1. Step 0 is a valid
// answer, so test for a negative result, not for zero.
int userScaleStepOf(int index);

// Scale indices with a meaning of their own in the dispatch.
constexpr int kScaleMidi = 0;
// The entry whose offsets come from user-scale rows instead of a fixed interval; scaleDisplayName
// replaces its name with a numbered one.
constexpr int kScaleUser = 1;
// The default of the four harmony scale rows, written there as 19.0f. These constants are places
// in scaleNames, so moving an entry there means changing them and those defaults too.
constexpr int kScaleUnison = 19;

// A const object at namespace scope is private to its source file by default; this declaration,
// seen by the defining source, gives it external linkage so that others can refer to it.
// CorinPlugin's constructor hands it to PluginBase.
extern const PluginInfo corinPluginInfo;

// Text the editor shows for scale index scale (0..36) of harmony voice voice (0..3): "User 1".."User 4" for
// the user scale, else the scale's name with its first "|" turned into a blank. Out-of-range indices give an
// empty text. Written NUL-terminated within capacity bytes.
constexpr std::size_t kScaleNameCapacity = 32;
// The longest name, "High 3rd|Harmonic Minor", takes 23 characters and a NUL, so the default
// capacity holds every text whole. A caller with a smaller buffer must pass its size, and the text
// is then cut to fit. Null text or zero capacity writes nothing.
void scaleDisplayName(char* text, int scale, int voice, std::size_t capacity = kScaleNameCapacity);

} // namespace tolvane
