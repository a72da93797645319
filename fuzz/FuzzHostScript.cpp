// libFuzzer target: every input is a host-call script run against a freshly loaded plug-in module.
// TOLVANE_FUZZ_PLUGIN names another module to load instead of the one built beside this program.
#include "HostScript.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

tolvane::fuzzhost::EntryProc entry = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("TOLVANE_FUZZ_PLUGIN");
    if (path == nullptr || *path == '\0') {
        path = TOLVANE_FUZZ_PLUGIN_PATH;
    }
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::abort();
    }
    entry = reinterpret_cast<tolvane::fuzzhost::EntryProc>(dlsym(module, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s exports no VSTPluginMain\n", path);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const tolvane::fuzzhost::ScriptResult result = tolvane::fuzzhost::runHostScript(entry, data, size);
    if (result.failures != 0) {
        std::fprintf(stderr, "host script: %s (%d failures in %d operations)\n", result.firstFailure.c_str(),
                     result.failures, result.operations);
        std::abort();
    }
    return 0;
}
