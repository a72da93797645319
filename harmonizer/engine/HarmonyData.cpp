#include "HarmonyData.h"

namespace tolvane {

const char* const scaleStrings[kNumScales] = {
    "",                                          // MIDI
    "",                                          // User
    "c - c  c#  d  d# e  f  f# g  g# a  a# b ",  // Low Octave
    "c - e  *   g  *  g  a  * +c  *  c  *  d",   // Low 3rd|Modal 1
    "c - f  *   g  *  g  a  * +c  *  c  *  d",   // Low 3rd|Modal 2
    "c - e  *   g  *  g  a  *  b  * +c  *  d",   // Low 3rd|Modal 3
    "c - e  *   f# *  g  a  *  b  * +c  *  d",   // Low 3rd|Modal 4
    "c - e  *   f  *  g  a  *  b  * +c  *  d",   // Low 3rd|Modal 5
    "a   c  *   d  e  *  f  *  g# a  *  *  b",   // Low 3rd|Harmonic Minor
    "a   c  *   d  e  *  g  *  g# a  *  b  b",   // Low 3rd|Melodic Minor
    "c - g  *   b  * +c  c  *  e  *  f  *  g",   // Low 5th|Modal 1
    "c - g  *   b  * +c  d  *  e  *  f  *  g",   // Low 5th|Modal 2
    "c - g  *   a  * +c  c  *  d  *  e  *  g",   // Low 5th|Modal 3
    "c - a  *   b  * +c  c  *  e  *  f  *  g",   // Low 5th|Modal 4
    "c - g  *   a  *  b +c  *  d  *  e  *  f#",  // Low 5th|Modal 5
    "a   e  *   g# a  *  b  *  b +d  *  *  e",   // Low 5th|Harmonic Minor
    "a   e  *   g  a  *  b  *  b +c  *  d  e",   // Low 5th|Melodic Minor
    "c  -b  *  +c  *  d  e  *  f  *  g  *  a ",  // Low 7th|Major
    "-a  g  *   a  b  * +c  *  d  e  *  f  *  ", // Low 7th|Minor
    "c   c  c#  d  d# e  f  f# g  g# a  a# b ",  // Unison
    "c   e  *   g  *  g  a  * +c  *  c  *  d",   // High 3rd|Modal 1
    "c   f  *   g  *  g  a  * +c  *  c  *  d",   // High 3rd|Modal 2
    "c   e  *   g  *  g  a  *  b  * +c  *  d",   // High 3rd|Modal 3
    "c   e  *   f# *  g  a  *  b  * +c  *  d",   // High 3rd|Modal 4
    "c   e  *   f  *  g  a  *  b  * +c  *  d",   // High 3rd|Modal 5
    "-a +c  *   d  e  *  f  *  g# a  *  *  b",   // High 3rd|Harmonic Minor
    "-a +c  *   d  e  *  g  *  g# a  *  b  b",   // High 3rd|Melodic Minor
    "c   g  *   b  * +c  c  *  e  *  f  *  g",   // High 5th|Modal 1
    "c   g  *   b  * +c  d  *  e  *  f  *  g",   // High 5th|Modal 2
    "c   g  *   a  * +c  c  *  d  *  e  *  g",   // High 5th|Modal 3
    "c   a  *   b  * +c  c  *  e  *  f  *  g",   // High 5th|Modal 4
    "c   g  *   a  *  b +c  *  d  *  e  *  f#",  // High 5th|Modal 5
    "-a +e  *   g# a  *  b  *  b +d  *  *  e",   // High 5th|Harmonic Minor
    "-a +e  *   g  a  *  b  *  b +c  *  d  e",   // High 5th|Melodic Minor
    "c   b  *  +c  *  d  e  *  f  *  g  *  a ",  // High 7th|Major
    "-a +g  *   a  b  * +c  *  d  e  *  f  *  ", // High 7th|Minor
    "c + c  c#  d  d# e  f  f# g  g# a  a# b ",  // High Octave
};

bool noteLetterValue(char c, int& value) {
    switch (c) {
    case 'c':
    case 'C':
        value = 0;
        return true;
    case 'd':
    case 'D':
        value = 2;
        return true;
    case 'e':
    case 'E':
        value = 4;
        return true;
    case 'f':
    case 'F':
        value = 5;
        return true;
    case 'g':
    case 'G':
        value = 7;
        return true;
    case 'a':
    case 'A':
        value = 9;
        return true;
    case 'b':
    case 'B':
        value = 11;
        return true;
    default:
        return false;
    }
}

void parseScaleString(const char* text, int out[12], bool raw) {
    if (!out) return;
    for (int k = 0; k < 12; ++k) out[k] = 0;
    if (text) {
        int octave = 0;
        int reference = 0;
        bool haveReference = false;
        int count = 0; // entries written after the reference
        for (const char* p = text; *p && count < 12; ++p) {
            const char c = *p;
            int value = 0;
            if (c == '-') {
                --octave;
            } else if (c == '+') {
                ++octave;
            } else if (c == '*') {
                if (haveReference) out[count++] = kScaleGap;
            } else if (noteLetterValue(c, value)) {
                if (p[1] == '#') {
                    ++value;
                    ++p;
                }
                value += 12 * octave;
                if (!haveReference) {
                    reference = value;
                    haveReference = true;
                } else {
                    out[count] = value - count - reference;
                    ++count;
                }
            }
        }
    }
    if (!raw) fillScaleGaps(out);
}

void fillScaleGaps(int list[12]) {
    if (!list) return;
    int start = -1;
    for (int k = 0; k < 12; ++k) {
        if (list[k] != kScaleGap) {
            start = k;
            break;
        }
    }
    if (start < 0) {
        for (int k = 0; k < 12; ++k) list[k] = 0;
        return;
    }
    // Walk once around the circle from a scale degree; each gap run lies between two degrees.
    const auto next = [](int i) { return i == 11 ? 0 : i + 1; };
    const auto wrap = [](int i) { return i >= 12 ? i - 12 : i; };
    int k = next(start);
    while (k != start) {
        if (list[k] != kScaleGap) {
            k = next(k);
            continue;
        }
        const int g = k;
        int length = 0;
        while (list[k] == kScaleGap) {
            ++length;
            k = next(k);
        }
        const int before = list[g == 0 ? 11 : g - 1];
        const int after = list[k];
        const int half = length / 2;
        for (int j = 0; j < half; ++j) {
            list[wrap(g + j)] = before;
            list[wrap(g + length - 1 - j)] = after;
        }
    }
}

} // namespace tolvane
