/*
 * Turns what a user types into a parameter index and a normalised value, and explains failures
 * with suggestions. findParameter tries the name from the strictest reading to the loosest.
 * resolveValue wraps the chosen parameter in a Probe and lets valueOfText search through it, which
 * changes the live parameter while it runs. Both fall back on nearestWords for their messages, and
 * that ranks candidates by edit distance over whole texts and over single words.
 */
#include "ParameterText.h"
#include "ParamInfo.h"
#include "ValueText.h"

#include "PluginHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tolvane::host {
namespace {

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

// Words as a musician may type them, in the short form displays use ("third" for "3rd").
std::vector<std::string> words(const std::string& s) {
    // "High Third|Modal One" becomes high, 3rd, modal, 1. No short form is itself a key of this
    // table, so a word is replaced at most once.
    static const char* const spelled[][2] = {
        {"first", "1st"}, {"second", "2nd"},  {"third", "3rd"},  {"fourth", "4th"}, {"fifth", "5th"},
        {"sixth", "6th"}, {"seventh", "7th"}, {"eighth", "8th"}, {"ninth", "9th"},  {"one", "1"},
        {"two", "2"},     {"three", "3"},     {"four", "4"},     {"five", "5"},     {"six", "6"},
        {"seven", "7"},   {"min", "minor"},   {"maj", "major"},
    };
    std::vector<std::string> out;
    std::string word;
    // The loop runs one step past the end, where c is a space, so that the last word is also
    // stored.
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

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the table. diagonal holds the previous row's value at j - 1, which row has already overwritten.
// "hi" to "high" gives 2.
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

std::string formatNumber(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", x == 0.0 ? 0.0 : x); // no "-0"
    return text;
}

// What the parameter displays at a value, read back from the plug-in after setting it.
class Probe final : public ValueDisplay {
public:
    Probe(ParameterAccess& access, int index) : access_(access), index_(index) {}
    std::string at(double v) override {
        // Each reading leaves the parameter at v; whoever uses the probe has to set the final
        // value. The reference means that the access object must outlive the probe.
        access_.setParameter(index_, static_cast<float>(v));
        return access_.parameterDisplay(index_);
    }

private:
    ParameterAccess& access_;
    int index_;
};

} // namespace

// The score is the smaller of a whole-text and a word-by-word distance, where 0 is best. Neither
// depends on upper or lower case, and the candidates come back in their own spelling.
std::vector<std::string> nearestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      size_t count) {
    const std::string w = lower(word);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const std::string& c : candidates) {
        const std::string lc = lower(c);
        size_t score = editDistance(w, lc);
        if (!w.empty() && (lc.compare(0, w.size(), w) == 0 || lc.find(w) != std::string::npos)) {
            // Typing "scale" for "h1 scale" has distance 3, and 3 / 4 is 0 in whole numbers, as
            // good as an exact match.
            score = score / 4; // a typed prefix or fragment of the right text ranks high
        }
        // Word by word: each typed word against its nearest word of the candidate, so that "High Third"
        // finds "High 3rd|Modal 1" although the whole texts differ much.
        const std::vector<std::string> typed = words(word), offered = words(c);
        if (!typed.empty() && !offered.empty()) {
            // Distances count double here so that a typed start can cost 1, half a step. "Hi
            // Third" against "High 3rd|Modal 1" adds 1 for "hi" and 0 for "3rd", and 1 / 2 gives
            // 0. Candidate words that nobody typed cost nothing.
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
    // The stable sort leaves equal scores in the order of the candidates, so suggestions do not
    // change between runs.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> best;
    for (const auto& s : scored) {
        if (best.size() >= count) {
            break;
        }
        // Several candidates may carry the same text; repeats are skipped so that they do not use
        // up the count.
        if (std::find(best.begin(), best.end(), s.second) == best.end()) {
            best.push_back(s.second);
        }
    }
    return best;
}

bool splitSetting(const std::string& setting, std::string& name, std::string& text) {
    const size_t eq = setting.find('=');
    // "=3" has no name and is refused, while "key=" passes with an empty text. Later '=' signs
    // stay in the text.
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    name = trim(setting.substr(0, eq));
    text = trim(setting.substr(eq + 1));
    return !name.empty();
}

int findParameter(ParameterAccess& access, const std::string& name, std::string& error) {
    const int count = access.parameterCount();
    // A negative count from the plug-in would turn into a huge size in the cast, so it is raised
    // to 0.
    std::vector<std::string> names(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = access.parameterName(i);
        // An exact match returns at once, so of several equal names the first wins.
        if (names[static_cast<size_t>(i)] == name) {
            return i;
        }
    }
    // Pass 0 ignores case only; pass 1 compares the texts as looseText reduces them. A pass counts
    // only if exactly one name matches.
    for (int pass = 0; pass < 2; ++pass) {
        int found = -1;
        for (int i = 0; i < count; ++i) {
            const std::string& n = names[static_cast<size_t>(i)];
            if (pass == 0 ? lower(n) == lower(name) : looseText(n) == looseText(name)) {
                if (found >= 0) {
                    // The mark -2 means ambiguous. The break is needed: a third match would find
                    // the negative value and be taken as a unique one.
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
    // Digits are tried after all names, so a parameter that is really called "17" wins over index
    // 17. A lone "#" leaves no digits and ends as an unknown name.
    const std::string digits = !name.empty() && name[0] == '#' ? name.substr(1) : name;
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        const long index = std::strtol(digits.c_str(), nullptr, 10);
        // strtol returns its largest value on overflow, so an overlong number fails this test as
        // well.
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
    // Read before the search, because the probe overwrites it.
    const float original = access.parameter(index);
    Probe probe(access, index);
    const ValueOfText found = valueOfText(probe, text);
    if (found.result == ValueOfText::found) {
        value = static_cast<float>(found.normalized);
        // The last value probed need not be the one found, so the result is set once more. It is
        // the same float that the caller receives.
        access.setParameter(index, value);
        return true;
    }
    // Every failure below returns with the parameter as it was and value untouched.
    access.setParameter(index, original);
    const std::string name = access.parameterName(index);
    switch (found.result) {
    case ValueOfText::sameEverywhere:
        // This result must come with at least one entry in shown, since front() needs one.
        error = name + ": the plug-in displays \"" + found.shown.front() + "\" at every value, so \"" + text +
                "\" cannot be found by its text";
        return false;
    case ValueOfText::outOfRange:
        error = name + ": " + text + " is out of range (" + formatNumber(found.low) + " .. " +
                formatNumber(found.high) + ")";
        return false;
    case ValueOfText::notANumber:
        error = name + ": \"" + text + "\" is not a number; it takes values from " + formatNumber(found.low) +
                " to " + formatNumber(found.high);
        return false;
    default:
        break;
    }
    error = name + ": no value \"" + text + "\"";
    // The suggestions come from texts the search saw on the display, so they use the plug-in's own
    // spelling.
    const std::vector<std::string> near = nearestWords(text, found.shown, 3);
    if (!near.empty()) {
        error += "; nearest: ";
        for (size_t i = 0; i < near.size(); ++i) {
            error += (i ? ", \"" : "\"") + near[i] + "\"";
        }
    }
    return false;
}

} // namespace tolvane::host
