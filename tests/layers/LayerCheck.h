// Which sources include the VST 2.x interface although their layer must not: directly, or through a
// header that does (a VST 2.x shell header, say). Read from the tree's own #include lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::test {

struct LayerViolation {
    std::string file; // relative to the root, '/' separated
    int line;
    std::string header; // as the include names it
};

// Folders, relative to the root, whose sources may not include interface/vst2.
const std::vector<std::string>& vst2FreeFolders();

// Every #include "..." of a source under the folders above that names a header of interface/vst2, or a
// header anywhere in the tree (tests, build folders and the interface itself left out) that includes one,
// however deep. Headers are matched by file name, as the build's include folders find them.
std::vector<LayerViolation> vst2LayerViolations(const std::filesystem::path& root,
                                                const std::vector<std::string>& folders = vst2FreeFolders());

} // namespace tolvane::test
