/*
 * Works out where a client's state file lives from its JACK name and the environment, creates the
 * folders above that file, and renames a file that could not be read. The functions share no state
 * and pass results on as paths: an empty path means there is nowhere to save, and main tests for
 * that before it looks for a file.
 */
#include "LiveStateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::live {

namespace {

// "live.fxb" for the first instance, "live-N.fxb" for JACK's "tolvane-0M" with N = M + 1.
std::string stateFileName(const std::string& clientName) {
    const std::string first = "tolvane";
    if (clientName.size() > first.size() + 1 && clientName.compare(0, first.size(), first) == 0 &&
        clientName[first.size()] == '-') {
        // For "tolvane-01" the digits are "01", read as 1, which gives "live-2.fxb". The size test
        // above ensures at least one character after the dash, so std::stoi has something to read,
        // and the limit of four digits keeps it within int. Other suffixes fall through to
        // "live.fxb".
        const std::string digits = clientName.substr(first.size() + 1);
        if (digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos) {
            return "live-" + std::to_string(std::stoi(digits) + 1) + ".fxb";
        }
    }
    return "live.fxb";
}

} // namespace

std::string liveStatePath(const std::string& clientName) {
    const std::string name = stateFileName(clientName);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value counts as unset, so the state cannot land in a folder that depends
    // on where the program was started.
    if (config && *config == '/') {
        return std::string(config) + "/tolvane/" + name;
    }
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        return std::string(home) + "/.config/tolvane/" + name;
    }
    return "";
}

bool makeFolderFor(const std::string& path, std::string& error) {
    // Starts at 1 to skip the root slash and makes the parents from the top down. What follows the
    // last slash is the file's own name and is not created.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool setAside(const std::string& path, std::string& newPath, std::string& error) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + ".unreadable-" + stamp;
    // Never over an earlier file set aside: each may be the only copy of a session.
    for (int n = 0; n < 100; ++n) {
        newPath = n == 0 ? base : base + "-" + std::to_string(n);
        // rename() silently replaces an existing target, so the name is tested first. Two files
        // set aside within one second get the same stamp, and the second takes "-1".
        if (access(newPath.c_str(), F_OK) != 0) {
            if (std::rename(path.c_str(), newPath.c_str()) == 0) {
                return true;
            }
            error = "cannot rename " + path + " to " + newPath + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "no free name beside " + path;
    return false;
}

} // namespace tolvane::live
