// libFuzzer target: every input is an LV2 host-call script (Lv2Script.h) run against the plug-in's
// descriptor, linked into this program with coverage.
#include "Lv2Script.h"

#include <cstdio>
#include <cstdlib>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const tolvane::fuzzlv2::ScriptResult result = tolvane::fuzzlv2::runLv2Script(lv2_descriptor, data, size);
    if (result.failures != 0) {
        std::fprintf(stderr, "lv2 script: %s (%d failures in %d operations)\n", result.firstFailure.c_str(),
                     result.failures, result.operations);
        std::abort();
    }
    return 0;
}
