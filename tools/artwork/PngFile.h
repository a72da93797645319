#pragma once
// The larger scales' bitmaps as PNG files (8-bit RGB, no ancillary chunks, deflate level 9), so that
// the same pixels always give the same bytes.

#include <string>
#include <vector>

#include "BmpFile.h"

namespace tolvane {
namespace artwork {

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgbTopDown);
bool readPng(const std::string& path, BmpPixels& out, std::string& error);

} // namespace artwork
} // namespace tolvane
