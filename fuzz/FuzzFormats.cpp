// libFuzzer target: the first byte picks the format, the rest is a format script run against our VST3
// or CLAP module (the instrumented ones built beside this program).
#include "FormatScript.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using tolvane::fuzzhost::Format;
    const bool clap = (data[0] & 1) != 0;
    const auto result = tolvane::fuzzhost::runFormatScript(
        clap ? Format::clap : Format::vst3, clap ? TOLVANE_FUZZ_CLAP_PATH : TOLVANE_FUZZ_VST3_PATH, data + 1,
        size - 1);
    if (result.failures != 0) {
        std::fprintf(stderr, "format script: %s (%d failures in %d operations)\n",
                     result.firstFailure.c_str(), result.failures, result.operations);
        std::abort();
    }
    return 0;
}
