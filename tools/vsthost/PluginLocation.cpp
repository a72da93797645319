/*
 * Looks for files by testing a fixed list of places and returning the first that exists, so the
 * order of the candidates is their precedence. Both searches start from the running program's
 * folder, ask fileExists about each place, and end in a fallback: the caller's own argument. No
 * state is kept and nothing is opened here, so a returned path may still name no file.
 */
#include "PluginLocation.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tolvane::host {

std::string executableFolder() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
#else
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating NUL, so the string takes its length from the result; a failed
    // call leaves it empty and the folder becomes ".".
    std::string p = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
#endif
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Without opening it: opening a FIFO waits for a writer.
bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string defaultPluginPath(const std::string& built) {
    // The override is returned without a check that it exists; a variable set to nothing counts as
    // unset.
    if (const char* env = std::getenv("TOLVANE_PLUGIN"); env && *env) {
        return env;
    }
    const std::string here = executableFolder();
#if defined(_WIN32)
    const char* const candidates[] = {"/Tolvane.dll"};
#else
    const char* const candidates[] = {"/../lib/vst/Tolvane.so", "/../lib/Tolvane.so"};
#endif
    for (const char* c : candidates) {
        if (fileExists(here + c)) {
            return here + c;
        }
    }
#if !defined(_WIN32)
    // The user install puts the tools into ~/.local/bin and the plug-in into ~/.vst.
    if (const char* home = std::getenv("HOME");
        home && *home && fileExists(std::string(home) + "/.vst/Tolvane.so")) {
        return std::string(home) + "/.vst/Tolvane.so";
    }
#endif
    return built;
}

std::string stateFileOrShippedBank(const std::string& path) {
    if (path.empty() || fileExists(path) || path.find('/') != std::string::npos ||
        path.find('\\') != std::string::npos) {
        return path;
    }
    // The size test keeps size() - 4 from wrapping on short names. "Octave doubling" becomes
    // "Octave doubling.fxb".
    const bool named = path.size() > 4 && path.compare(path.size() - 4, 4, ".fxb") == 0;
    const std::string file = named ? path : path + ".fxb";
    for (const std::string& folder :
         {executableFolder() + "/../share/tolvane/presets", std::string(TOLVANE_SOURCE_PRESETS)}) {
        if (!folder.empty() && fileExists(folder + "/" + file)) {
            return folder + "/" + file;
        }
    }
    return path;
}

} // namespace tolvane::host
