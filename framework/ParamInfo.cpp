/*
 * Converts parameter values between the host's 0..1 range and plain units, formats them as text,
 * and derives and checks row symbols. The two conversions mirror each other and must change
 * together: defaults go through normalizedValue, display text through plainValue. For level rows
 * the plain value is a linear gain, although the row's bounds and default are in dB.
 */
#include "ParamInfo.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tolvane {

std::string symbolOfName(const char* name) {
    std::string symbol;
    bool gap = false;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch)) {
            // The separator is written only once another letter or digit follows, so leading and
            // trailing runs leave nothing.
            if (gap && !symbol.empty()) {
                symbol += '_';
            }
            gap = false;
            symbol += static_cast<char>(std::tolower(ch));
        } else {
            gap = true;
        }
    }
    // A null name, or one without letters or digits, ends up as "p_".
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) {
        symbol.insert(0, "p_");
    }
    return symbol;
}

bool isValidSymbol(const char* symbol) {
    if (symbol == nullptr || !(std::isalpha(static_cast<unsigned char>(symbol[0])) || symbol[0] == '_')) {
        return false;
    }
    // Starts at the first character again, so the ASCII limit covers it too.
    for (const char* c = symbol; *c != '\0'; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (!(ch < 0x80 && (std::isalnum(ch) || ch == '_'))) {
            return false;
        }
    }
    return true;
}

double ParamInfo::plainValue(double v) const {
    v = clampNormalized(v);
    const double lo = min;
    const double hi = max;
    if (kind == ParamKind::level) {
        // The lowest tenth fades linearly to zero gain and meets the dB curve at 0.1. With lo =
        // -60, v = 0.05 gives 0.001 * 0.5 = 0.0005.
        if (v < 0.1) {
            return std::pow(10.0, lo * 0.05) * (v * 10.0);
        }
        return std::pow(10.0, (lo + (v - 0.1) / 0.9 * (hi - lo)) * 0.05);
    }
    double p = lo + v * (hi - lo);
    if (kind == ParamKind::integer || kind == ParamKind::list) {
        p = std::floor(p + 0.5);
    }
    if (p < lo) {
        p = lo;
    }
    if (p > hi) {
        p = hi;
    }
    return p;
}

double ParamInfo::normalizedValue(double p) const {
    const double lo = min;
    const double hi = max;
    double c = 0.0;
    if (kind == ParamKind::level) {
        // Written negated so that NaN returns 0 as well.
        if (!(p >= 0.0)) {
            return 0.0;
        }
        const double g = std::pow(10.0, lo * 0.05);
        if (p < g) {
            c = p / g * 0.1;
        } else if (p > std::pow(10.0, hi * 0.05)) {
            return 1.0;
        } else {
            c = (20.0 * std::log10(p) - lo) / (hi - lo) * 0.9 + 0.1;
        }
    } else if (hi != lo) {
        c = (p - lo) / (hi - lo);
    }
    return clampNormalized(c);
}

double ParamInfo::defaultValue() const {
    if (kind == ParamKind::level) {
        // The default is in dB here while normalizedValue expects a gain: 0 dB goes in as 1.0.
        return normalizedValue(std::pow(10.0, def * 0.05));
    }
    return normalizedValue(def);
}

void ParamInfo::formatValue(double v, char* text, std::size_t capacity) const {
    if (text == nullptr || capacity == 0) {
        return;
    }
    text[0] = '\0';
    const double p = plainValue(v);
    switch (kind) {
    case ParamKind::continuous:
        std::snprintf(text, capacity, "%f", p);
        break;
    case ParamKind::integer:
        std::snprintf(text, capacity, "%d", static_cast<int>(p));
        break;
    case ParamKind::list: {
        const int index = static_cast<int>(p);
        if (valueNames != nullptr && index >= 0 && index <= static_cast<int>(max - min)) {
            std::snprintf(text, capacity, "%s", valueNames[index]);
        }
        break;
    }
    case ParamKind::level:
        // Gains under -120 dB, zero included, never reach log10.
        if (p >= 0.000001) {
            std::snprintf(text, capacity, "%+.1f", 20.0 * std::log10(p));
        } else {
            std::snprintf(text, capacity, "%s", "-inf");
        }
        break;
    default:
        break;
    }
}

} // namespace tolvane
