// The bitmaps as the editor gets them: through the toolkit, by resource number, from the
// table that resources/ links in.

#include <gtest/gtest.h>

#include "toolkit/CBitmap.h"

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

} // namespace
} // namespace tolvane
