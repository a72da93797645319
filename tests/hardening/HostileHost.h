// Hostile-host cases: the call orders and buffers real hosts were seen to use (requests before effOpen,
// effOpen twice, effClose as the last word, process before resume, rates of 0 or below, block sizes of 0 or
// huge, indices out of range, 9-byte text buffers, preset names of 10 000 characters). Plain C++ against
// the plug-in's entry point only, so the same cases run in the native test suite and, built for Windows,
// against the 32-bit DLL under wine.
#pragma once

#include "PluginLoader.h"

#include <string>
#include <vector>

namespace tolvane::hardening {

class CaseReport {
public:
    void check(bool ok, const std::string& what) {
        ++checks;
        if (!ok) {
            failures.push_back(what);
        }
    }
    int checks = 0;
    std::vector<std::string> failures;
};

struct HostileCase {
    const char* name;
    void (*run)(const PluginModule& module, CaseReport& report);
};

const std::vector<HostileCase>& hostileCases();

} // namespace tolvane::hardening
