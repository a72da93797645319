// hardening-wine-host PLUGIN.dll [SCRIPT.bin ...]: the hostile-host cases against the DLL, then each script
// replayed through the host-call runner. Prints one line per failure and "N passed, N failed".
#include "HostScript.h"
#include "HostileHost.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the built-in hostile cases and then each script file against the DLL named first on the
// command line, counting passes and failures. Each case and each script gets a PluginModule of its
// own. The exit status is 2 without a DLL argument, 1 after any failure and 0 otherwise.
int main(int argc, char** argv) {
    using namespace tolvane;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN.dll [SCRIPT.bin ...]\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0;
    for (const hardening::HostileCase& c : hardening::hostileCases()) {
        hardening::PluginModule module(argv[1]);
        if (module.entry() == nullptr) {
            std::printf("FAILED %s: %s\n", c.name, module.error().c_str());
            ++failed;
            continue;
        }
        hardening::CaseReport report;
        c.run(module, report);
        // A case that made no checks counts as failed, though it may have no failure line to
        // print.
        if (report.failures.empty() && report.checks > 0) {
            ++passed;
        } else {
            ++failed;
            for (const std::string& f : report.failures) {
                std::printf("FAILED %s: %s\n", c.name, f.c_str());
            }
        }
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
        hardening::PluginModule module(argv[1]);
        // istreambuf_iterator leaves the stream's state alone, so good() is false here only when
        // the open failed. An empty script that opens goes on to the runner.
        if (!in.good() && bytes.empty()) {
            std::printf("FAILED %s: cannot read it\n", argv[i]);
            ++failed;
            continue;
        }
        const fuzzhost::ScriptResult result = fuzzhost::runHostScript(
            reinterpret_cast<fuzzhost::EntryProc>(module.entry()), bytes.data(), bytes.size());
        // A script that carried out no operation proves nothing, so it counts as failed.
        if (result.failures == 0 && result.operations > 0) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAILED %s: %s\n", argv[i], result.firstFailure.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
