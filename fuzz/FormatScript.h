// A format script: a byte string read as calls a VST3 or CLAP host can make on our plug-ins, in any
// order: instances created and released, set up and stopped, blocks with junk parameter queues and
// events (any ids, offsets, types, channels, values), parameter and text inquiries with any arguments,
// state given any bytes, and the plug-in's own state given back. Reads past the end yield 0, so any byte
// string is a script. The libFuzzer target and the tests run scripts through runFormatScript.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::fuzzhost {

enum class Format { vst3, clap };

struct FormatScriptResult {
    int operations = 0;
    int failures = 0;
    std::string firstFailure;
};

// The committed seeds (fuzz/format-corpus), each a whole input of the format fuzzer (its first byte picks
// the format: odd for CLAP): one for each way a host's events and queues can go wrong.
struct FormatSeed {
    const char* name;
    std::basic_string<unsigned char> bytes;
};
const FormatSeed* formatSeeds(std::size_t& count);

// `module` is the .vst3 bundle (or its binary) or the .clap, loaded once and kept.
FormatScriptResult runFormatScript(Format format, const std::string& module, const unsigned char* data,
                                   std::size_t size);

} // namespace tolvane::fuzzhost
