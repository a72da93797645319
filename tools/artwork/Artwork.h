#pragma once
// The editor's 28 bitmaps, resources 128..155, drawn from code.

#include <map>
#include <vector>

#include "Raster.h"

namespace tolvane {
namespace artwork {

struct BitmapLayout {
    int id;
    int width;
    int height;
    int frames; // stacked top to bottom, equal heights
    const char* role;
};

const std::vector<BitmapLayout>& catalogue();

struct Picture {
    Image image;
    // Control bitmaps never use pure white, so a transparent blit and an opaque one agree.
    bool mayUseWhite = false;
};

std::map<int, Picture> paintAll();

// Window y of the grid line (and keyboard key centre) of a note relative to C, -12..23.
int noteLineY(int note);

} // namespace artwork
} // namespace tolvane
