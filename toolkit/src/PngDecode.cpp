/*
 * Turns a PNG held in memory into packed 32-bit pixels, using an inflate of its own. decodePng
 * walks the chunks, joins the compressed data, has inflateZlib expand it to exactly the size the
 * header implies, then undoes the row filters in place and packs the colours. The Huffman decoding
 * and the stored blocks share one BitReader, so a change from reading bits to reading bytes has to
 * go through alignToByte. Malformed input makes a helper return false, and its caller passes that
 * up.
 */
#include "PngDecode.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// Keeps the size arithmetic within 32 bits: 16384 x 16384 with four channels needs (65536 + 1) *
// 16384 = 1073758208 bytes of filtered rows.
constexpr int kMaxDimension = 16384;

// Takes bits from the low end of each byte first. The unread bits sit at the bottom of buffer_ and
// have_ counts them; pos_ is the next byte to load, so it may be ahead of what was consumed. The
// data is borrowed and must outlive the reader.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // Fails (returns false) at the end of the data.
    bool bits(int count, unsigned& value) {
        // The callers ask for 13 bits at most, so no more than 12 + 8 = 20 are ever buffered. A
        // count of 0 loads nothing and gives 0, which the zero entries of the extra-bit tables
        // rely on.
        while (have_ < count) {
            if (pos_ >= size_) return false;
            buffer_ |= std::uint32_t(data_[pos_++]) << have_;
            have_ += 8;
        }
        value = buffer_ & ((1u << count) - 1u);
        buffer_ >>= count;
        have_ -= count;
        return true;
    }
    // Up to `count` bits without taking them; fewer at the end of the data (`have` says how many).
    unsigned peek(int count, int& have) {
        while (have_ < count && pos_ < size_) {
            buffer_ |= std::uint32_t(data_[pos_++]) << have_;
            have_ += 8;
        }
        // The bits missing at the end of the data read as 0 in the result, so the caller has to
        // compare its code length with `have`.
        have = have_ < count ? have_ : count;
        return buffer_ & ((1u << count) - 1u);
    }
    void drop(int count) {
        buffer_ >>= count;
        have_ -= count;
    }
    // Drops the rest of the current byte; whole bytes read ahead go back to the data.
    void alignToByte() {
        // With 13 bits buffered, one whole byte goes back and the other 5 bits are dropped as the
        // rest of a started byte.
        pos_ -= std::size_t(have_ / 8);
        buffer_ = 0;
        have_ = 0;
    }
    std::size_t position() const { return pos_; }
    void skip(std::size_t n) { pos_ += n; }
    std::size_t size() const { return size_; }
    const unsigned char* at(std::size_t p) const { return data_ + p; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    int have_ = 0;
};

// Canonical Huffman code of up to 288 symbols: codes of up to kFastBits bits through a table, longer
// ones bit by bit through the counts per length.
constexpr int kFastBits = 9;

// The codes themselves are not stored: the number of codes per length, plus the symbols sorted by
// length and then by value, determine them all.
struct Huffman {
    std::uint16_t counts[16] = {};
    std::uint16_t symbols[288] = {};
    std::uint16_t fast[1 << kFastBits] = {}; // symbol << 4 | length, 0 for none

    // Lengths must be below 16, and 0 marks an unused symbol. For the lengths {2, 1, 2}, symbols
    // becomes {1, 0, 2} and the codes are 0 for symbol 1, 10 for symbol 0 and 11 for symbol 2.
    bool build(const unsigned char* lengths, int n) {
        std::memset(counts, 0, sizeof counts);
        for (int i = 0; i < n; ++i) ++counts[lengths[i]];
        counts[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            // Codes still free at this length: each free one splits in two at the next. A set that
            // leaves some free is accepted; the 30 fixed distance codes of 5 bits leave 32 - 30 =
            // 2.
            left = left * 2 - counts[len];
            if (left < 0) return false; // over-subscribed
        }
        std::uint16_t offsets[16];
        // offsets[len] is where the symbols of that length start; filling in symbol order keeps
        // them ascending within a length, as the canonical numbering requires.
        offsets[1] = 0;
        for (int len = 1; len < 15; ++len) offsets[len + 1] = std::uint16_t(offsets[len] + counts[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) symbols[offsets[lengths[i]]++] = std::uint16_t(i);
        // The stream holds a code's bits first bit first: the table is indexed by the reversed code.
        std::memset(fast, 0, sizeof fast);
        unsigned code = 0;
        int index = 0;
        for (int len = 1; len <= kFastBits; ++len) {
            for (int k = 0; k < counts[len]; ++k, ++code, ++index) {
                unsigned reversed = 0;
                for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
                // Bits after the code may have any value, so the entry is repeated at each index
                // whose low `len` bits match. Code 10 reverses to 01 and fills 1, 5, 9 and so on,
                // 128 slots in all.
                for (unsigned i = reversed; i < (1u << kFastBits); i += 1u << len)
                    fast[i] = std::uint16_t(symbols[index] << 4 | len);
            }
            code <<= 1;
        }
        return true;
    }

    bool decode(BitReader& in, int& symbol) const {
        int have = 0;
        const std::uint16_t entry = fast[in.peek(kFastBits, have)];
        // An entry longer than the bits at hand matched the zero padding of peek. The slow path
        // below then runs out of data and reports the failure.
        if (entry != 0 && (entry & 15) <= have) {
            in.drop(entry & 15);
            symbol = entry >> 4;
            return true;
        }
        // Nothing was dropped yet, so the slow path starts again at the first bit of the code.
        // `first` is the lowest code of the current length and `index` the place of its symbol.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            unsigned bit;
            if (!in.bits(1, bit)) return false;
            code |= int(bit);
            const int count = counts[len];
            // With the lengths {2, 1, 2} and the bits 1, 1: at length 1, 1 - 1 is not below 0; at
            // length 2, code is 3, first is 2 and index is 1, so the result is symbols[2], which
            // is 2.
            if (code - count < first) {
                symbol = symbols[index + (code - first)];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false;
    }
};

// Indexed by symbol - 257: symbol 266 has base 13 and one extra bit, so it means a length of 13 or
// 14. The distance tables are indexed by the symbol itself: 10 has base 33 and four extra bits,
// for 33 to 48.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Writes into out[0, limit) from `n` on; `start` is where this stream's bytes begin.
bool inflateBlock(BitReader& in, const Huffman& lengths, const Huffman& distances, std::size_t start,
                  std::size_t limit, unsigned char* out, std::size_t& n) {
    for (;;) {
        int symbol;
        if (!lengths.decode(in, symbol)) return false;
        if (symbol < 256) {
            if (n >= limit) return false;
            out[n++] = static_cast<unsigned char>(symbol);
        } else if (symbol == 256) {
            return true;
        } else {
            symbol -= 257;
            // The fixed code also gives codes to symbols 286 and 287, which have no table entry.
            if (symbol >= 29) return false;
            unsigned extra;
            if (!in.bits(kLengthExtra[symbol], extra)) return false;
            const std::size_t length = kLengthBase[symbol] + extra;
            int d;
            if (!distances.decode(in, d) || d >= 30) return false;
            if (!in.bits(kDistanceExtra[d], extra)) return false;
            const std::size_t distance = kDistanceBase[d] + extra;
            // Since start <= n <= limit holds throughout, neither subtraction can wrap. The first
            // test keeps a copy from reaching into bytes that `out` held before this stream.
            if (distance > n - start || length > limit - n) return false;
            // Byte by byte: the source may overlap what this copy writes.
            const unsigned char* from = out + n - distance;
            unsigned char* to = out + n;
            // At distance 1, to[0] is from[1], so the last byte written is repeated `length`
            // times.
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
            n += length;
        }
    }
}

// Reads the two tables of a dynamic block, which are themselves sent as code lengths compressed
// with a third, small Huffman code.
bool dynamicTables(BitReader& in, Huffman& lengths, Huffman& distances) {
    unsigned hlit, hdist, hclen;
    if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    // The 5-bit fields could give up to 288 and 32, more than `all` has room for.
    if (hlit > 286 || hdist > 30) return false;
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Lengths that are not sent stay 0, which leaves those symbols unused.
    unsigned char codeLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        unsigned v;
        if (!in.bits(3, v)) return false;
        codeLengths[kOrder[i]] = static_cast<unsigned char>(v);
    }
    Huffman code;
    if (!code.build(codeLengths, 19)) return false;
    unsigned char all[286 + 30] = {};
    unsigned n = 0;
    // Both tables arrive as one run of lengths, so a repeat may begin in the first and end in the
    // second.
    while (n < hlit + hdist) {
        int symbol;
        if (!code.decode(in, symbol)) return false;
        if (symbol < 16) {
            all[n++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned repeat, value = 0;
        if (symbol == 16) {
            // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first.
            if (n == 0 || !in.bits(2, repeat)) return false;
            value = all[n - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.bits(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.bits(7, repeat)) return false;
            repeat += 11;
        }
        // Checked before writing: one repeat can add up to 127 + 11 = 138 entries.
        if (n + repeat > hlit + hdist) return false;
        while (repeat--) all[n++] = static_cast<unsigned char>(value);
    }
    if (all[256] == 0) return false; // no end of block
    return lengths.build(all, int(hlit)) && distances.build(all + hlit, int(hdist));
}

std::uint32_t readBE(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Picks whichever of left, up and corner is nearest to a + b - c, with ties going to a, then b.
// For 10, 20 and 25 the estimate is 5, the distances are 5, 15 and 20, and the result is 10.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace

bool inflateZlib(const unsigned char* data, std::size_t size, std::size_t limit,
                 std::vector<unsigned char>& out) {
    // Two header bytes and the four of the checksum are the least a stream can have.
    if (size < 6) return false;
    const unsigned cmf = data[0], flags = data[1];
    // Accepts deflate with a window of up to 32 KB and a header that is a multiple of 31; a stream
    // that needs a preset dictionary is refused.
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flags) % 31 != 0 || (flags & 0x20)) return false;
    BitReader in(data + 2, size - 2);
    const std::size_t start = out.size();
    if (limit > out.max_size() - start) return false;
    // Sized to the limit up front so that the blocks can write through a plain pointer without
    // reallocation; the unused tail is cut off after the last block.
    out.resize(start + limit);
    std::size_t n = start;
    const std::size_t end = start + limit;
    unsigned last = 0;
    while (!last) {
        unsigned type;
        if (!in.bits(1, last) || !in.bits(2, type)) return false;
        if (type == 0) {
            // A stored block starts on a byte boundary with its length and the complement of that
            // length, each two bytes, low byte first.
            in.alignToByte();
            const std::size_t p = in.position();
            if (p + 4 > in.size()) return false;
            const unsigned len = unsigned(in.at(p)[0]) | (unsigned(in.at(p)[1]) << 8);
            const unsigned nlen = unsigned(in.at(p)[2]) | (unsigned(in.at(p)[3]) << 8);
            if ((len ^ 0xffffu) != nlen || p + 4 + len > in.size() || len > end - n) return false;
            std::memcpy(out.data() + n, in.at(p + 4), len);
            n += len;
            in.skip(4 + len);
        } else if (type == 1) {
            // Built on the first block that uses the fixed codes, then shared by later calls;
            // decode is const, so they can read it at the same time.
            static const struct Fixed {
                Huffman lengths, distances;
                Fixed() {
                    unsigned char l[288];
                    for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                    lengths.build(l, 288);
                    unsigned char d[30];
                    std::memset(d, 5, sizeof d);
                    distances.build(d, 30);
                }
            } fixed;
            if (!inflateBlock(in, fixed.lengths, fixed.distances, start, end, out.data(), n)) return false;
        } else if (type == 2) {
            Huffman lengths, distances;
            if (!dynamicTables(in, lengths, distances) ||
                !inflateBlock(in, lengths, distances, start, end, out.data(), n))
                return false;
        } else {
            return false;
        }
    }
    out.resize(n);
    // Adler-32 of the inflated bytes follows the stream.
    in.alignToByte();
    // The position is exact here because alignToByte has returned the bytes that were read ahead.
    const std::size_t p = in.position();
    if (p + 4 > in.size()) return false;
    std::uint32_t a = 1, b = 0;
    // 5552 bytes is the most that can be summed before the 32-bit sums could overflow.
    for (std::size_t i = start; i < out.size();) {
        const std::size_t stop = std::min(out.size(), i + 5552);
        for (; i < stop; ++i) {
            a += out[i];
            b += a;
        }
        a %= 65521u;
        b %= 65521u;
    }
    return readBE(in.at(p)) == ((b << 16) | a);
}

bool decodePng(const unsigned char* data, std::size_t size, int& width, int& height,
               std::vector<std::uint32_t>& pixels) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 25 bytes is a whole IHDR chunk: 12 of framing and 13 of body.
    if (data == nullptr || size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return false;
    std::size_t p = 8;
    std::uint32_t w = 0, h = 0;
    int channels = 0;
    std::vector<unsigned char> compressed;
    bool header = false, end = false;
    while (!end) {
        // Length, type and checksum take 12 bytes around each body. The next check keeps p <=
        // size, so size - p cannot wrap.
        if (size - p < 12) return false;
        const std::uint32_t length = readBE(data + p);
        if (length > size - p - 12) return false;
        const unsigned char* type = data + p + 4;
        const unsigned char* body = data + p + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (header || length != 13) return false;
            w = readBE(body);
            h = readBE(body + 4);
            const unsigned depth = body[8], colour = body[9];
            if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension || depth != 8) return false;
            if (colour != 2 && colour != 6) return false;
            if (body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false; // deflate, filters, no interlace
            channels = colour == 2 ? 3 : 4;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!header) return false;
            // The compressed stream may be split across IDAT chunks at any byte, so it is joined
            // before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if ((type[0] & 0x20) == 0) {
            return false; // a critical chunk this decoder does not know (a palette, say)
        }
        p += 12 + std::size_t(length);
    }
    if (!header) return false;
    const std::size_t stride = std::size_t(w) * std::size_t(channels);
    // Each row is preceded by its filter byte: 2 x 3 pixels in RGB give a stride of 6 and (6 + 1)
    // * 3 = 21 bytes.
    const std::size_t expected = (stride + 1) * std::size_t(h);
    std::vector<unsigned char> raw;
    raw.reserve(expected);
    // The limit refuses a stream that inflates to more than expected, the size test one that gives
    // less.
    if (!inflateZlib(compressed.data(), compressed.size(), expected, raw) || raw.size() != expected)
        return false;
    // Undo the row filters in place; the row above of the first row is all zero.
    const std::size_t bpp = std::size_t(channels);
    const std::vector<unsigned char> zeros(stride, 0);
    for (std::size_t y = 0; y < h; ++y) {
        unsigned char* row = raw.data() + y * (stride + 1);
        const unsigned filter = row[0];
        unsigned char* cur = row + 1;
        // row points at the filter byte, so row - stride is the first pixel byte of the row above,
        // already unfiltered because rows go top down.
        const unsigned char* up = y ? row - stride : zeros.data();
        switch (filter) {
        case 0:
            break;
        case 1:
            // The first pixel has no left neighbour and stays as it is. The sums wrap modulo 256,
            // as the filters require.
            for (std::size_t x = bpp; x < stride; ++x)
                cur[x] = static_cast<unsigned char>(cur[x] + cur[x - bpp]);
            break;
        case 2:
            for (std::size_t x = 0; x < stride; ++x) cur[x] = static_cast<unsigned char>(cur[x] + up[x]);
            break;
        case 3:
            for (std::size_t x = 0; x < stride; ++x) {
                const int left = x >= bpp ? cur[x - bpp] : 0;
                // The sum of left and up is taken as int, so it keeps its ninth bit before the
                // halving.
                cur[x] = static_cast<unsigned char>(cur[x] + (left + up[x]) / 2);
            }
            break;
        case 4:
            for (std::size_t x = 0; x < stride; ++x) {
                const int left = x >= bpp ? cur[x - bpp] : 0, corner = x >= bpp ? up[x - bpp] : 0;
                cur[x] = static_cast<unsigned char>(cur[x] + paeth(left, up[x], corner));
            }
            break;
        default:
            return false;
        }
    }
    // The outputs are set once nothing can be refused any more, so a false return leaves the
    // caller's values as they were.
    width = int(w);
    height = int(h);
    pixels.assign(std::size_t(w) * std::size_t(h), 0);
    for (std::size_t y = 0; y < h; ++y) {
        const unsigned char* row = raw.data() + y * (stride + 1) + 1;
        std::uint32_t* dst = pixels.data() + y * std::size_t(w);
        // Steps by the channel count, so the alpha byte of RGBA is passed over and the top byte of
        // each pixel stays 0.
        for (std::size_t x = 0; x < w; ++x, row += channels)
            dst[x] = (std::uint32_t(row[0]) << 16) | (std::uint32_t(row[1]) << 8) | row[2];
    }
    return true;
}

} // namespace tolvane
