/*
 * Converts a pixel buffer, top row first, into a complete image file. The BMP path lays out
 * headers and rows byte by byte in memory and writes them in one go, while the PNG path repacks
 * the pixels and leaves the encoding to libpng. Both refuse a width or height that is not
 * positive, and both report failure through their return value only.
 */
#include "ImageFiles.h"

#include <cstdio>
#include <memory>
#include <vector>

#ifdef TOLVANE_HAVE_PNG
#include <png.h>
#endif

namespace tolvane::gallery {

namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Low byte first, as BMP requires, whatever the byte order of the machine.
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

bool writeBmp(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 300 needs 900 and gets no padding.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t imageSize = stride * std::size_t(height);
    std::vector<unsigned char> out;
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // first pixel written below.
    put32(out, std::uint32_t(54 + imageSize));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, std::uint32_t(imageSize));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // A positive height in the header means the bottom row comes first, so the rows are walked
    // backwards. Each pixel is stored blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<unsigned char>(row[x]));
            out.push_back(static_cast<unsigned char>(row[x] >> 8));
            out.push_back(static_cast<unsigned char>(row[x] >> 16));
        }
        for (std::size_t p = std::size_t(width) * 3; p < stride; ++p) out.push_back(0);
    }
    File f(std::fopen(path.c_str(), "wb"));
    return f && std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
}

#ifdef TOLVANE_HAVE_PNG
bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        // PNG_FORMAT_RGB wants red first, the reverse of the BMP order above.
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
    }
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}
#else
// Same signature without libpng, so callers need no conditional code; --png then ends with the
// "cannot write" message and exit code 1.
bool writePng(const std::string&, const std::uint32_t*, int, int) {
    return false;
}
#endif

} // namespace tolvane::gallery
