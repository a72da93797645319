// Where a program of ours finds the Tolvane plug-in when none is named.
#pragma once

#include <string>

namespace tolvane::host {

// The folder of the running program.
std::string executableFolder();
bool fileExists(const std::string& path);

// $TOLVANE_PLUGIN, then the plug-in installed beside the program, then `built` (the one this build made).
std::string defaultPluginPath(const std::string& built);

// A state file given by the name of a bank we ship ("Octave doubling"): the installed one
// (<prefix>/share/tolvane/presets/NAME.fxb beside the program's bin folder), else the source tree's;
// the path unchanged when it names a file or no such bank.
std::string stateFileOrShippedBank(const std::string& path);

} // namespace tolvane::host
