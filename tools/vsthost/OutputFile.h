// Delivering a finished output file to a path without damaging what is already there.
// A regular file (or a link to one) is replaced in one step once the new one is complete, so that a
// failure or a crash keeps the earlier take; a pipe or a character device is written directly and never
// removed or replaced; folders, block devices, sockets and links to nothing are refused.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

// Whether bytes could be delivered to the path: refuses what it must, and for a file checks that its
// folder takes a new file. Opens no pipe or device (opening a pipe would already end its reader's wait).
bool checkOutputPath(const std::string& path, std::string& error);

// On failure the message names the path and the system's reason, no partial file is left behind and an
// earlier file of that name is unchanged.
bool writeOutputFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);

// Both paths name one existing file (through links, another spelling or a hard link).
bool sameFile(const std::string& a, const std::string& b);

} // namespace tolvane::host
