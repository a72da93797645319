// tolvane-artwork OUTDIR: writes the editor bitmaps 128.bmp .. 155.bmp into OUTDIR, and the same
// bitmaps drawn at 1.5x and 2x as OUTDIR/150/128.png .. and OUTDIR/200/128.png ...
// tolvane-artwork --preview OUTDIR: writes both pages assembled in a sample state and a
// contact sheet of the small bitmaps (main-page.bmp, user-scale-page.bmp, contact-sheet.bmp).

#include <cstdio>
#include <filesystem>
#include <string>

#include "Artwork.h"
#include "BmpFile.h"
#include "PngFile.h"
#include "Preview.h"

// Paints the pictures once at 1x and then takes one of two paths. The preview path assembles three
// sheets from them and writes each as a BMP. The normal path goes through 100, 150 and 200
// percent, painting anew for the larger two, and lets the catalogue decide which bitmaps are
// written and how large each must be. The first bitmap that is absent, of the wrong size or not
// writable ends the run with 1, leaving the files written before it in place.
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
        const std::pair<const char*, Image> sheets[] = {{"main-page", previewMainPage(pictures)},
                                                        {"user-scale-page", previewUserScalePage(pictures)},
                                                        {"contact-sheet", contactSheet(pictures)}};
        for (const auto& sheet : sheets) {
            const std::string path = dir + "/" + sheet.first + ".bmp";
            if (!writeFile(path, encodeBmp(sheet.second.width(), sheet.second.height(),
                                           sheet.second.toBytes(false)))) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    for (const int percent : {100, 150, 200}) {
        const float scale = float(percent) / 100.0f;
        const std::map<int, Picture> drawn = percent == 100 ? pictures : paintAll(scale);
        const std::string folder = percent == 100 ? dir : dir + "/" + std::to_string(percent);
        std::error_code ignored;
        // The error is not looked at here, because a folder that could not be made shows up as a
        // failed write below.
        std::filesystem::create_directories(folder, ignored);
        for (const BitmapLayout& layout : catalogue()) {
            const auto found = drawn.find(layout.id);
            if (found == drawn.end()) {
                std::fprintf(stderr, "bitmap %d was not painted\n", layout.id);
                return 1;
            }
            const Image& image = found->second.image;
            const int width = scaledLength(layout.width, scale);
            // Each frame is scaled by itself and then multiplied, so all frames of a strip have
            // the same whole number of pixels; scaling the total height could give one that does
            // not divide evenly.
            const int height = layout.frames * scaledLength(layout.height / layout.frames, scale);
            if (image.width() != width || image.height() != height) {
                std::fprintf(stderr, "bitmap %d at %d%% is %dx%d, expected %dx%d\n", layout.id, percent,
                             image.width(), image.height(), width, height);
                return 1;
            }
            // Unless the picture is marked as allowed to use white, its pure white pixels become
            // 255, 255, 254.
            const std::vector<std::uint8_t> bytes = image.toBytes(!found->second.mayUseWhite);
            const std::string path =
                folder + "/" + std::to_string(layout.id) + (percent == 100 ? ".bmp" : ".png");
            const bool written = percent == 100 ? writeFile(path, encodeBmp(width, height, bytes))
                                                : writePng(path, width, height, bytes);
            if (!written) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
