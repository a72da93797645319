/*
 * Finds the places where source files in given folders include, directly or through other headers,
 * a header under interface/vst2/. One walk over the tree marks those headers by bare file name and
 * records what the other headers include. The marks then spread from included to including header
 * until a pass adds none, and a last walk reports each include line that names a marked header.
 * Lines are matched as text without preprocessing, so an include in an inactive #if branch counts
 * too.
 */
#include "LayerCheck.h"

#include <fstream>
#include <map>
#include <set>

namespace tolvane::test {
namespace fs = std::filesystem;

namespace {

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

std::string relPath(const fs::path& root, const fs::path& p) {
    return fs::relative(p, root).generic_string();
}

// Prefixes match from the root only: "build" also covers build-debug/, while a tests folder deeper
// in the tree is still walked.
bool skipped(const std::string& rel) {
    for (const char* prefix : {"build", "tests/", ".git"}) {
        if (rel.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

struct Include {
    int line;
    std::string header;
};

// The header a line names in #include "...", or an empty text; angle-bracket ones are system headers.
std::string quotedInclude(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] != '#') {
        return {};
    }
    i = text.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || text.compare(i, 7, "include") != 0) {
        return {};
    }
    // For #include_next the character here is an underscore, not a quote, so the line gives an
    // empty text.
    i = text.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || text[i] != '"') {
        return {};
    }
    const std::size_t end = text.find('"', i + 1);
    return end == std::string::npos ? std::string() : text.substr(i + 1, end - i - 1);
}

std::vector<Include> includesOf(const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        const std::string header = quotedInclude(text);
        if (!header.empty()) {
            found.push_back({line, header});
        }
    }
    return found;
}

// Both "../core/Bank.h" and "Bank.h" become Bank.h, so no include path has to be resolved; headers
// of one name in different folders count as one.
std::string fileName(const std::string& header) {
    return fs::path(header).filename().string();
}

} // namespace

const std::vector<std::string>& vst2FreeFolders() {
    static const std::vector<std::string> folders = {
        "toolkit",
        "harmonizer/editor",
        "harmonizer/core",
        "harmonizer/engine",
        "framework",
        "harmonizer/shells/common",
        "harmonizer/shells/lv2",
        "harmonizer/shells/vst3",
        "harmonizer/shells/clap",
        "interface/vst3",
        "interface/clap",
    };
    return folders;
}

std::vector<LayerViolation> vst2LayerViolations(const fs::path& root,
                                                const std::vector<std::string>& folders) {
    // Header names that bring the interface in: its own, then every header that includes one of them.
    std::set<std::string> tainted;
    std::map<std::string, std::vector<std::string>> headerIncludes; // header name -> names it includes
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = relPath(root, it->path());
        // The added slash lets the folder tests match the prefix "tests/". Recursion must be
        // turned off before the loop advances, or the walk would enter the folder.
        if (it->is_directory() && skipped(rel + "/")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->path().extension() != ".h") {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (rel.rfind("interface/vst2/", 0) == 0) {
            tainted.insert(name);
            continue;
        }
        for (const Include& inc : includesOf(it->path())) {
            headerIncludes[name].push_back(fileName(inc.header));
        }
    }
    // Repeats because the map runs in name order: if A.h includes B.h and B.h includes a marked
    // header, the first pass marks only B.h and the second A.h. Names are only ever added, so
    // include cycles end too.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, included] : headerIncludes) {
            if (tainted.count(name) != 0) {
                continue;
            }
            for (const std::string& inc : included) {
                if (tainted.count(inc) != 0) {
                    tainted.insert(name);
                    grew = true;
                    break;
                }
            }
        }
    }

    std::vector<LayerViolation> violations;
    for (const std::string& folder : folders) {
        const fs::path dir = root / folder;
        // The directory iterator would throw on a folder that does not exist; such a folder adds
        // no violations.
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || !isSource(entry.path())) {
                continue;
            }
            for (const Include& inc : includesOf(entry.path())) {
                if (tainted.count(fileName(inc.header)) != 0) {
                    violations.push_back({relPath(root, entry.path()), inc.line, inc.header});
                }
            }
        }
    }
    return violations;
}

} // namespace tolvane::test
