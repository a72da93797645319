// Writes the format fuzzer's seed corpus into a folder, one file a seed:
//   tolvane-format-fuzz-seeds fuzz/format-corpus
#include "FormatScript.h"
#include "SeedFiles.h"

int main(int argc, char** argv) {
    std::size_t count = 0;
    const tolvane::fuzzhost::FormatSeed* seeds = tolvane::fuzzhost::formatSeeds(count);
    return tolvane::fuzzhost::writeSeedFiles(argc, argv, seeds, count);
}
