/*
 * Translates loosely typed parameter names and values into the plug-in's spellings by pure string
 * work, with no plug-in call and no shared state. Input is first folded to one form (case, spaces,
 * dashes), then matched against known words; what matches nothing comes back as it was typed.
 * valueForAlias compares against the plug-in's own parameter names, so a name has to go through
 * parameterForAlias first.
 */
#include "SettingAliases.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace tolvane::host {
namespace {

const char* const kKeys[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string lower(const std::string& s) {
    std::string out;
    // tolower is undefined for negative values, hence the unsigned char for bytes above 127.
    for (unsigned char c : s) {
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// Lower case, runs of spaces, tabs, '-' and '_' as one space, no space at the ends.
std::string normal(const std::string& s) {
    std::string out;
    bool gap = false;
    for (unsigned char c : s) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_') {
            // A gap is only noted here and written before the next kept character, so separators
            // at either end vanish: "_A--b " gives "a b".
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// compare cuts the range at the end of s, so an s shorter than the prefix gives false rather than
// an error.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "Bb", "B flat", "B♭", "A#", "A sharp", "a♯" and the like: the pitch class 0..11, or -1. `rest` gets
// what follows the note's name.
int pitchClass(const std::string& typed, std::string& rest) {
    const std::string t = normal(typed);
    static const int natural[7] = {9, 11, 0, 2, 4, 5, 7}; // a..g
    if (t.empty() || t[0] < 'a' || t[0] > 'g') {
        return -1;
    }
    int pc = natural[t[0] - 'a'];
    std::string tail = t.substr(1);
    // Removes the word from the front of tail, with or without one space before it; a failed
    // attempt leaves tail alone for the next one.
    const auto take = [&tail](const char* word) {
        std::string w = word;
        if (startsWith(tail, w) || startsWith(tail, " " + w)) {
            tail = tail.substr(tail.find(w) + w.size());
            return true;
        }
        return false;
    };
    if (take("#") || take("\xe2\x99\xaf") || take("sharp")) {
        pc += 1;
    } else if (take("b") || take("\xe2\x99\xad") || take("flat")) {
        // A flat is 11 steps up rather than one down, so pc never goes negative before the modulo:
        // "Bb" is 11 + 11 = 22, and 22 % 12 = 10, listed as "A#".
        pc += 11;
    }
    rest = normal(tail);
    return pc % 12;
}

} // namespace

std::string parameterForAlias(const std::string& name) {
    const std::string n = normal(name);
    if (n == "input level" || n == "input") {
        return "input gain";
    }
    if (n == "midi channel" || n == "midi ch." || n == "midi") {
        return "midi ch";
    }
    if (n == "preset hotkeys" || n == "hotkeys" || n == "hotkey") {
        return "Preset hotkey";
    }
    // "harmony 2 level", "harmony2 on", "unison pan", "dual on": the voices by the editor's labels.
    std::string voice, field;
    // The form with the space is tried first. "harmony 2 level" has its digit at index 8 and gives
    // "h2" and "level"; "harmony2 on" fails the first prefix and matches the second, with the
    // digit at index 7.
    for (const char* const prefix : {"harmony ", "harmony"}) {
        if (startsWith(n, prefix) && n.size() > std::strlen(prefix) && n[std::strlen(prefix)] >= '1' &&
            n[std::strlen(prefix)] <= '4') {
            voice = std::string("h") + n[std::strlen(prefix)];
            field = normal(n.substr(std::strlen(prefix) + 1));
            break;
        }
    }
    if (voice.empty() && (startsWith(n, "unison") || startsWith(n, "dual"))) {
        voice = "dual";
        field = normal(n.substr(startsWith(n, "unison") ? 6 : 4));
    }
    if (voice.empty() && startsWith(n, "direct")) {
        voice = "direct";
        field = normal(n.substr(6));
    }
    if (voice.empty()) {
        // The name as typed, not its normalised form, so the plug-in's own names pass through
        // unaltered.
        return name;
    }
    // A voice without a field means its on/off switch, which goes by the bare voice name: "dual
    // on" gives "dual".
    if (field.empty() || field == "on" || field == "on/off" || field == "on off") {
        return voice;
    }
    if (field == "quantize") {
        field = "quantise";
    }
    // Only the numbered voices have their "unison" field renamed: "harmony 3 unison" gives "h3
    // dual".
    if (voice != "dual" && voice != "direct" && field == "unison") {
        return voice + " dual";
    }
    return voice + " " + field;
}

bool valueForAlias(const std::string& parameter, const std::string& text, std::string& value,
                   std::string& advice) {
    // Set before any matching, so each path that recognises nothing returns true with the text
    // untouched.
    value = text;
    const std::string p = lower(parameter);
    if (p == "key") {
        std::string rest;
        const int pc = pitchClass(text, rest);
        if (pc < 0) {
            return true;
        }
        if (rest.empty() || rest == "major" || rest == "maj" || rest == "dur") {
            value = kKeys[pc];
            return true;
        }
        if (rest == "m" || rest == "minor" || rest == "min" || rest == "moll") {
            // The Modal scales follow the major scale of the key: a minor key is the major key a minor
            // third above (E minor is G major from its 6th degree). The minor scales take the minor root.
            const std::string root = kKeys[pc];
            // Three semitones up, wrapping at 12: "Em" gives pc 4 and rest "m", so 7, "G"; "Bb
            // minor" gives 10, so 13 % 12 = 1, "C#".
            const std::string relative = kKeys[(pc + 3) % 12];
            advice = "key: \"" + text + "\" is " + root +
                     " minor, which is no key of its own here: set key=" + relative +
                     " with the Modal scales (" + root + " minor shares the notes of " + relative +
                     " major), or key=" + root + " with the Harmonic Minor or Melodic Minor scales";
            return false;
        }
        return true;
    }
    if (p.size() > 8 && p.compare(p.size() - 8, 8, " formant") == 0) {
        // The editor's knob reads M 50 .. F 50: M is below 0, F above.
        const std::string t = normal(text);
        // A plain "-20" starts with neither letter and keeps its sign, because value still holds
        // the raw text and not t, where the dash is gone.
        if (!t.empty() && (t[0] == 'm' || t[0] == 'f')) {
            std::string number = normal(t.substr(1));
            if (!number.empty() && number[0] == '+') {
                number = number.substr(1);
            }
            if (!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos) {
                // "M20" becomes "-20" and "F 20" becomes "20"; "M 0" stays "0" without a sign.
                value = (t[0] == 'm' && number != "0" ? "-" : "") + number;
            }
        }
        return true;
    }
    if (p == "preset hotkey") {
        std::string compact;
        // normal has already turned dashes into spaces, so dropping the spaces makes "Z X C V",
        // "z-x-c-v" and "zxcv" the same key for the table.
        for (unsigned char c : normal(text)) {
            if (c != ' ') {
                compact += static_cast<char>(c);
            }
        }
        const std::pair<const char*, const char*> sets[] = {
            {"1234", "1 - 2 - 3 - 4"},           {"num1234", "NUM 1 - 2 - 3 - 4"},
            {"numpad1234", "NUM 1 - 2 - 3 - 4"}, {"kp1234", "NUM 1 - 2 - 3 - 4"},
            {"zxcv", "Z - X - C - V"},           {"none", "NONE"},
        };
        for (const auto& [typed, shown] : sets) {
            if (compact == typed) {
                value = shown;
            }
        }
        return true;
    }
    return true;
}

} // namespace tolvane::host
