/*
 * Writes and reads 24-bit RGB pictures through libpng, the writer by the row-by-row interface and
 * the reader by the simplified one; both report failure by returning false.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tolvane {
namespace artwork {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgbTopDown) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below jumps back here with a nonzero value, so this branch is
    // also the cleanup for failures while writing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgbTopDown.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The closer drops the result of fclose, so a failed write of buffered bytes has to be caught
    // here.
    return std::fflush(file.get()) == 0;
}

bool readPng(const std::string& path, BmpPixels& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE is taken, which depends on it: 10 x 10 pixels then need
    // 300 bytes.
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.bitsPerPixel = 24;
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

} // namespace artwork
} // namespace tolvane
