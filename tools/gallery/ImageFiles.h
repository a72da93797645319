// Writing 0x00RRGGBB pixel buffers to image files, for the gallery and the tests.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::gallery {

// 24-bit BMP, any platform.
bool writeBmp(const std::string& path, const std::uint32_t* pixels, int width, int height);
// PNG through libpng; false where the build has no libpng.
bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height);

} // namespace tolvane::gallery
