// The LV2 plug-in's ports and identifiers, shared by the plug-in, its UI and the Turtle writer. Control
// ports carry values in the row's own unit (Hz, semitones, list index); level rows in dB, where the
// floor stands for silence. The core keeps normalised values: the conversions are here, in one place.
#pragma once

#include "CorinParams.h"
#include "ParamInfo.h"

#include <cstdint>
#include <string>

namespace tolvane::lv2 {

#define TOLVANE_LV2_URI "urn:orlenk:tolvane"

constexpr const char* kPluginUri = TOLVANE_LV2_URI;
constexpr const char* kUiUri = TOLVANE_LV2_URI "#ui";
// State property holding the whole bank in the saved-state layout.
constexpr const char* kBankStateUri = TOLVANE_LV2_URI "#bank";
constexpr const char* kBankChunkTypeUri = TOLVANE_LV2_URI "#BankState";
// State property beside the bank: the control ports' values when the state was saved (one little-endian
// 32-bit float a row, in row order), which hosts save with the state and set again after restoring it.
constexpr const char* kHostPortsStateUri = TOLVANE_LV2_URI "#hostPorts";
// UI and plug-in messages on the control and notify ports (atom objects).
constexpr const char* kCommandUri = TOLVANE_LV2_URI "#Command"; // UI -> plug-in: index, value, automate
// UI -> plug-in: one of the editor's commands that are no host parameter: kind, index, value, target.
constexpr const char* kEditorCommandUri = TOLVANE_LV2_URI "#EditorCommand";
constexpr const char* kSnapshotUri = TOLVANE_LV2_URI "#Snapshot"; // plug-in -> UI: values, names, preset
constexpr const char* kRequestUri = TOLVANE_LV2_URI "#Request";   // UI -> plug-in: send a snapshot
constexpr const char* kIndexUri = TOLVANE_LV2_URI "#index";
constexpr const char* kValueUri = TOLVANE_LV2_URI "#value";
constexpr const char* kAutomateUri = TOLVANE_LV2_URI "#automate";
constexpr const char* kValuesUri = TOLVANE_LV2_URI "#values";
constexpr const char* kNamesUri = TOLVANE_LV2_URI "#names";
constexpr const char* kPresetUri = TOLVANE_LV2_URI "#preset";
constexpr const char* kLevelUri = TOLVANE_LV2_URI "#level";
constexpr const char* kKindUri = TOLVANE_LV2_URI "#kind";
constexpr const char* kTargetUri = TOLVANE_LV2_URI "#target";
// In a snapshot: the editor scale the user chose (0 for none), which the plug-in saves with its state.
constexpr const char* kEditorScaleUri = TOLVANE_LV2_URI "#editorScale";
// In a snapshot: the note the pitch tracker follows (a MIDI note number with its fraction, 0 for none).
constexpr const char* kTrackedNoteUri = TOLVANE_LV2_URI "#trackedNote";
// In a snapshot: the key that key learning heard (tonic 0..11, plus 12 for minor), -1 for none.
constexpr const char* kHeardKeyUri = TOLVANE_LV2_URI "#heardKey";

// Kinds of an editor command, and what its index, value and target carry.
enum class EditorCommand : std::int32_t {
    globalSetting = 1, // index: the global parameter's row, value: normalised, into every preset
    solo = 2,          // index: voice slot 0..4, -1 for none
    copySource = 3,    // index: the preset copies read from
    copy = 4,          // index: the item copied, target: the item it is copied onto
    editorScale = 5,   // index: the editor scale the user chose, in percent
};

enum : std::uint32_t {
    kPortInLeft = 0,
    kPortInRight = 1,
    kPortOutLeft = 2,
    kPortOutRight = 3,
    kPortControl = 4, // atom input: MIDI events and the UI's commands
    kPortNotify = 5,  // atom output: snapshots for the UI
    kPortLatency = 6,
    kPortParamBase = 7, // parameter i on port kPortParamBase + i, for every row of the table
};
// Ports added later (atom, audio) take the port indices after the last parameter's, in the order they are
// added; a later appended row then takes the next index after those. Hosts find every port by symbol.
// The MIDI output came after row 103's port: rows up to it keep kPortParamBase + row, later rows go past
// the MIDI output. The two functions below are the one place that says so.
constexpr int kRowsBeforeMidiOut = 104;
constexpr std::uint32_t kPortMidiOut = kPortParamBase + kRowsBeforeMidiOut; // atom output: "midi out"
static_assert(kNumCorinParams >= kRowsBeforeMidiOut, "rows are never removed");
constexpr std::uint32_t portOfParam(int row) {
    return kPortParamBase + static_cast<std::uint32_t>(row) + (row >= kRowsBeforeMidiOut ? 1u : 0u);
}
// -1 for a port that is no row's.
constexpr int paramOfPort(std::uint32_t port) {
    if (port < kPortParamBase || port == kPortMidiOut || port > portOfParam(kNumCorinParams - 1)) {
        return -1;
    }
    return static_cast<int>(port - kPortParamBase) - (port > kPortMidiOut ? 1 : 0);
}

// dB value of a level port that stands for silence; anything at or below it is silence.
constexpr double kLevelFloorDb = -90.0;

// Port symbol of a parameter name: its row's symbol ("h1 scale" -> "h1_scale", "user2/7" -> "user2_7").
std::string portSymbol(const char* name);

// Port range and the conversions between a port value and the core's normalised value.
double portMinimum(const ParamInfo& row);
double portMaximum(const ParamInfo& row);
double portValueOf(const ParamInfo& row, double normalized);
// Non-finite port values give the row's minimum.
float normalizedOfPort(const ParamInfo& row, float portValue);

} // namespace tolvane::lv2
