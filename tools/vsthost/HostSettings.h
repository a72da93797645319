// Settings given on a command line, applied to a loaded effect in the order given.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

class PluginHost;

struct HostSetting {
    enum class Kind { Program, ProgramName, Text, Normalised } kind = Kind::Text;
    std::string name;     // parameter name or index (Text, Normalised)
    std::string value;    // ProgramName: the new name of the current program
    int program = 0;      // Program: index from 0
    bool fromOne = false; // Program: given as a preset number from 1, and so named in a message
};

// Applies every setting; stops at the first that fails, with a message naming it.
// Each applied parameter is reported in `applied` as "name = display (normalised)".
// Puts the recall of `program` among the settings as a user means "--preset N --set ...": the global
// settings first, while preset 1 is current (the plug-in keeps them only from there; written in another
// preset they stay in it and are not heard), then the recall, then the preset's own values. `current` is
// the program current before the settings: preset 1 is recalled ahead of the global settings when it
// is another.
void insertPresetRecall(std::vector<HostSetting>& settings, int program, int current = 0);

bool applySettings(PluginHost& host, const std::vector<HostSetting>& settings,
                   std::vector<std::string>& applied, std::string& error);

} // namespace tolvane::host
