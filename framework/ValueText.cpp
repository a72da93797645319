/*
 * Turns typed text into a normalised parameter value by searching what the parameter displays, so
 * no inverse of the display's formula is needed. parseValueText wraps a table row as a
 * ValueDisplay for valueOfText, which samples the displays from 0 to 1, compares the text with
 * them, then compares numbers and bisects between samples. Displayed and typed numbers both pass
 * through readLeadingNumber, so they follow one syntax. Nothing is kept between calls, and the
 * search relies on a display giving the same text whenever it is asked about the same value.
 */
#include "ValueText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

constexpr int kSweepSteps = 1024; // every value of a display with up to 512 steps is seen
// Forty halvings shrink a gap of 1/1024 to 2^-50, about 1e-15, close to the resolution of a double
// near 1.
constexpr int kBisections = 40;
constexpr std::size_t kTextCapacity = 64; // room for any row's display

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can become.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Where a number that from_chars could not hold lies: above the largest double or below the smallest,
// told by its decimal exponent.
bool beyondTheLargest(const char* digits, const char* exponent, const char* end) {
    long magnitude = 0;
    if (exponent < end) {
        const char* p = exponent + 1;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        long e = 0;
        // Stopping once e reaches 100000 keeps it below 1,000,000, so no run of exponent digits
        // can overflow a long.
        for (; p < end && e < 100000; ++p) {
            e = 10 * e + (*p - '0');
        }
        magnitude = negative ? -e : e;
    }
    // Digits before the point count up, zeros just after it count down.
    const char* p = digits;
    while (p < exponent && *p == '0') {
        ++p;
    }
    long whole = 0;
    for (; p < exponent && isDigit(*p); ++p) {
        ++whole;
    }
    // The sign of the decimal exponent is enough, since a number that does not fit lies hundreds
    // of decades from 1: "1e400" gives 400 + 1 = 401, too large, and "12e-400" gives -400 + 2 =
    // -398, too small.
    if (whole > 0) {
        return magnitude + whole > 0;
    }
    if (p < exponent) {
        ++p; // the point
    }
    long zeros = 0;
    for (; p < exponent && *p == '0'; ++p) {
        ++zeros;
    }
    // With no whole digits, "0.001e-400" has two zeros after the point and gives -400 - 2 = -402,
    // too small.
    return magnitude - zeros > 0;
}

// A display read as a number: "+0.0", "-6.0", "442", "-inf"; a unit may follow, but no further digits.
bool displayNumber(const std::string& text, double& number) {
    const std::string t = trim(text);
    if (lower(t) == "-inf") {
        number = -std::numeric_limits<double>::infinity();
        return true;
    }
    const char* end = nullptr;
    if (!readLeadingNumber(t.c_str(), number, &end)) {
        return false;
    }
    // A later digit means the text is not one number: "1/4" fails, and so does "1,000.5", where
    // the comma is taken as the decimal point and ".5" is left over.
    for (const char* p = end; *p; ++p) {
        if (isDigit(*p)) {
            return false;
        }
    }
    return true;
}

// A typed number: the number, then blanks, letters of a unit or "%" only.
bool userNumber(const std::string& text, double& number) {
    const std::string t = trim(text);
    const char* end = nullptr;
    if (!readLeadingNumber(t.c_str(), number, &end)) {
        return false;
    }
    // "12 dB" and "50%" pass and "1/4" fails. A typed "-inf" is no number here either; it can only
    // match a display as text.
    for (const char* p = end; *p; ++p) {
        if (*p != ' ' && !std::isalpha(static_cast<unsigned char>(*p)) && *p != '%') {
            return false;
        }
    }
    return true;
}

// The middle of the stretch of normalised values around v whose display is `text`; an end of the range
// when the stretch reaches it, so switches and lists land on 0 and 1 at their ends.
double middleOfStretch(ValueDisplay& display, double v, const std::string& text) {
    // Precondition: v itself displays `text`. Each side is searched outwards with doubling steps
    // until the display changes, then the change is narrowed by bisection. A stretch from 0.25 to
    // 0.5 gives 0.375.
    double edges[2] = {v, v};
    for (int side = 0; side < 2; ++side) {
        const double direction = side == 0 ? -1.0 : 1.0;
        double inside = v;
        double step = 1.0 / (4.0 * kSweepSteps);
        // Negative means that no differing display was met on this side, which skips the bisection
        // below.
        double outside = -1.0;
        for (;;) {
            const double candidate = inside + direction * step;
            if (candidate <= 0.0 || candidate >= 1.0) {
                const double bound = side == 0 ? 0.0 : 1.0;
                if (display.at(bound) == text) {
                    inside = bound;
                    break;
                }
                outside = bound;
                break;
            }
            if (display.at(candidate) != text) {
                outside = candidate;
                break;
            }
            inside = candidate;
            step *= 2.0;
        }
        if (outside >= 0.0) {
            for (int i = 0; i < kBisections; ++i) {
                const double mid = 0.5 * (inside + outside);
                (display.at(mid) == text ? inside : outside) = mid;
            }
        }
        // The inner side of the change is kept, so the edge still displays the text.
        edges[side] = inside;
    }
    // The lower end is tested first, so a stretch that covers the whole range gives 0.
    if (edges[0] <= 0.0) {
        return 0.0;
    }
    if (edges[1] >= 1.0) {
        return 1.0;
    }
    return 0.5 * (edges[0] + edges[1]);
}

// Adapts a table row to the search. It holds a reference, so the row must outlive it.
class RowDisplay final : public ValueDisplay {
public:
    explicit RowDisplay(const ParamInfo& row) : row_(row) {}
    std::string at(double normalized) override {
        char text[kTextCapacity] = {};
        row_.formatValue(normalized, text, sizeof text);
        return text;
    }
    int steps() const override {
        // Steps count the gaps, not the values: a list from 0 to 3 has 3 steps and four values.
        const bool stepped = row_.kind == ParamKind::list || row_.kind == ParamKind::integer;
        return stepped ? static_cast<int>(row_.max - row_.min) : 0;
    }

private:
    const ParamInfo& row_;
};

} // namespace

bool readLeadingNumber(const char* text, double& value, const char** end) {
    value = 0.0;
    if (end != nullptr) {
        *end = text;
    }
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    while (isBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The longest prefix of the form digits[point digits][e[sign]digits].
    const char* const start = p;
    // Digits on both sides of the point count together, so "5." and ".5" are numbers while "." and
    // "-" are not.
    int digits = 0;
    while (isDigit(*p)) {
        ++p;
        ++digits;
    }
    const char* comma = nullptr;
    if (*p == '.' || *p == ',') {
        comma = *p == ',' ? p : nullptr;
        ++p;
        while (isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    const char* const exponent = p;
    const char* stop = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') {
            ++q;
        }
        // The exponent counts only if a digit follows: "5e+" reads as 5, with end left at the "e".
        if (isDigit(*q)) {
            while (isDigit(*q)) {
                ++q;
            }
            stop = q;
        }
    }
    // from_chars knows only the point, so a number with a comma is read from a copy. The copy must
    // live until beyondTheLargest has read it too, while end still points into the caller's text.
    std::string pointed;
    const char* first = start;
    const char* last = stop;
    if (comma != nullptr) {
        pointed.assign(start, stop);
        pointed[static_cast<std::size_t>(comma - start)] = '.';
        first = pointed.data();
        last = first + pointed.size();
    }
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: the largest finite value or 0, by the number's magnitude.
        value = beyondTheLargest(first, first + (exponent - start), last) ? std::numeric_limits<double>::max()
                                                                          : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    // The sign is applied last because from_chars takes no leading "+"; "-0" becomes negative
    // zero.
    if (negative) {
        value = -value;
    }
    if (end != nullptr) {
        *end = stop;
    }
    return true;
}

double readNumber(const char* text) {
    double value = 0.0;
    return readLeadingNumber(text, value) ? value : 0.0;
}

std::string looseText(const std::string& text) {
    std::string key;
    for (unsigned char c : text) {
        if (c != ' ' && c != '\t' && c != '|') {
            key += static_cast<char>(std::tolower(c));
        }
    }
    return key;
}

// Calls display.at up to 1,025 times before any matching, and allocates. A match by text returns
// before numeric, low, high and shown are filled, so these serve only the later results.
ValueOfText valueOfText(ValueDisplay& display, const std::string& rawText) {
    const std::string text = trim(rawText);
    const int steps = display.steps();
    // A display with more than 1024 steps is searched as if it were continuous.
    const bool stepped = steps > 0 && steps <= kSweepSteps;
    const int n = stepped ? steps : kSweepSteps;
    std::vector<double> points(static_cast<std::size_t>(n) + 1);
    std::vector<std::string> displays(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        points[k] = static_cast<double>(k) / n;
        displays[k] = display.at(points[k]);
    }
    ValueOfText out;
    // A display's value: its step, or the middle of its stretch.
    const auto settle = [&](std::size_t k) {
        // The stretch is followed by the display's own untrimmed text, since middleOfStretch
        // compares exactly.
        return stepped ? points[k] : middleOfStretch(display, points[k], displays[k]);
    };
    const auto found = [&](double v) {
        out.result = ValueOfText::found;
        out.normalized = v;
        return out;
    };
    // Exact text, then a unique match ignoring case, then one ignoring case and spacing.
    for (int pass = 0; pass < 3; ++pass) {
        std::size_t match = displays.size();
        bool ambiguous = false;
        for (std::size_t k = 0; k < displays.size(); ++k) {
            const std::string& d = displays[k];
            const bool same = pass == 0   ? trim(d) == text
                              : pass == 1 ? lower(trim(d)) == lower(text)
                                          : looseText(d) == looseText(text);
            if (same) {
                // Repeats of one display are no conflict and the first is kept. If "On" and "ON"
                // are different displays, a typed "on" is ambiguous and falls through.
                if (match < displays.size() && trim(displays[match]) != trim(d)) {
                    ambiguous = true;
                }
                if (match == displays.size()) {
                    match = k;
                }
            }
        }
        if (match < displays.size() && !ambiguous) {
            return found(settle(match));
        }
    }
    // Numbers: the displayed value nearest to the number, found where the display crosses it.
    std::vector<double> numbers(displays.size());
    bool numeric = true;
    for (std::size_t k = 0; k < displays.size() && numeric; ++k) {
        // One display that is no number rules out the numeric search for all of them.
        numeric = displayNumber(displays[k], numbers[k]);
    }
    out.numeric = numeric;
    if (numeric) {
        out.low = *std::min_element(numbers.begin(), numbers.end());
        out.high = *std::max_element(numbers.begin(), numbers.end());
    }
    for (const std::string& d : displays) {
        if (out.shown.empty() || out.shown.back() != d) {
            out.shown.push_back(d);
        }
    }
    double target = 0.0;
    const bool typedNumber = numeric && userNumber(text, target);
    std::size_t nearest = 0; // beyond every display: the one nearest to the number
    if (typedNumber) {
        // "-0.0" and "+0.0" both read as 0: the typed sign decides between equal displays.
        const bool typedNegative = !text.empty() && text[0] == '-';
        const auto signMatches = [typedNegative](const std::string& d) {
            return (!trim(d).empty() && trim(d)[0] == '-') == typedNegative;
        };
        std::size_t exact = numbers.size();
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            // The first equal display wins unless only a later one has the typed sign: with "-0.0"
            // before "+0.0", a typed "0" takes the second.
            if (numbers[k] == target &&
                (exact == numbers.size() || (!signMatches(displays[exact]) && signMatches(displays[k])))) {
                exact = k;
            }
        }
        if (exact < numbers.size()) {
            return found(settle(exact));
        }
        for (std::size_t k = 1; k < numbers.size(); ++k) {
            const double d = std::fabs(numbers[k] - target), best = std::fabs(numbers[nearest] - target);
            if (d < best || (d == best && !signMatches(displays[nearest]) && signMatches(displays[k]))) {
                nearest = k;
            }
        }
        for (std::size_t k = 0; k + 1 < numbers.size(); ++k) {
            const double a = numbers[k], b = numbers[k + 1];
            // Neighbouring samples together span everything from low to high, so a target that no
            // pair encloses lies beyond every display. The first pair that encloses it is used.
            if (!((a <= target && target <= b) || (b <= target && target <= a))) {
                continue;
            }
            if (stepped) {
                // Between displays 10 and 20, a typed 14 takes 10, and so does 15, as a tie goes
                // to the earlier step. Beside "-inf" the finite neighbour wins.
                return found(points[std::fabs(a - target) <= std::fabs(b - target) ? k : k + 1]);
            }
            double va = points[k], vb = points[k + 1];
            const bool rising = b >= a;
            for (int i = 0; i < kBisections; ++i) {
                const double mid = 0.5 * (va + vb);
                double m = 0.0;
                if (!displayNumber(display.at(mid), m)) {
                    break;
                }
                ((m < target) == rising ? va : vb) = mid;
            }
            // va and vb now straddle the crossing: take whichever display is nearer the number.
            const std::string da = display.at(va), db = display.at(vb);
            // Both reads succeed, because va and vb only ever hold points whose display parsed.
            // With "3.1" and "3.2" either side of a typed 3.14, the distances are 0.04 and 0.06,
            // so 3.1 is taken.
            double na = 0.0, nb = 0.0;
            displayNumber(da, na);
            displayNumber(db, nb);
            const bool takeA = std::fabs(na - target) <= std::fabs(nb - target);
            return found(middleOfStretch(display, takeA ? va : vb, takeA ? da : db));
        }
    }
    // Tested before the range: a parameter that shows "5" everywhere answers sameEverywhere to a
    // typed 7, not outOfRange.
    if (out.shown.size() == 1) {
        out.result = ValueOfText::sameEverywhere;
    } else if (typedNumber) {
        out.result = ValueOfText::outOfRange;
        out.normalized = settle(nearest);
    } else {
        out.result = numeric ? ValueOfText::notANumber : ValueOfText::noSuchValue;
    }
    return out;
}

bool parseValueText(const ParamInfo& row, const std::string& text, double& normalized) {
    RowDisplay display(row);
    const ValueOfText value = valueOfText(display, text);
    // outOfRange is accepted too: with displays up to 24, a typed 30 gives the value that shows
    // 24. On failure normalized is left untouched.
    if (value.result != ValueOfText::found && value.result != ValueOfText::outOfRange) {
        return false;
    }
    normalized = value.normalized;
    return true;
}

} // namespace tolvane
