/*
 * Moves images between 0x00RRGGBB pixel buffers and PNG or BMP files, and judges whether a
 * rendering is close enough to its golden image. readImage looks at the first two bytes and hands
 * the path to readBmp or readPng; both fill the same top-first buffer, so compareImages needs no
 * knowledge of the source format. Files are held by an owning pointer and closed on every return.
 * The PNG functions use libpng directly, whose errors come back through setjmp, and report failure
 * as false.
 */
#include "Png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tolvane::test {

namespace {
// unique_ptr calls its deleter only for a non-null pointer, so fclose never sees the null of a
// failed fopen.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

bool writePng(const std::string& path, const Image& image) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info stands for either creation having failed. The destroy call accepts a null png,
    // so one branch serves both cases.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp: a longjmp past the construction of a vector would leave its destructor
    // unrun, which C++ leaves undefined.
    std::vector<png_byte> row(std::size_t(image.width) * 3);
    // With no error handlers given, libpng reports an error by jumping back here, and setjmp then
    // returns nonzero. The libpng structs must be freed by hand; the file closes itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
            // The casts keep the low eight bits: 0x00123456 is written as 0x12, 0x34, 0x56, and
            // the unused top byte is dropped.
            row[std::size_t(x) * 3] = png_byte(p >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readPng(const std::string& path, Image& image) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Declared ahead of setjmp for the same reason as in writePng; its size is known only once the
    // header has been read.
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // The four conversions bring 16-bit, alpha, palette and grey files to three 8-bit channels,
    // which the pixel loop relies on when it steps by 3.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    // Makes the conversions count in the info struct. Without it png_get_rowbytes would still give
    // the row size of the file's own format.
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    row.resize(png_get_rowbytes(png, info));
    // From here on the caller's image is changed: if a later row fails, it keeps the new size,
    // with the unread rows black.
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < image.width; ++x)
            image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
                (std::uint32_t(row[std::size_t(x) * 3]) << 16) |
                (std::uint32_t(row[std::size_t(x) * 3 + 1]) << 8) | row[std::size_t(x) * 3 + 2];
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool readBmp(const std::string& path, Image& image) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    unsigned char header[54];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || header[0] != 'B' ||
        header[1] != 'M')
        return false;
    // Assembles a little-endian value byte by byte, so neither host byte order nor alignment
    // matters.
    auto u32 = [&](int at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
               std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
    };
    const std::uint32_t offset = u32(10);
    const int width = int(u32(18));
    const int rawHeight = int(u32(22));
    const int bits = header[28] | header[29] << 8;
    const std::uint32_t compression = u32(30);
    // Compression 0 is plain RGB and 3 is bit fields; with either, the bytes are read below as
    // blue, green, red.
    if (width <= 0 || rawHeight == 0 || (bits != 24 && bits != 32) || (compression != 0 && compression != 3))
        return false;
    // A positive BMP height means that the bottom row is stored first, a negative one that the top
    // row is.
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    if (width > 16384 || height > 16384) return false;
    const std::size_t bytes = std::size_t(bits / 8);
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15
    // + 3) & ~3 gives 16.
    const std::size_t stride = (std::size_t(width) * bytes + 3) & ~std::size_t(3);
    std::vector<unsigned char> data(stride * std::size_t(height));
    if (std::fseek(file.get(), long(offset), SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), file.get()) != data.size())
        return false;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file of 4 rows, y = 0 takes stored row 3, so the result has its top row
        // first either way.
        const unsigned char* row = data.data() + stride * std::size_t(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + std::size_t(x) * bytes;
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
    }
    return true;
}

bool readImage(const std::string& path, Image& image) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    unsigned char magic[2] = {};
    const bool bmp = std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 'B' && magic[1] == 'M';
    // Closed before the chosen reader opens the path again and starts from the beginning. A file
    // of fewer than two bytes goes to readPng.
    file.reset();
    return bmp ? readBmp(path, image) : readPng(path, image);
}

ImageDifference compareImages(const Image& actual, const Image& golden) {
    constexpr int kChannelSlack = 24;
    constexpr double kMaxOffPixels = 0.001;
    constexpr double kMaxMeanDifference = 0.5;
    ImageDifference result;
    double sum = 0;
    // Indexes golden with actual's pixel count, so the caller must have checked that the sizes
    // agree.
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        int worst = 0;
        for (int shift : {16, 8, 0}) {
            const int d =
                std::abs(int((actual.pixels[i] >> shift) & 255) - int((golden.pixels[i] >> shift) & 255));
            worst = std::max(worst, d);
            sum += d;
        }
        // Adds 1 for a pixel whose worst channel is over the slack: a difference of 24 still
        // passes, 25 counts.
        result.off += worst > kChannelSlack;
    }
    result.mean = sum / double(actual.pixels.size() * 3);
    // The allowance is cut to a whole number: 1500 pixels allow 1 to be off, and fewer than 1000
    // allow none.
    result.matches =
        result.off <= long(kMaxOffPixels * double(actual.pixels.size())) && result.mean <= kMaxMeanDifference;
    return result;
}

} // namespace tolvane::test
