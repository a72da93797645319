/*
 * Converts text between UTF-8 strings and fixed UTF-16 or char fields. toUtf16 takes code points
 * from decode, and toUtf8 joins surrogate pairs and passes each code point to append; both put
 * U+FFFD for broken input and carry on. copyText moves bytes as they are. A field of capacity 0 is
 * left untouched, without even a NUL.
 */
#include "Vst3Text.h"

namespace tolvane::vst3 {
namespace {

// Decodes one UTF-8 character at `at`; malformed bytes become U+FFFD one byte at a time.
char32_t decode(const std::string& s, std::size_t& at) {
    const unsigned char c = static_cast<unsigned char>(s[at++]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The offending byte is not consumed, so it starts the next character: E2 41 gives U+FFFD,
        // then A.
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) >> 6) != 2) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
    }
    return cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) ? 0xFFFD : cp;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void toUtf16(const std::string& utf8, char16* out, std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    std::size_t n = 0, at = 0;
    while (at < utf8.size() && utf8[at] != '\0') {
        const char32_t cp = decode(utf8, at);
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        // One unit stays free for the NUL: with capacity 4 and n at 2, a single unit fits but a
        // surrogate pair ends the text.
        if (n + units >= capacity) {
            break;
        }
        if (units == 2) {
            // U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
            out[n++] = static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16>(cp);
        }
    }
    out[n] = 0;
}

std::string toUtf8(const char16* text, std::size_t capacity) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t cp = text[i];
        // Checking i + 1 first keeps a high surrogate in the last unit from reading past the
        // field.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < capacity && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        append(out, cp);
    }
    return out;
}

void copyText(const std::string& utf8, char8* out, std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    std::size_t n = utf8.size() < capacity - 1 ? utf8.size() : capacity - 1;
    // utf8[n] is the first byte left out. A two-byte character in a field of 2 starts at n = 1 and
    // backs up to 0, giving an empty text.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) >> 6) == 2) {
        --n; // do not split a character
    }
    utf8.copy(out, n);
    out[n] = '\0';
}

} // namespace tolvane::vst3
