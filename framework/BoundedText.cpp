/*
 * Finds how many bytes fit before copying, so a capacity of 4 turns "abcdef" into "abc" plus the
 * terminating NUL.
 */
#include "BoundedText.h"

#include <cstring>

namespace tolvane {

void copyBoundedText(char* dst, const char* src, std::size_t capacity) {
    if (dst == nullptr || capacity == 0) {
        return;
    }
    std::size_t n = 0;
    if (src != nullptr) {
        while (n + 1 < capacity && src[n] != '\0') {
            ++n;
        }
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

} // namespace tolvane
