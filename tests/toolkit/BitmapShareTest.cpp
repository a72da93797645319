// Resource bitmaps decoded once per module and shared, from any thread; the larger scales' PNG sets.
#include "ToolkitTestSupport.h"

#include "toolkit/src/PngDecode.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace tolvane::test {
namespace {

// fixtures/filters7x5.png: one row for each of the five row filters.
const std::uint32_t kFilterFixture[35] = {
    0x0000c8, 0x2505b4, 0x4a0aa0, 0x6f0f8c, 0x941478, 0xb91964, 0xde1e50, 0x0b46c5, 0x304bb1,
    0x55509d, 0x7a5589, 0x9f5a75, 0xc45f61, 0xe9644d, 0x168cc2, 0x3b91ae, 0x60969a, 0x859b86,
    0xaaa072, 0xcfa55e, 0xf4aa4a, 0x21d2bf, 0x46d7ab, 0x6bdc97, 0x90e183, 0xb5e66f, 0xdaeb5b,
    0xfff047, 0x2c18bc, 0x511da8, 0x762294, 0x9b2780, 0xc02c6c, 0xe53158, 0x0a3644};

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector.
std::vector<unsigned char> fixtureBytes() {
    std::ifstream in(TOLVANE_TOOLKIT_FIXTURES "/filters7x5.png", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(BitmapSharing, OneDecodeServesEveryBitmapAndStaysForTheScaleDecodedLast) {
    // Earlier tests in the same process may have left a decode behind; the byte counts below need
    // a start from zero.
    CBitmap::releaseKeptResources();
    ASSERT_EQ(CBitmap::decodedBytes(), 0u);
    auto* first = new CBitmap(900);
    ASSERT_TRUE(first->isLoaded());
    // Four bytes for each pixel, one 32-bit value.
    const std::size_t bytes = std::size_t(first->getWidth() * first->getHeight()) * 4;
    const std::uint32_t* pixels = first->getPixels();
    EXPECT_EQ(CBitmap::decodedBytes(), bytes);
    auto* second = new CBitmap(900);
    // Equal addresses, not just equal contents, prove that the second bitmap decoded nothing of
    // its own.
    EXPECT_EQ(second->getPixels(), pixels);
    first->forget();
    second->forget();
    // Kept: the next bitmap of the resource decodes nothing.
    EXPECT_EQ(CBitmap::decodedBytes(), bytes);
    auto* third = new CBitmap(900);
    EXPECT_EQ(third->getPixels(), pixels);
    EXPECT_EQ(CBitmap::decodedBytes(), bytes);

    // Another scale decoded: the first scale's pixels live on only with their bitmaps.
    auto* scaled = new CBitmap(903, ScalePercent::k200);
    ASSERT_TRUE(scaled->isLoaded());
    // Both decodes are alive here: the third bitmap still holds the first one, and the new one
    // adds 7 * 5 * 4 = 140 bytes.
    EXPECT_EQ(CBitmap::decodedBytes(), bytes + 7 * 5 * 4);
    // The last user of the first scale goes. Its pixels are no longer the kept ones, so they are
    // freed at once and 140 bytes remain.
    third->forget();
    EXPECT_EQ(CBitmap::decodedBytes(), std::size_t(7 * 5 * 4));
    // Gives up only the kept hold. The scaled bitmap still uses the pixels, so the count drops to
    // zero only with its forget().
    CBitmap::releaseKeptResources();
    EXPECT_EQ(CBitmap::decodedBytes(), std::size_t(7 * 5 * 4));
    scaled->forget();
    EXPECT_EQ(CBitmap::decodedBytes(), 0u);
}

TEST(BitmapSharing, DrawingIntoOneBitmapLeavesTheOthersOfItsResourceAlone) {
    CBitmap* a = new CBitmap(901);
    CBitmap* b = new CBitmap(901);
    const std::uint32_t before = b->pixelAt(0, 0);
    // Flipping all 24 colour bits makes the new colour differ from the old one whatever the
    // resource holds.
    a->setPixel(0, 0, CColor::fromPixel(before ^ 0xffffff));
    EXPECT_EQ(a->pixelAt(0, 0), before ^ 0xffffff);
    EXPECT_EQ(b->pixelAt(0, 0), before);
    // Made after the write, so it also shows that the kept decode was not drawn into.
    CBitmap* c = new CBitmap(901);
    EXPECT_EQ(c->pixelAt(0, 0), before);
    for (CBitmap* bitmap : {a, b, c}) bitmap->forget();
    CBitmap::releaseKeptResources();
    EXPECT_EQ(CBitmap::decodedBytes(), 0u);
}

// Editors of several instances open on hosts' different threads at once.
TEST(BitmapSharing, ThreadsLoadingOneResourceAllSeeItsPixels) {
    CBitmap* reference = new CBitmap(902);
    // Copied before forget(), because the pixels may be freed with their last user.
    const std::vector<std::uint32_t> expected(
        reference->getPixels(), reference->getPixels() + reference->getWidth() * reference->getHeight());
    reference->forget();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Eight threads load 200 times each, switching between two scales, so the kept decode is
    // replaced again and again while other threads use its pixels.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                CBitmap* bitmap =
                    new CBitmap(i % 2 ? 902 : 903, i % 2 ? ScalePercent::k100 : ScalePercent::k200);
                if (i % 2 && !std::equal(expected.begin(), expected.end(), bitmap->getPixels())) ++wrong;
                // Column 6 of row 4 is the last pixel, 4 * 7 + 6 = 34, and comes out right only if
                // the rows before it were unfiltered correctly.
                if (i % 2 == 0 && bitmap->pixelAt(6, 4) != kFilterFixture[34]) ++wrong;
                bitmap->forget();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    CBitmap::releaseKeptResources();
    EXPECT_EQ(CBitmap::decodedBytes(), 0u);
}

TEST(ScaledBitmaps, LoadByResourceAndScaleOnly) {
    CBitmap* scaled = new CBitmap(903, ScalePercent::k200);
    ASSERT_TRUE(scaled->isLoaded());
    ASSERT_EQ(scaled->getDeviceWidth(), 7);
    ASSERT_EQ(scaled->getDeviceHeight(), 5);
    // In layout pixels: what the device pixels cover at 200 %.
    EXPECT_EQ(scaled->getWidth(), 3);
    EXPECT_EQ(scaled->getHeight(), 2);
    // Coordinates here are device pixels: x runs to 6 although the layout width is 3.
    for (int i = 0; i < 35; ++i) EXPECT_EQ(scaled->pixelAt(i % 7, i / 7), kFilterFixture[i]) << i;
    // A resource that exists at one scale only must not stand in for another. A bitmap that failed
    // to load still has to be released.
    for (CBitmap* missing :
         {new CBitmap(903), new CBitmap(903, ScalePercent::k150), new CBitmap(900, ScalePercent::k200)}) {
        EXPECT_FALSE(missing->isLoaded());
        missing->forget();
    }
    scaled->forget();
}

TEST(PngDecoder, RefusesEveryTruncationAndSurvivesEveryFlippedByte) {
    const std::vector<unsigned char> good = fixtureBytes();
    // Stops here when the file is missing or too short, before the loops could pass without
    // testing anything.
    ASSERT_GT(good.size(), 60u);
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(decodePng(good.data(), good.size(), w, h, pixels));
    // Cuts at every length from 0 to one byte short of the whole file.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(decodePng(cut.data(), cut.size(), w, h, pixels)) << "cut at " << n;
    }
    // Chunk checksums are not read, so some flips still decode: then to what the header says.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (const unsigned char mask : {0x01, 0x80, 0xff}) {
            // A fresh copy each time, so exactly one byte differs: in its lowest bit, its highest
            // bit or all eight.
            std::vector<unsigned char> bad = good;
            bad[i] = static_cast<unsigned char>(bad[i] ^ mask);
            // Refusing is fine too. What may not happen is a success whose pixel count disagrees
            // with the reported size.
            if (decodePng(bad.data(), bad.size(), w, h, pixels)) {
                EXPECT_EQ(pixels.size(), std::size_t(w) * std::size_t(h));
            }
        }
}

TEST(PngDecoder, RefusesFormsItDoesNotRead) {
    const std::vector<unsigned char> good = fixtureBytes();
    // IHDR body starts at byte 16: width, height, depth 24, colour 25, compression, filter, interlace 28.
    const struct {
        // Width is stored high byte first in bytes 16 to 19. The fixture is 7 wide, so clearing
        // byte 19 alone makes the width zero.
        std::size_t at;
        unsigned char value;
        const char* what;
    } cases[] = {{24, 16, "16-bit channels"},    {25, 3, "a palette"},  {25, 0, "grey"},
                 {26, 1, "another compression"}, {28, 1, "interlaced"}, {19, 0, "zero width"}};
    for (const auto& c : cases) {
        std::vector<unsigned char> bad = good;
        // One header byte changes and its checksum is left as it was. Since checksums are not
        // read, the refusal must come from the value itself.
        bad[c.at] = c.value;
        int w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        EXPECT_FALSE(decodePng(bad.data(), bad.size(), w, h, pixels)) << c.what;
    }
}

} // namespace
} // namespace tolvane::test
