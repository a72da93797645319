// Built-in bitmap tables: the code that tolvane_add_bitmap_table generates registers the BMP
// files it embeds here, so that CBitmap(id) finds them, and the PNG files of the larger scales,
// so that CBitmap(id, percent) does.
#pragma once

#include <cstddef>

namespace tolvane {

struct BitmapResource {
    int id;
    const unsigned char* data; // the whole .bmp file
    std::size_t size;
    int percent = 100; // 100: a .bmp file; 150 or 200: a .png file of the bitmap drawn at that scale
};

// Tables registered later are searched first. The table must outlive every lookup (static data).
void registerBitmapTable(const BitmapResource* table, int count);
const BitmapResource* findBitmapResource(int id);

} // namespace tolvane
