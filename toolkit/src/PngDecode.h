// Decoder of the PNG files the artwork generator writes for the larger scales: 8-bit RGB or RGBA,
// not interlaced, any of the five row filters. Standard library only, so that every build of the
// plug-in carries it; anything else, or a file that does not hold what its header claims, is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

// On success `pixels` holds width x height values 0x00RRGGBB, top row first.
bool decodePng(const unsigned char* data, std::size_t size, int& width, int& height,
               std::vector<std::uint32_t>& pixels);

// The zlib stream inside: appends the inflated bytes to `out`, at most `limit` of them (on failure
// `out` holds no meaningful bytes past what it had).
bool inflateZlib(const unsigned char* data, std::size_t size, std::size_t limit,
                 std::vector<unsigned char>& out);

} // namespace tolvane
