// Settings given on a command line, applied to a loaded effect in the order given.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

class PluginHost;

struct HostSetting {
    enum class Kind { Program, ProgramName, Text, Normalised } kind = Kind::Text;
    std::string name; // parameter name or index (Text, Normalised)
    std::string value; // ProgramName: the new name of the current program
    int program = 0; // Program: index from 0
};

// Applies every setting; stops at the first that fails, with a message naming it.
// Each applied parameter is reported in `applied` as "name = display (normalised)".
bool applySettings(PluginHost& host, const std::vector<HostSetting>& settings, std::vector<std::string>& applied,
                   std::string& error);

} // namespace tolvane::host
