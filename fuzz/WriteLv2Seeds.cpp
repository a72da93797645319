// Writes the LV2 scripts' seed corpus into a folder, one file a seed:
//   tolvane-lv2-fuzz-seeds fuzz/lv2-corpus
#include "Lv2Script.h"
#include "SeedFiles.h"

int main(int argc, char** argv) {
    std::size_t count = 0;
    const tolvane::fuzzlv2::Lv2Seed* seeds = tolvane::fuzzlv2::lv2Seeds(count);
    return tolvane::fuzzhost::writeSeedFiles(argc, argv, seeds, count);
}
