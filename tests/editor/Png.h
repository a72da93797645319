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

} // namespace tolvane::test
