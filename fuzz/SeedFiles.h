// The seed writers' work: each seed (a name and its bytes) into DIR/NAME.bin, listed as written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tolvane::fuzzhost {

// Turns the in-memory seeds into files in table order and returns the exit status for main: 0 when
// all are written, 1 at the first that fails, with earlier files left in place, 2 on a wrong
// argument count.
template <class Seed> int writeSeedFiles(int argc, char** argv, const Seed* seeds, std::size_t count) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(argv[1]) + "/" + seeds[i].name + ".bin";
        // Binary mode keeps a 0x0A byte from being expanded on Windows; an existing file is
        // replaced, but a missing folder is not created.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The null test must come first, as it guards fwrite; an empty seed compares 0 with 0 and
        // counts as written.
        const bool written = f != nullptr && std::fwrite(seeds[i].bytes.data(), 1, seeds[i].bytes.size(),
                                                         f) == seeds[i].bytes.size();
        if (f != nullptr) {
            std::fclose(f);
        }
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), seeds[i].bytes.size());
    }
    return 0;
}

} // namespace tolvane::fuzzhost
