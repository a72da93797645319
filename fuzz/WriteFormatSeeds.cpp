// Writes the format fuzzer's seed corpus into a folder, one file a seed:
//   tolvane-format-fuzz-seeds fuzz/format-corpus
#include "FormatScript.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::size_t count = 0;
    const tolvane::fuzzhost::FormatSeed* seeds = tolvane::fuzzhost::formatSeeds(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(argv[1]) + "/" + seeds[i].name + ".bin";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr ||
            std::fwrite(seeds[i].bytes.data(), 1, seeds[i].bytes.size(), f) != seeds[i].bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
        std::printf("%s (%zu bytes)\n", path.c_str(), seeds[i].bytes.size());
    }
    return 0;
}
