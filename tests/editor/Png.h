// 24-bit PNG files of 0x00RRGGBB pixel buffers, for the golden images.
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

} // namespace tolvane::test
