// The bitmaps as the editor gets them: through the toolkit, by resource number, from the
// table that resources/ links in.

#include <gtest/gtest.h>

#include "PngFile.h"
#include "toolkit/CBitmap.h"

#include <string>

namespace tolvane {
namespace {

TEST(ResourceTable, EveryEditorBitmapLoadsByNumberWithItsSize) {
    const struct {
        int id, width, height;
    } table[] = {{128, 564, 556}, {129, 21, 62},  {130, 44, 1258}, {131, 44, 1258}, {132, 44, 1258},
                 {133, 21, 40},   {134, 114, 12}, {135, 114, 12},  {136, 39, 12},   {137, 39, 12},
                 {138, 136, 12},  {139, 14, 28},  {140, 14, 28},   {141, 14, 28},   {142, 564, 556},
                 {143, 10, 10},   {144, 10, 10},  {145, 10, 10},   {146, 10, 10},   {147, 10, 10},
                 {148, 7, 7},     {149, 7, 7},    {150, 256, 32},  {151, 76, 32},   {152, 76, 32},
                 {153, 76, 32},   {154, 76, 32},  {155, 136, 12}};
    for (const auto& e : table) {
        CBitmap* bitmap = new CBitmap(e.id);
        EXPECT_TRUE(bitmap->isLoaded()) << e.id;
        EXPECT_EQ(bitmap->getWidth(), e.width) << e.id;
        EXPECT_EQ(bitmap->getHeight(), e.height) << e.id;
        bitmap->forget();
    }
}

TEST(ResourceTable, PixelsArriveUnchanged) {
    // Marker h2 is flat yellow inside its edge; a number outside the table loads nothing.
    CBitmap* marker = new CBitmap(144);
    ASSERT_TRUE(marker->isLoaded());
    EXPECT_EQ(marker->pixelAt(5, 5) & 0xFFFFFFu, 0xFFE135u);
    marker->forget();
    CBitmap* missing = new CBitmap(156);
    EXPECT_FALSE(missing->isLoaded());
    missing->forget();
}

// The larger sets as the module carries them, decoded by the toolkit: every pixel as libpng reads
// the committed file.
TEST(ResourceTable, ScaledSetsDecodeToTheCommittedPictures) {
    for (const auto& [scale, folder] :
         {std::pair{ScalePercent::k150, "150"}, std::pair{ScalePercent::k200, "200"}})
        for (int id = 128; id <= 155; ++id) {
            SCOPED_TRACE(std::string(folder) + "/" + std::to_string(id));
            artwork::BmpPixels expected;
            std::string error;
            ASSERT_TRUE(artwork::readPng(std::string(TOLVANE_RESOURCES_DIR) + "/" + folder + "/" +
                                             std::to_string(id) + ".png",
                                         expected, error))
                << error;
            CBitmap* bitmap = new CBitmap(id, scale);
            // Every control places it by its 1x size.
            CBitmap* one = new CBitmap(id);
            EXPECT_EQ(bitmap->getWidth(), one->getWidth());
            EXPECT_EQ(bitmap->getHeight(), one->getHeight());
            one->forget();
            ASSERT_EQ(bitmap->getDeviceWidth(), expected.width);
            ASSERT_EQ(bitmap->getDeviceHeight(), expected.height);
            int differing = 0;
            for (int y = 0; y < expected.height; ++y)
                for (int x = 0; x < expected.width; ++x) {
                    const std::uint32_t want = (std::uint32_t(expected.channel(x, y, 0)) << 16) |
                                               (std::uint32_t(expected.channel(x, y, 1)) << 8) |
                                               expected.channel(x, y, 2);
                    differing += (bitmap->pixelAt(x, y) & 0xFFFFFFu) != want;
                }
            EXPECT_EQ(differing, 0);
            bitmap->forget();
        }
}

} // namespace
} // namespace tolvane
