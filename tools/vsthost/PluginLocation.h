// Where a program of ours finds the Tolvane plug-in when none is named.
#pragma once

#include <string>

namespace tolvane::host {

// The folder of the running program.
std::string executableFolder();
bool fileExists(const std::string& path);

// $TOLVANE_PLUGIN, then the plug-in installed beside the program, then `built` (the one this build made).
std::string defaultPluginPath(const std::string& built);

} // namespace tolvane::host
