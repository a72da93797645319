// tolvane-artwork OUTDIR: writes the editor bitmaps 128.bmp .. 155.bmp into OUTDIR.
// tolvane-artwork --preview OUTDIR: writes both pages assembled in a sample state and a
// contact sheet of the small bitmaps (main-page.bmp, user-scale-page.bmp, contact-sheet.bmp).

#include <cstdio>
#include <string>

#include "Artwork.h"
#include "BmpFile.h"
#include "Preview.h"

// Paints the full set first, then either writes the previews or checks and writes the numbered
// bitmaps. Returns 0 on success and 1 on wrong usage or the first failure; files written before a
// failure stay in place.
int main(int argc, char** argv) {
    using namespace tolvane::artwork;
    const bool preview = argc == 3 && std::string(argv[1]) == "--preview";
    if (argc != 2 && !preview) {
        std::fprintf(stderr, "usage: %s [--preview] OUTDIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[argc - 1];
    const std::map<int, Picture> pictures = paintAll();
    if (preview) {
        // The array is filled before the loop, so all three images are composed before the first
        // is written.
        const std::pair<const char*, Image> sheets[] = {{"main-page", previewMainPage(pictures)},
                                                        {"user-scale-page", previewUserScalePage(pictures)},
                                                        {"contact-sheet", contactSheet(pictures)}};
        for (const auto& sheet : sheets) {
            const std::string path = dir + "/" + sheet.first + ".bmp";
            // False keeps pure white as it is, since these images are for viewing and need no
            // transparent colour.
            if (!writeFile(path, encodeBmp(sheet.second.width(), sheet.second.height(),
                                           sheet.second.toBytes(false)))) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    for (const BitmapLayout& layout : catalogue()) {
        const auto found = pictures.find(layout.id);
        if (found == pictures.end()) {
            std::fprintf(stderr, "bitmap %d was not painted\n", layout.id);
            return 1;
        }
        const Image& image = found->second.image;
        // Catches a painter that disagrees with the catalogue before a bitmap of the wrong size is
        // written.
        if (image.width() != layout.width || image.height() != layout.height) {
            std::fprintf(stderr, "bitmap %d is %dx%d, expected %dx%d\n", layout.id, image.width(),
                         image.height(), layout.width, layout.height);
            return 1;
        }
        const std::string path = dir + "/" + std::to_string(layout.id) + ".bmp";
        // Unless a picture is marked as allowed to use white, its pure white pixels are shifted to
        // 255, 255, 254 so that they cannot be taken for transparent ones.
        if (!writeFile(path,
                       encodeBmp(image.width(), image.height(), image.toBytes(!found->second.mayUseWhite)))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
