// Where tolvane-live keeps the state between runs, and how it sets aside a state file it cannot read.
#pragma once

#include <string>

namespace tolvane::live {

// $XDG_CONFIG_HOME/tolvane/live.fxb, or ~/.config/tolvane/live.fxb; empty when neither folder is known.
// Each instance keeps a state of its own, by the name JACK gave its client: "tolvane" live.fxb, the
// second instance's "tolvane-01" live-2.fxb, and so on.
std::string liveStatePath(const std::string& clientName = "tolvane");

// Makes the folder that holds `path` (and its parents); false with the reason.
bool makeFolderFor(const std::string& path, std::string& error);

// Renames the file to a free name beside it ("live.fxb" -> "live.fxb.unreadable-20260101-120000") and
// gives that name; false with the reason when it cannot.
bool setAside(const std::string& path, std::string& newPath, std::string& error);

} // namespace tolvane::live
