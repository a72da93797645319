// editor-image-compare ACTUAL GOLDEN (PNG or BMP): exit 0 when the images match within the golden
// tolerance of the editor tests, 1 when they differ, 2 when a file cannot be read.
#include "Png.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace tolvane::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor-image-compare ACTUAL.png GOLDEN.png\n");
        return 2;
    }
    Image actual, golden;
    if (!readImage(argv[1], actual) || !readImage(argv[2], golden)) {
        std::fprintf(stderr, "editor-image-compare: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (actual.width != golden.width || actual.height != golden.height) {
        std::fprintf(stderr, "size %dx%d, golden %dx%d\n", actual.width, actual.height, golden.width,
                     golden.height);
        return 1;
    }
    const ImageDifference diff = compareImages(actual, golden);
    std::printf("%ld pixels off, mean difference %.3f\n", diff.off, diff.mean);
    return diff.matches ? 0 : 1;
}
