// Constant descriptor of a plug-in built on PluginBase: its identity, its shape and its parameter table.
// The flags say what a shell announces to its host.
#pragma once

#include "ParamInfo.h"

#include <cstdint>

namespace tolvane {

enum : std::uint32_t {
    kInfoCanMono = 1,
    kInfoCanReplacing = 2,
    kInfoWantsEvents = 8,     // wantEvents(1) at every resume
    kInfoSendsEvents = 16,    // canDo "sendVstEvents", "sendVstMidiEvent"
    kInfoReceivesEvents = 32, // canDo "receiveVstEvents", "receiveVstMidiEvent"
    kInfoChannelInsert = 64,  // canDo "plugAsChannelInsert"
    kInfoSend = 128,          // canDo "plugAsSend"
};

// The plug-in category hosts know as an effect (1).
constexpr std::int32_t kCategoryEffect = 1;

struct PluginInfo {
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t uniqueID;
    std::uint32_t flags;
    const char* effectName;
    const char* vendor;
    const char* product;
    std::int32_t vendorVersion;
    std::int32_t plugCategory;
    const ParamInfo* paramTable; // numParams rows
};

} // namespace tolvane
