// The core's longest engine run: longer host blocks run in slices, so that the mono buffer never grows.
#pragma once

#include <cstdint>

namespace tolvane {

// Longer host blocks run in slices of this many frames, so that the mono buffer never grows.
constexpr std::int32_t kMonoSlice = 2048;

} // namespace tolvane
