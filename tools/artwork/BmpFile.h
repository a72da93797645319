#pragma once
// Uncompressed 24-bit Windows bitmaps (BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up rows
// padded to four bytes), the form the resource compiler and the built-in table both take.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {
namespace artwork {

struct BmpPixels {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> rgb; // top row first, 3 bytes a pixel

    std::uint8_t channel(int x, int y, int c) const {
        return rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
    }
};

std::vector<std::uint8_t> encodeBmp(int width, int height, const std::vector<std::uint8_t>& rgbTopDown);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Reads only what encodeBmp writes (24-bit, BI_RGB, either row order); false otherwise.
bool readBmp(const std::string& path, BmpPixels& out, std::string& error);

} // namespace artwork
} // namespace tolvane
