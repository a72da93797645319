// Writes the seed corpus into a folder, one file a seed: tolvane-fuzz-seeds fuzz/corpus
#include "Seeds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const tolvane::fuzzhost::Seed& seed : tolvane::fuzzhost::seedScripts()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".bin";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
        std::printf("%s (%zu bytes)\n", path.c_str(), seed.bytes.size());
    }
    return 0;
}
