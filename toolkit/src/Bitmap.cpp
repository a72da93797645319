/*
 * Turns resource ids into shared pixel buffers and copies them into a drawing context. Registered
 * tables are searched by id and scale, the bytes found are decoded into rows stored top first as
 * 0x00RRGGBB, and a module-wide cache hands the same buffer to later bitmaps of that id and scale.
 * Tables must therefore be registered before the bitmaps that need them are made. Cached buffers
 * are treated as read-only: writing a pixel first gives the bitmap a copy of its own. Drawing
 * clips in device pixels and resamples only when bitmap and context differ in scale.
 */
#include "toolkit/BitmapRegistry.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include "Platform.h"
#include "PngDecode.h"

#include <atomic>
#include <cstring>
#include <map>
#include <utility>

namespace tolvane {

namespace {

struct TableSlot {
    const BitmapResource* table;
    int count;
};
// Fixed room: registration runs in static initialisers, before anything may allocate safely.
constexpr int kMaxTables = 32;
// Both are constant-initialised, so a static initialiser in another source file can register a
// table whatever the initialisation order.
TableSlot tables[kMaxTables];
int tableCount = 0;

// Starts at the highest byte, so 28 00 00 00 (hex) gives 40; `bytes` may be at most 4.
std::uint32_t readLE(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Bounds the arithmetic too: 16384 rows of 16384 four-byte pixels make 2^30 bytes, which fits even
// a 32-bit size_t.
constexpr int kMaxDimension = 16384;

// Decodes an uncompressed 8-, 24- or 32-bit DIB (info header first). False on anything else or
// on data that does not hold what the header claims.
bool decodeDib(const unsigned char* dib, std::size_t size, const unsigned char* pixelData,
               std::size_t pixelSize, int& width, int& height, std::vector<std::uint32_t>& out) {
    // The fixed header fields read below all lie within these 40 bytes.
    if (size < 40) return false;
    const std::uint32_t headerSize = readLE(dib, 4);
    if (headerSize < 40 || headerSize > size) return false;
    const auto w = std::int32_t(readLE(dib + 4, 4));
    const auto h = std::int32_t(readLE(dib + 8, 4));
    const auto bits = int(readLE(dib + 14, 2));
    const std::uint32_t compression = readLE(dib + 16, 4);
    std::uint32_t colours = readLE(dib + 32, 4);
    // A negative height means rows stored top first. The range check comes before the negation
    // below, which would overflow for the smallest 32-bit value.
    if (w <= 0 || w > kMaxDimension || h == 0 || h < -kMaxDimension || h > kMaxDimension) return false;
    if (compression != 0 && !(compression == 3 && bits == 32)) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    const bool bottomUp = h > 0;
    const int rows = bottomUp ? h : -h;
    const unsigned char* palette = dib + headerSize;
    if (bits == 8) {
        // A count of 0 stands for the full palette of 256 entries.
        if (colours == 0 || colours > 256) colours = 256;
        if (headerSize + std::size_t(colours) * 4 > size) return false;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31)
    // / 32 * 4 gives 16.
    const std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
    // Without a pixel pointer the pixels follow the header and palette in the same block.
    if (pixelData == nullptr) {
        std::size_t offset = headerSize + (bits == 8 ? std::size_t(colours) * 4 : 0);
        // With a 40-byte header, three 4-byte colour masks stand between header and pixels, hence
        // 52; a longer header already counts them in its size.
        if (compression == 3) offset = std::max<std::size_t>(offset, headerSize == 40 ? 52 : headerSize);
        if (offset > size) return false;
        pixelData = dib + offset;
        pixelSize = size - offset;
    }
    if (stride * std::size_t(rows) > pixelSize) return false;
    // The outputs are written only once every check has passed, so a refused image leaves them
    // untouched.
    width = w;
    height = rows;
    out.assign(std::size_t(w) * std::size_t(rows), 0);
    for (int y = 0; y < rows; ++y) {
        // With 4 rows stored bottom up, output row 0 reads stored row 3.
        const unsigned char* row = pixelData + stride * std::size_t(bottomUp ? rows - 1 - y : y);
        std::uint32_t* dst = out.data() + std::size_t(y) * std::size_t(w);
        if (bits != 8) {
            const std::size_t step = std::size_t(bits / 8);
            for (int x = 0; x < w; ++x, row += step)
                dst[x] = (std::uint32_t(row[2]) << 16) | (std::uint32_t(row[1]) << 8) | row[0];
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const unsigned char* p;
            if (bits == 8) {
                const unsigned index = row[x];
                // An index past the palette leaves the pixel at the 0 that assign gave it, instead
                // of reading beyond the palette.
                if (index >= colours) continue;
                p = palette + index * 4;
            } else {
                p = row + std::size_t(x) * std::size_t(bits / 8);
            }
            dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    }
    return true;
}

// A .bmp file: 14-byte file header with the offset of the pixels, then the DIB.
bool decodeBmpFile(const unsigned char* data, std::size_t size, int& width, int& height,
                   std::vector<std::uint32_t>& out) {
    // 54 is the 14-byte file header plus the smallest info header accepted, 40 bytes.
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint32_t offset = readLE(data + 10, 4);
    if (offset < 54 || offset > size) return false;
    return decodeDib(data + 14, size - 14, data + offset, size - offset, width, height, out);
}

} // namespace

// Keeps the pointer without copying, so the table must outlive its use here. A null or empty
// table, or one beyond the 32 slots, is ignored silently. No lock is taken here or in the search.
void registerBitmapTable(const BitmapResource* table, int count) {
    if (table == nullptr || count <= 0 || tableCount >= kMaxTables) return;
    tables[tableCount++] = TableSlot{table, count};
}

namespace {

// Searches the newest table first, so a later registration overrides an earlier one with the same
// id and scale; within a table the first match wins.
const BitmapResource* findResource(int id, int percent) {
    for (int t = tableCount - 1; t >= 0; --t)
        for (int i = 0; i < tables[t].count; ++i)
            if (tables[t].table[i].id == id && tables[t].table[i].percent == percent)
                return &tables[t].table[i];
    return nullptr;
}

// The module's decoded resources, by (id, percent). The cache keeps the pixels of the scale decoded
// last, so that an editor opens again (or in another instance) without decoding; those of other
// scales live only as long as bitmaps use them.
struct CachedPixels {
    int width = 0;
    int height = 0;
    // Finds the buffer while anything still holds it, without keeping it alive; `kept` is the
    // reference that does.
    std::weak_ptr<std::vector<std::uint32_t>> pixels;
    std::shared_ptr<std::vector<std::uint32_t>> kept;
};

// Held only to look up or store an entry, never while decoding (std::mutex is not in every
// toolchain the plug-in is built with).
class CacheLock {
public:
    // Spins until the flag is free. It is not recursive: taking it again on the same thread would
    // never return.
    CacheLock() {
        while (flag().test_and_set(std::memory_order_acquire)) {
        }
    }
    ~CacheLock() { flag().clear(std::memory_order_release); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    // A function-local static, like the map below, so it is ready even when a bitmap is made
    // during static initialisation.
    static std::atomic_flag& flag() {
        static std::atomic_flag held = ATOMIC_FLAG_INIT;
        return held;
    }
};

std::map<std::pair<int, int>, CachedPixels>& cache() {
    static std::map<std::pair<int, int>, CachedPixels> entries;
    return entries;
}

// Counts only buffers decoded from resources; bitmaps made by size and the private copies setPixel
// makes are left out.
std::atomic<std::size_t> liveDecodedBytes{0};

// At 100 percent the platform's own resource comes first, and a missing or undecodable one falls
// back to the tables as a BMP file. Other scales come from the tables alone, as PNG, with no
// fallback to another scale.
bool decodeResource(int id, int percent, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    std::size_t size = 0;
    if (percent == 100) {
        if (const unsigned char* dib = platformBitmapResource(id, size))
            if (decodeDib(dib, size, nullptr, 0, width, height, pixels)) return true;
        if (const BitmapResource* res = findResource(id, 100))
            return decodeBmpFile(res->data, res->size, width, height, pixels);
        return false;
    }
    const BitmapResource* res = findResource(id, percent);
    return res != nullptr && decodePng(res->data, res->size, width, height, pixels);
}

} // namespace

const BitmapResource* findBitmapResource(int id) {
    return findResource(id, 100);
}

// Counts table entries, so an id present at three scales counts three times.
int CBitmap::resourceCount() {
    int n = 0;
    for (int t = 0; t < tableCount; ++t) n += tables[t].count;
    return n;
}

std::size_t CBitmap::decodedBytes() {
    return liveDecodedBytes.load();
}

// Gives up only the strong references; the weak ones stay, so buffers that bitmaps still use can
// be found and shared again.
void CBitmap::releaseKeptResources() {
    std::vector<std::shared_ptr<std::vector<std::uint32_t>>> released;
    {
        CacheLock lock;
        for (auto& entry : cache()) released.push_back(std::move(entry.second.kept));
    }
    // Freed here, outside the lock.
}

CBitmap::CBitmap(int id) : CBitmap(id, ScalePercent::k100) {}

CBitmap::CBitmap(int id, ScalePercent scale) : resourceId(id) {
    const std::pair<int, int> key{id, static_cast<int>(scale)};
    {
        CacheLock lock;
        // The lookup inserts an empty entry for a new key. An id that fails to decode keeps that
        // empty entry and is tried again next time.
        const CachedPixels& entry = cache()[key];
        pixels = entry.pixels.lock();
        if (pixels) {
            setSizes(entry.width, entry.height, key.second);
            shared = true;
            return;
        }
    }
    // Two threads may decode the same resource at once; the first to store it wins, and the other
    // takes its pixels and drops its own.
    std::vector<std::uint32_t> decoded;
    int w = 0, h = 0;
    if (!decodeResource(id, key.second, w, h, decoded)) return; // 0 x 0, draws nothing
    CacheLock lock;
    CachedPixels& entry = cache()[key];
    // Looks again because another thread may have stored the buffer while this one decoded without
    // the lock.
    pixels = entry.pixels.lock();
    if (!pixels) {
        // Taken before the move empties `decoded`; the deleter keeps its own copy so that it
        // subtracts exactly what was added.
        const std::size_t bytes = decoded.size() * sizeof(std::uint32_t);
        liveDecodedBytes += bytes;
        pixels = std::shared_ptr<std::vector<std::uint32_t>>(
            new std::vector<std::uint32_t>(std::move(decoded)), [bytes](std::vector<std::uint32_t>* gone) {
                liveDecodedBytes -= bytes;
                delete gone;
            });
        entry.width = w;
        entry.height = h;
        entry.pixels = pixels;
        entry.kept = pixels;
        // Runs only after a fresh decode, so a cache hit at another scale does not change which
        // scale is kept. A reset may free a buffer while the lock is held, so the deleter must
        // never take CacheLock.
        for (auto& [other, cached] : cache())
            if (other.second != key.second) cached.kept.reset();
    }
    setSizes(entry.width, entry.height, key.second);
    shared = true;
}

// The layout size rounds down: 76 device pixels at 150 percent give 50.
void CBitmap::setSizes(int devicePixelsWide, int devicePixelsHigh, int scalePercent) {
    percent = scalePercent;
    deviceWidth = devicePixelsWide;
    deviceHeight = devicePixelsHigh;
    width = scaleToLayout(deviceWidth, percent);
    height = scaleToLayout(deviceHeight, percent);
}

// A size outside 1..16384 leaves the bitmap without pixels. The buffer is the bitmap's own, so
// setPixel writes to it directly.
CBitmap::CBitmap(int w, int h, CColor fill) {
    if (w > 0 && h > 0 && w <= kMaxDimension && h <= kMaxDimension) {
        setSizes(w, h, 100);
        pixels = std::make_shared<std::vector<std::uint32_t>>(std::size_t(w) * std::size_t(h), fill.pixel());
    }
}

// Takes device pixels. The bounds test also covers a bitmap that failed to load: its size is 0 x
// 0, so the null buffer is never reached.
std::uint32_t CBitmap::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= deviceWidth || y >= deviceHeight) return 0;
    return (*pixels)[std::size_t(y) * std::size_t(deviceWidth) + std::size_t(x)];
}

void CBitmap::setPixel(int x, int y, CColor color) {
    if (x < 0 || y < 0 || x >= deviceWidth || y >= deviceHeight) return;
    // Copies on the first write, since the cache and other bitmaps may show the same buffer; later
    // writes go straight to the copy.
    if (shared) {
        pixels = std::make_shared<std::vector<std::uint32_t>>(*pixels);
        shared = false;
    }
    (*pixels)[std::size_t(y) * std::size_t(deviceWidth) + std::size_t(x)] = color.pixel();
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    blit(context, dest, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    blit(context, dest, offset, true);
}

// Never stretches to fill `dest`: parts of it that the bitmap does not reach keep what was drawn
// before.
void CBitmap::blit(CDrawContext* context, const CRect& dest, const CPoint& offset, bool transparent) {
    if (context == nullptr || !isLoaded() || context->getPixels() == nullptr) return;
    const std::uint32_t key = transparentColor.pixel();
    const int stride = context->getWidth();
    std::uint32_t* out = context->getPixels();
    const int scale = context->getScale();
    // Device pixel (x, y) of the destination shows device pixel (offset + (x, y) - dest.topLeft) of
    // a bitmap of the context's scale.
    const CRect to = context->toDevice(dest);
    CRect target = to;
    target.bound(context->getDeviceClip());
    if (scale == percent) {
        const int ox = context->toDevice(offset.x), oy = context->toDevice(offset.y);
        // Cuts the target to where the bitmap has pixels, which keeps the source pointer below in
        // range. With to.left 10, ox 4 and a width of 20 the bitmap spans 6..26, so a `dest` of
        // 10..30 is drawn from 10 to 26, showing columns 4 to 19.
        target.bound(
            CRect(to.left - ox, to.top - oy, to.left - ox + deviceWidth, to.top - oy + deviceHeight));
        if (target.isEmpty()) return;
        for (int y = target.top; y < target.bottom; ++y) {
            const std::uint32_t* src = pixels->data() +
                                       std::size_t(y - to.top + oy) * std::size_t(deviceWidth) +
                                       std::size_t(target.left - to.left + ox);
            std::uint32_t* dst = out + std::size_t(y) * std::size_t(stride) + std::size_t(target.left);
            const int n = target.width();
            if (!transparent) {
                std::memcpy(dst, src, std::size_t(n) * sizeof(std::uint32_t));
            } else {
                for (int i = 0; i < n; ++i)
                    if (src[i] != key) dst[i] = src[i];
            }
        }
        return;
    }
    // Another scale (a bitmap that has no set at the context's): the nearest of its pixels.
    for (int y = target.top; y < target.bottom; ++y) {
        // Goes from the centre of the device pixel to layout pixels, then to the bitmap's own. For
        // a 100 percent bitmap at scale 200, rows 0 and 1 give 0.25 and 0.75, both source row 0,
        // and row 2 gives 1.25, row 1.
        const double ly = (y - to.top + 0.5) * 100.0 / scale + offset.y;
        const int sy = int(ly * percent / 100.0);
        // The sign of `ly` needs its own test because int() truncates towards zero: -0.25 would
        // become row 0 and pass.
        if (ly < 0 || sy < 0 || sy >= deviceHeight) continue;
        for (int x = target.left; x < target.right; ++x) {
            const double lx = (x - to.left + 0.5) * 100.0 / scale + offset.x;
            const int sx = int(lx * percent / 100.0);
            if (lx < 0 || sx < 0 || sx >= deviceWidth) continue;
            const std::uint32_t p = (*pixels)[std::size_t(sy) * std::size_t(deviceWidth) + std::size_t(sx)];
            if (!transparent || p != key) out[std::size_t(y) * std::size_t(stride) + std::size_t(x)] = p;
        }
    }
}

} // namespace tolvane
