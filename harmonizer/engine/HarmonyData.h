// The 37 harmony scales, their text form and its parser.
#pragma once

namespace tolvane {

constexpr int kNumScales = 37;
constexpr int kScaleGap = 100;    // scale list entry: degree outside the scale
constexpr int kNotInScale = -128; // ScaleTable entry: degree outside the scale

// Indexed like the value names of the "h1 scale".."h4 scale" parameters; entries 0 ("MIDI") and 1 ("User")
// are "".
extern const char* const scaleStrings[kNumScales];

// Fills out[12] from a scale string; unless raw, the gaps are then filled with fillScaleGaps.
void parseScaleString(const char* text, int out[12], bool raw);
void fillScaleGaps(int list[12]);
// true and the semitone value (c 0 .. b 11) for a..g in either case.
bool noteLetterValue(char c, int& value);

} // namespace tolvane
