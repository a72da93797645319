// Built-in bitmap tables: the code that tolvane_add_bitmap_table generates registers the BMP
// files it embeds here, so that CBitmap(id) finds them.
#pragma once

#include <cstddef>

namespace tolvane {

struct BitmapResource {
    int id;
    const unsigned char* data; // the whole .bmp file
    std::size_t size;
};

// Tables registered later are searched first. The table must outlive every lookup (static data).
void registerBitmapTable(const BitmapResource* table, int count);
const BitmapResource* findBitmapResource(int id);

} // namespace tolvane
