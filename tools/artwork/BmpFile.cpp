/*
 * Converts between RGB pixel arrays, stored top row first, and uncompressed 24-bit BMP files.
 * encodeBmp builds the whole file in memory and writeFile puts such bytes on disk, while readBmp
 * loads a file, checks its header and unpacks the pixels. Both directions share the little-endian
 * helpers and rowStride, so they agree on byte order and row padding. The reader accepts only this
 * narrow format, but takes rows in either vertical order.
 */
#include "BmpFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tolvane {
namespace artwork {
namespace {

// Writes the low byte first, as the format requires, whatever the byte order of the host.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// Does no bounds check: at + 1 must be inside the buffer, which readBmp ensures by its minimum
// size test.
std::uint32_t get16(const std::vector<std::uint8_t>& in, std::size_t at) {
    return std::uint32_t(in[at]) | (std::uint32_t(in[at + 1]) << 8);
}

std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return get16(in, at) | (get16(in, at + 2) << 16);
}

std::size_t rowStride(int width) {
    // Rounds the row up to a multiple of 4 bytes, as BMP demands: width 21 needs 63 bytes and gets
    // 64, width 564 needs 1692 and gets no padding.
    return (std::size_t(width) * 3 + 3) & ~std::size_t(3);
}

} // namespace

// The rgb array must hold width * height * 3 bytes.
std::vector<std::uint8_t> encodeBmp(int width, int height, const std::vector<std::uint8_t>& rgb) {
    const std::size_t stride = rowStride(width);
    const std::uint32_t imageBytes = std::uint32_t(stride * std::size_t(height));
    std::vector<std::uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageBytes);
    put32(out, 0);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(out, 54);
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height)); // positive: bottom-up, what every loader accepts
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // BI_RGB
    put32(out, imageBytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t row = std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const std::size_t p = row + std::size_t(x) * 3;
            // BMP stores blue, green, red, so the three bytes go out in reverse.
            out.push_back(rgb[p + 2]);
            out.push_back(rgb[p + 1]);
            out.push_back(rgb[p]);
        }
        for (std::size_t pad = std::size_t(width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

bool readBmp(const std::string& path, BmpPixels& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<std::uint8_t> in((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    // 54 bytes cover both headers, so the fixed-offset reads below stay in range.
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M') {
        error = "not a bitmap file";
        return false;
    }
    const std::uint32_t offset = get32(in, 10);
    const std::uint32_t headerSize = get32(in, 14);
    const std::int32_t width = std::int32_t(get32(in, 18));
    const std::int32_t rawHeight = std::int32_t(get32(in, 22));
    const std::uint32_t planes = get16(in, 26);
    // Stored before validation, so it is set even when the file is then rejected; size and pixels
    // are filled in only after the checks pass.
    out.bitsPerPixel = int(get16(in, 28));
    const std::uint32_t compression = get32(in, 30);
    if (headerSize < 40 || planes != 1 || compression != 0 || out.bitsPerPixel != 24) {
        error = "not an uncompressed 24-bit bitmap";
        return false;
    }
    // A negative height marks a bitmap whose rows are stored top first.
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "implausible size";
        return false;
    }
    const std::size_t stride = rowStride(width);
    // Both the recorded size and the computed end of the pixels must equal the real length, so
    // truncated files and trailing bytes are refused before the copy loop indexes the data.
    if (get32(in, 2) != in.size() || std::size_t(offset) + stride * std::size_t(height) != in.size()) {
        error = "file size does not match the header";
        return false;
    }
    out.width = width;
    out.height = height;
    out.rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        // Picks the source row so that y = 0 is the top of the picture in either layout.
        const std::size_t src = offset + stride * std::size_t(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const std::size_t d = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            out.rgb[d] = in[src + std::size_t(x) * 3 + 2];
            out.rgb[d + 1] = in[src + std::size_t(x) * 3 + 1];
            out.rgb[d + 2] = in[src + std::size_t(x) * 3];
        }
    }
    return true;
}

} // namespace artwork
} // namespace tolvane
