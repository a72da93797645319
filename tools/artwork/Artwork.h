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

// A layout length at `scale` in device pixels, halves rounded up (as Image::device).
int scaledLength(int length, float scale);

// At `scale` device pixels to a layout pixel: 1, 1.5 or 2. Each bitmap is device(w) x frames *
// device(frameHeight) (Image::device: the layout length times the scale, halves rounded up).
std::map<int, Picture> paintAll(float scale = 1.0f);

// Window y of the grid line (and keyboard key centre) of a note relative to C, -12..23.
int noteLineY(int note);

} // namespace artwork
} // namespace tolvane
