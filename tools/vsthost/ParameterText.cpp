#include "ParameterText.h"
#include "ParamInfo.h"

#include "PluginHost.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tolvane::host {
namespace {

constexpr int kSweepSteps = 1024; // every value of a parameter with up to 512 steps is seen
constexpr int kBisections = 40;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Case, spacing and the "|" between a scale's group and entry ignored: "High 3rd Modal 1" is how an
// editor shows "High 3rd|Modal 1".
std::string loose(const std::string& s) {
    std::string key;
    for (unsigned char c : s) {
        if (c != ' ' && c != '\t' && c != '|') {
            key += static_cast<char>(std::tolower(c));
        }
    }
    return key;
}

// Words as a musician may type them, in the short form displays use ("third" for "3rd").
std::vector<std::string> words(const std::string& s) {
    static const char* const spelled[][2] = {
        {"first", "1st"}, {"second", "2nd"},  {"third", "3rd"},  {"fourth", "4th"}, {"fifth", "5th"},
        {"sixth", "6th"}, {"seventh", "7th"}, {"eighth", "8th"}, {"ninth", "9th"},  {"one", "1"},
        {"two", "2"},     {"three", "3"},     {"four", "4"},     {"five", "5"},     {"six", "6"},
        {"seven", "7"},   {"min", "minor"},   {"maj", "major"},
    };
    std::vector<std::string> out;
    std::string word;
    for (size_t i = 0; i <= s.size(); ++i) {
        const char c = i < s.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) : ' ';
        if (c == ' ' || c == '\t' || c == '|') {
            if (!word.empty()) {
                for (const auto& p : spelled) {
                    if (word == p[0]) {
                        word = p[1];
                    }
                }
                out.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    return out;
}

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// A display read as a number: "+0.0", "-6.0", "442", "-inf"; a trailing unit is allowed.
bool displayNumber(const std::string& text, double& number) {
    const std::string t = trim(text);
    if (t == "-inf" || t == "-INF" || t == "-Inf") {
        number = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (t.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    number = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || errno != 0 || !std::isfinite(number)) {
        return false;
    }
    while (*end == ' ') {
        ++end;
    }
    // A unit may follow the number, but no further digits.
    for (const char* p = end; *p; ++p) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

bool userNumber(const std::string& text, double& number) {
    const std::string t = trim(text);
    char* end = nullptr;
    errno = 0;
    number = std::strtod(t.c_str(), &end);
    if (t.empty() || end == t.c_str() || errno != 0 || !std::isfinite(number)) {
        return false;
    }
    while (*end == ' ') {
        ++end;
    }
    for (const char* p = end; *p; ++p) {
        if (!std::isalpha(static_cast<unsigned char>(*p)) && *p != '%') {
            return false;
        }
    }
    return true;
}

std::string formatNumber(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", x == 0.0 ? 0.0 : x); // no "-0"
    return text;
}

struct Probe {
    ParameterAccess& access;
    int index;
    std::string at(double v) {
        access.setParameter(index, static_cast<float>(v));
        return access.parameterDisplay(index);
    }
};

// The middle of the stretch of normalised values around v whose display is `text`; an end of the range
// when the stretch reaches it, so switches and lists land on 0 and 1 at their ends.
double middleOfStretch(Probe& probe, double v, const std::string& text) {
    double edges[2] = {v, v};
    for (int side = 0; side < 2; ++side) {
        const double direction = side == 0 ? -1.0 : 1.0;
        double inside = v;
        double step = 1.0 / (4.0 * kSweepSteps);
        double outside = -1.0;
        for (;;) {
            const double candidate = inside + direction * step;
            if (candidate <= 0.0 || candidate >= 1.0) {
                const double bound = side == 0 ? 0.0 : 1.0;
                if (probe.at(bound) == text) {
                    inside = bound;
                    break;
                }
                outside = bound;
                break;
            }
            if (probe.at(candidate) != text) {
                outside = candidate;
                break;
            }
            inside = candidate;
            step *= 2.0;
        }
        if (outside >= 0.0) {
            for (int i = 0; i < kBisections; ++i) {
                const double mid = 0.5 * (inside + outside);
                (probe.at(mid) == text ? inside : outside) = mid;
            }
        }
        edges[side] = inside;
    }
    if (edges[0] <= 0.0) {
        return 0.0;
    }
    if (edges[1] >= 1.0) {
        return 1.0;
    }
    return 0.5 * (edges[0] + edges[1]);
}

} // namespace

std::vector<std::string> nearestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      size_t count) {
    const std::string w = lower(word);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const std::string& c : candidates) {
        const std::string lc = lower(c);
        size_t score = editDistance(w, lc);
        if (!w.empty() && (lc.compare(0, w.size(), w) == 0 || lc.find(w) != std::string::npos)) {
            score = score / 4; // a typed prefix or fragment of the right text ranks high
        }
        // Word by word: each typed word against its nearest word of the candidate, so that "High Third"
        // finds "High 3rd|Modal 1" although the whole texts differ much.
        const std::vector<std::string> typed = words(word), offered = words(c);
        if (!typed.empty() && !offered.empty()) {
            size_t byWords = 0;
            for (const std::string& t : typed) {
                size_t best = std::string::npos;
                for (const std::string& o : offered) {
                    // Half a step for a typed start of the word ("Hi" for "High").
                    best = std::min(best, o.compare(0, t.size(), t) == 0 && t.size() < o.size()
                                              ? 1
                                              : 2 * editDistance(t, o));
                }
                byWords += best;
            }
            score = std::min(score, byWords / 2);
        }
        scored.emplace_back(score, c);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> best;
    for (const auto& s : scored) {
        if (best.size() >= count) {
            break;
        }
        if (std::find(best.begin(), best.end(), s.second) == best.end()) {
            best.push_back(s.second);
        }
    }
    return best;
}

bool splitSetting(const std::string& setting, std::string& name, std::string& text) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    name = trim(setting.substr(0, eq));
    text = trim(setting.substr(eq + 1));
    return !name.empty();
}

int findParameter(ParameterAccess& access, const std::string& name, std::string& error) {
    const int count = access.parameterCount();
    std::vector<std::string> names(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = access.parameterName(i);
        if (names[static_cast<size_t>(i)] == name) {
            return i;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        int found = -1;
        for (int i = 0; i < count; ++i) {
            const std::string& n = names[static_cast<size_t>(i)];
            if (pass == 0 ? lower(n) == lower(name) : loose(n) == loose(name)) {
                if (found >= 0) {
                    found = -2;
                    break;
                }
                found = i;
            }
        }
        if (found >= 0) {
            return found;
        }
    }
    // A row's symbol, as saved states and LV2 hosts name it ("h1_scale"): the symbol rule of the name.
    for (int i = 0; i < count; ++i) {
        if (symbolOfName(names[static_cast<size_t>(i)].c_str()) == name) {
            return i;
        }
    }
    const std::string digits = !name.empty() && name[0] == '#' ? name.substr(1) : name;
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        const long index = std::strtol(digits.c_str(), nullptr, 10);
        if (index < count) {
            return static_cast<int>(index);
        }
        error = "no parameter " + digits + ": the plug-in has " + std::to_string(count) + " (0.." +
                std::to_string(count - 1) + ")";
        return -1;
    }
    error = "unknown parameter \"" + name + "\"";
    const std::vector<std::string> near = nearestWords(name, names, 3);
    if (!near.empty()) {
        error += "; nearest: ";
        for (size_t i = 0; i < near.size(); ++i) {
            error += (i ? ", \"" : "\"") + near[i] + "\"";
        }
    }
    return -1;
}

bool resolveValue(ParameterAccess& access, int index, const std::string& rawText, float& value,
                  std::string& error) {
    const std::string text = trim(rawText);
    const float original = access.parameter(index);
    Probe probe{access, index};
    std::vector<double> points(kSweepSteps + 1);
    std::vector<std::string> displays(kSweepSteps + 1);
    for (int k = 0; k <= kSweepSteps; ++k) {
        points[static_cast<size_t>(k)] = static_cast<double>(k) / kSweepSteps;
        displays[static_cast<size_t>(k)] = probe.at(points[static_cast<size_t>(k)]);
    }
    auto finish = [&](double v) {
        value = static_cast<float>(v);
        access.setParameter(index, value);
        return true;
    };
    // Exact text, then a unique match ignoring case, then one ignoring case and spacing.
    for (int pass = 0; pass < 3; ++pass) {
        int match = -1;
        bool ambiguous = false;
        for (int k = 0; k <= kSweepSteps; ++k) {
            const std::string& d = displays[static_cast<size_t>(k)];
            const bool same = pass == 0   ? trim(d) == text
                              : pass == 1 ? lower(trim(d)) == lower(text)
                                          : loose(d) == loose(text);
            if (same) {
                if (match >= 0 && trim(displays[static_cast<size_t>(match)]) != trim(d)) {
                    ambiguous = true;
                }
                if (match < 0) {
                    match = k;
                }
            }
        }
        if (match >= 0 && !ambiguous) {
            return finish(middleOfStretch(probe, points[static_cast<size_t>(match)],
                                          displays[static_cast<size_t>(match)]));
        }
    }
    // Numbers: the displayed value nearest to the number, found where the display crosses it.
    std::vector<double> numbers(displays.size());
    bool numeric = true;
    for (size_t k = 0; k < displays.size() && numeric; ++k) {
        numeric = displayNumber(displays[k], numbers[k]);
    }
    double low = numeric ? *std::min_element(numbers.begin(), numbers.end()) : 0.0;
    double high = numeric ? *std::max_element(numbers.begin(), numbers.end()) : 0.0;
    double target = 0.0;
    if (numeric && userNumber(text, target)) {
        // "-0.0" and "+0.0" both read as 0: the typed sign decides between equal displays.
        const bool typedNegative = !text.empty() && text[0] == '-';
        const auto signMatches = [typedNegative](const std::string& d) {
            return (!trim(d).empty() && trim(d)[0] == '-') == typedNegative;
        };
        int exact = -1;
        for (size_t k = 0; k < numbers.size(); ++k) {
            if (numbers[k] == target && (exact < 0 || (!signMatches(displays[static_cast<size_t>(exact)]) &&
                                                       signMatches(displays[k])))) {
                exact = static_cast<int>(k);
            }
        }
        if (exact >= 0) {
            return finish(middleOfStretch(probe, points[static_cast<size_t>(exact)],
                                          displays[static_cast<size_t>(exact)]));
        }
        for (size_t k = 0; k + 1 < numbers.size(); ++k) {
            const double a = numbers[k], b = numbers[k + 1];
            if (!((a <= target && target <= b) || (b <= target && target <= a))) {
                continue;
            }
            double va = points[k], vb = points[k + 1];
            const bool rising = b >= a;
            for (int i = 0; i < kBisections; ++i) {
                const double mid = 0.5 * (va + vb);
                double m = 0.0;
                if (!displayNumber(probe.at(mid), m)) {
                    break;
                }
                ((m < target) == rising ? va : vb) = mid;
            }
            // va and vb now straddle the crossing: take whichever display is nearer the number.
            const std::string da = probe.at(va), db = probe.at(vb);
            double na = 0.0, nb = 0.0;
            displayNumber(da, na);
            displayNumber(db, nb);
            const bool takeA = std::fabs(na - target) <= std::fabs(nb - target);
            return finish(middleOfStretch(probe, takeA ? va : vb, takeA ? da : db));
        }
    }
    access.setParameter(index, original);
    const std::string name = access.parameterName(index);
    if (std::all_of(displays.begin(), displays.end(),
                    [&](const std::string& d) { return d == displays[0]; })) {
        error = name + ": the plug-in displays \"" + displays[0] + "\" at every value, so \"" + text +
                "\" cannot be found by its text";
        return false;
    }
    if (numeric) {
        if (userNumber(text, target)) {
            error = name + ": " + text + " is out of range (" + formatNumber(low) + " .. " +
                    formatNumber(high) + ")";
        } else {
            error = name + ": \"" + text + "\" is not a number; it takes values from " + formatNumber(low) +
                    " to " + formatNumber(high);
        }
        return false;
    }
    std::vector<std::string> distinct;
    for (const std::string& d : displays) {
        if (distinct.empty() || distinct.back() != d) {
            distinct.push_back(d);
        }
    }
    error = name + ": no value \"" + text + "\"";
    const std::vector<std::string> near = nearestWords(text, distinct, 3);
    if (!near.empty()) {
        error += "; nearest: ";
        for (size_t i = 0; i < near.size(); ++i) {
            error += (i ? ", \"" : "\"") + near[i] + "\"";
        }
    }
    return false;
}

} // namespace tolvane::host
