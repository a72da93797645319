// Texts across the VST3 interface: UTF-8 into fixed UTF-16 and char fields, and back, always bounded
// and NUL-terminated, since hosts hand fixed-size fields and read them to the first NUL.
#pragma once

#include "Vst3Base.h"

#include <string>

namespace tolvane::vst3 {

// UTF-8 into `capacity` UTF-16 units (NUL included); characters that do not fit whole are dropped.
void toUtf16(const std::string& utf8, char16* out, std::size_t capacity);
// UTF-16 up to the first NUL or `capacity` units, as UTF-8.
std::string toUtf8(const char16* text, std::size_t capacity);
// Bytes into a fixed char field, cut at a character boundary.
void copyText(const std::string& utf8, char8* out, std::size_t capacity);

template <std::size_t N> void toUtf16(const std::string& utf8, char16 (&out)[N]) {
    toUtf16(utf8, out, N);
}
template <std::size_t N> void copyText(const std::string& utf8, char8 (&out)[N]) {
    copyText(utf8, out, N);
}

} // namespace tolvane::vst3
