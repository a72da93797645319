// Constant descriptor of a plug-in built on PluginBase: its identity, its shape and its parameter table.
// What a format's host is told beyond these (VST 2.x's canDo answers, its event wish) is its shell's.
#pragma once

#include "ParamInfo.h"

#include <cstdint>

namespace tolvane {

// The plug-in category hosts know as an effect (1).
constexpr std::int32_t kCategoryEffect = 1;

struct PluginInfo {
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t uniqueID;
    const char* effectName;
    const char* vendor;
    const char* product;
    std::int32_t vendorVersion;
    std::int32_t plugCategory;
    const ParamInfo* paramTable; // numParams rows
};

} // namespace tolvane
