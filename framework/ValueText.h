// Parameter values read from text, one way for the shells' text entry, the editor's value fields and the
// tools. The reading ignores the process locale: a host may have set a comma decimal point, and displays
// printed under it show one, so a point and a comma both read as the decimal point.
#pragma once

#include "ParamInfo.h"

#include <string>
#include <vector>

namespace tolvane {

// The number at the start of text: leading blanks, an optional sign, decimal digits with an optional
// point ('.' or ','), an optional exponent. No "inf", "nan" or hexadecimal forms; an exponent beyond the
// range gives the largest finite value or 0. False, with end at text, when no number starts there.
bool readLeadingNumber(const char* text, double& value, const char** end = nullptr);

// The editor's value fields: the number text starts with, read as readLeadingNumber does, and 0 for text
// that starts with none. Never NaN.
double readNumber(const char* text);

// The text with case, blanks and the "|" between a scale's group and entry dropped: "High 3rd Modal 1" is
// how one may type "High 3rd|Modal 1".
std::string looseText(const std::string& text);

// What a parameter displays at a normalised value. A display with steps() > 0 takes only the values
// i / steps(); one with 0 may change anywhere.
class ValueDisplay {
public:
    virtual std::string at(double normalized) = 0;
    virtual int steps() const { return 0; }

protected:
    ~ValueDisplay() = default;
};

struct ValueOfText {
    enum Result {
        found,          // normalized holds the value
        outOfRange,     // a number beyond every display; normalized holds the value that shows the nearest
        notANumber,     // the displays are numbers, the text is none
        noSuchValue,    // no display reads as the text
        sameEverywhere, // every value displays the same
    };
    Result result = noSuchValue;
    double normalized = 0.0;
    // For messages: whether every display is a number, the displayed range then, and the displays seen
    // from 0 to 1 with repeats in a row dropped.
    bool numeric = false;
    double low = 0.0, high = 0.0;
    std::vector<std::string> shown;
};

// The value whose display is the text: the exact display first, then one matched ignoring case, then one
// ignoring case, blanks and "|" (each only when it names a single display). For numeric displays ("442",
// "-6.0", "-inf", a unit after the number allowed) a number, with a unit or "%" after it if typed, finds
// the displayed value nearest to it; "-0" and "+0" keep their sign where displays differ by it. Without
// steps, the value found is the middle of the stretch that shows that display, or an end of the range
// where the stretch reaches it.
ValueOfText valueOfText(ValueDisplay& display, const std::string& text);

// A table row's value from text as the row displays it; numbers beyond its range take the nearer end.
// False for text that names no value.
bool parseValueText(const ParamInfo& row, const std::string& text, double& normalized);

} // namespace tolvane
