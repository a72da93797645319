// Text copies into buffers of a fixed size, as hosts and displays hand them out.
#pragma once

#include <cstddef>

namespace tolvane {

// Copies src into a buffer of capacity bytes, always NUL-terminated, cut short if needed. Null dst or a
// capacity of 0 writes nothing; null src writes an empty text.
void copyBoundedText(char* dst, const char* src, std::size_t capacity);

// The room a host gives a preset's name, NUL included: what every format reads back of a name.
constexpr std::size_t kProgramNameCapacity = 24;

} // namespace tolvane
