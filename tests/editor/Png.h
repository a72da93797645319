// Image files of 0x00RRGGBB pixel buffers for the golden images: PNG both ways, BMP read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // rows top first, 0x00RRGGBB
};

bool writePng(const std::string& path, const Image& image);
bool readPng(const std::string& path, Image& image);
// Uncompressed 24- or 32-bit BMP, as a Windows host writes its screenshots.
bool readBmp(const std::string& path, Image& image);
// PNG or BMP, told apart by the file's first bytes.
bool readImage(const std::string& path, Image& image);

// Difference of two images of the same size. A rendering matches its golden image when at most 0.1 % of
// its pixels differ by more than 24 in some channel and the mean difference over all channels is at most 0.5.
struct ImageDifference {
    long off = 0;    // pixels off by more than the channel slack
    double mean = 0; // mean absolute difference over all channels
    bool matches = false;
};
ImageDifference compareImages(const Image& actual, const Image& golden);

} // namespace tolvane::test
