#pragma once
// Both pages assembled from the bitmaps at the controls' places, in a fixed sample state,
// for looking at the artwork without the editor (docs/artwork).

#include <map>

#include "Artwork.h"

namespace tolvane {
namespace artwork {

Image previewMainPage(const std::map<int, Picture>& pictures);
Image previewUserScalePage(const std::map<int, Picture>& pictures);
Image contactSheet(const std::map<int, Picture>& pictures);

} // namespace artwork
} // namespace tolvane
