// Writes the seed corpus into a folder, one file a seed, and the regression inputs into another:
//   tolvane-fuzz-seeds fuzz/corpus fuzz/regressions
#include "Seeds.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Gathers every seed with its target folder before writing, then stops with 1 at the first file
// that fails, leaving those already written; a wrong argument count gives 2. The folders must
// exist, since fopen creates none.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [REGRESSION_DIR]\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, tolvane::fuzzhost::Seed>> files;
    for (auto& seed : tolvane::fuzzhost::seedScripts()) {
        files.emplace_back(argv[1], seed);
    }
    if (argc == 3) {
        for (auto& seed : tolvane::fuzzhost::regressionScripts()) {
            files.emplace_back(argv[2], seed);
        }
    }
    for (const auto& [dir, seed] : files) {
        const std::string path = dir + "/" + seed.name + ".bin";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The null test comes first so that fwrite never gets a null file. An empty seed passes,
        // as 0 bytes written equals its size.
        if (f == nullptr || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
        std::printf("%s (%zu bytes)\n", path.c_str(), seed.bytes.size());
    }
    return 0;
}
