/*
 * Runs two installed plug-in scanners as child processes and returns what they report as text.
 * Each scan gets a temporary home folder, which keeps it apart from the user's own caches and
 * settings. The VST3 scan works on a copy of the bundle and collects the record files left in the
 * cache, while the CLAP scan passes the path on standard input and cuts one line out of the
 * output. An empty result means nothing was found, with the log giving the details; attribute then
 * picks single values out of a VST3 record.
 */
#include "Scanners.h"

#include "ProcessRunner.h"

#include <dirent.h>

namespace tolvane::test {
namespace {

// Fixed install paths: a scanner installed anywhere else counts as absent.
const char* const kArdourVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* const kQtractorScanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

// A bundle is a folder and may be given with a trailing slash: "out/A.vst3/" gives "A.vst3". With
// no slash at all, npos + 1 wraps to 0 and the whole string is returned.
std::string leafName(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

bool haveArdourVst3Scanner() {
    return fileExists(kArdourVst3Scanner);
}
bool haveQtractorScanner() {
    return fileExists(kQtractorScanner);
}

std::string ardourVst3Record(const std::string& bundle, std::string& log) {
    TempFolder home("vst3scan");
    const std::string copy = home.file(leafName(bundle));
    if (runProgram({"cp", "-r", bundle, copy}).exitCode != 0) {
        log = "cannot copy " + bundle;
        return std::string();
    }
    // timeout ends a scanner that hangs after 120 seconds, so a bad module cannot block the test
    // run.
    const RunResult scan =
        runProgram({"timeout", "120", kArdourVst3Scanner, "-v", "-f", copy},
                   "env HOME=" + home.path() + " XDG_CACHE_HOME=" + home.file("cache") +
                       " XDG_CONFIG_HOME=" + home.file("config") + " LD_LIBRARY_PATH=/usr/lib/ardour7");
    log = "exit " + std::to_string(scan.exitCode) + "\n" + scan.out + scan.err;
    // Lies under the XDG_CACHE_HOME set above; the two paths must change together.
    const std::string folder = home.file("cache/ardour7/vst");
    std::string record;
    // The folder may not exist if the scanner wrote nothing; the record then stays empty, which
    // callers take as not indexed.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length test keeps size() - 4 from wrapping on short names such as "." and "..".
            // If there are several records they are joined in directory order.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".v3i") == 0) {
                record += readText(folder + "/" + name);
            }
        }
        closedir(d);
    }
    return record;
}

std::string qtractorClapLine(const std::string& clapFile, std::string& log) {
    TempFolder home("clapscan");
    // The argument after the script becomes $0 in the shell, so the path is never parsed as shell
    // code and may contain spaces.
    const RunResult scan =
        runProgram({"sh", "-c", "echo \"CLAP:$0\" | timeout 120 " + std::string(kQtractorScanner), clapFile},
                   "env HOME=" + home.path() + " QT_QPA_PLATFORM=offscreen");
    log = "exit " + std::to_string(scan.exitCode) + "\n" + scan.out + scan.err;
    const std::size_t at = scan.out.find("CLAP|");
    // If the line has no newline, the count is huge and substr stops at the end of the output.
    return at == std::string::npos ? std::string() : scan.out.substr(at, scan.out.find('\n', at) - at);
}

std::string attribute(const std::string& xml, const std::string& name) {
    // The leading space keeps the name from matching the tail of a longer one: "name" does not
    // match inside "filename=". The value is returned as written, with XML entities not decoded.
    const std::string key = " " + name + "=\"";
    const std::size_t at = xml.find(key);
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t from = at + key.size();
    return xml.substr(from, xml.find('"', from) - from);
}

} // namespace tolvane::test
