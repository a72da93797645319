/*
 * Reads timed MIDI events from a file that holds either a text script or a Standard MIDI File,
 * told apart by its first bytes. Script text is taken line by line: position, event type, channel,
 * then values, each checked before the event is stored. Positions may come in any order, since the
 * events are sorted at the end. Errors gain their place from the parser and their path from
 * readMidiScript.
 */
#include "MidiScript.h"

#include "MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tolvane::host {
namespace {

// Takes the whole word or nothing: "12x" fails, and value is left alone on failure.
bool parseInt(const std::string& word, long low, long high, long& value) {
    // strtol would read an empty word as 0 with nothing left over, so it has to be refused here.
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno when a number is out of range but does not clear it on success.
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

// At 48000 Hz "1.5s" and "72000" both give frame 72000.
bool parseFrame(const std::string& word, double sampleRate, long& frame) {
    if (!word.empty() && (word.back() == 's' || word.back() == 'S')) {
        const std::string number = word.substr(0, word.size() - 1);
        char* end = nullptr;
        const double seconds = std::strtod(number.c_str(), &end);
        // A lone "s" leaves an empty number. A value too large for a double comes back infinite
        // and is refused by isfinite.
        if (number.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
            return false;
        }
        frame = std::lround(seconds * sampleRate);
        return true;
    }
    return parseInt(word, 0, 2147483647L, frame);
}

} // namespace

// After a failure events still holds the lines read before the bad one, unsorted, so callers
// should use it only on success.
bool parseMidiScript(const std::string& text, double sampleRate, std::vector<ScheduledMidi>& events,
                     std::string& error) {
    events.clear();
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // written on Windows
        }
        // A comment may follow an event on its line. A line left blank is skipped but has been
        // counted, so the numbers in messages match the file.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        ScheduledMidi event;
        if (!parseFrame(w[0], sampleRate, event.frame)) {
            error =
                where + "\"" + w[0] + "\" is not a sample position (a whole number, or seconds such as 1.5s)";
            return false;
        }
        if (w.size() < 2) {
            error = where + "an event type (on, off, program, cc) must follow the position";
            return false;
        }
        std::string type = w[1];
        // The unsigned char parameter matters: tolower is undefined for negative values other than
        // EOF.
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        uint8_t status = 0;
        size_t dataCount = 0;
        size_t optional = 0;
        if (type == "on" || type == "note-on" || type == "noteon") {
            status = 0x90, dataCount = 2;
        } else if (type == "off" || type == "note-off" || type == "noteoff") {
            // A note-off may leave out its velocity, so one or two values are accepted.
            status = 0x80, dataCount = 2, optional = 1;
        } else if (type == "program" || type == "pc" || type == "program-change") {
            status = 0xC0, dataCount = 1;
        } else if (type == "cc" || type == "control") {
            status = 0xB0, dataCount = 2;
        } else {
            error = where + "unknown event type \"" + w[1] + "\" (use on, off, program or cc)";
            return false;
        }
        // With only two words this wraps to a huge number; the size test in the next line comes
        // first and refuses that case.
        const size_t given = w.size() - 3;
        if (w.size() < 3 || given > dataCount || given + optional < dataCount) {
            error = where + type + " takes a channel and " + std::to_string(dataCount - optional) +
                    (optional ? " or " + std::to_string(dataCount) : std::string()) + " value(s)";
            return false;
        }
        long channel = 0;
        if (!parseInt(w[2], 1, 16, channel)) {
            error = where + "channel \"" + w[2] + "\" is not 1..16";
            return false;
        }
        // Channels are written 1..16 but sent as 0..15 in the low four bits: "on" for channel 3
        // gives 0x92.
        event.bytes[0] = static_cast<uint8_t>(status | (channel - 1));
        for (size_t i = 0; i < dataCount; ++i) {
            long value = 0; // an omitted note-off velocity
            if (i < given && !parseInt(w[3 + i], 0, 127, value)) {
                error = where + "\"" + w[3 + i] + "\" is not a MIDI data value 0..127";
                return false;
            }
            event.bytes[1 + i] = static_cast<uint8_t>(value);
        }
        events.push_back(event);
    }
    // Stable, so events at the same position keep the order of their lines.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScheduledMidi& a, const ScheduledMidi& b) { return a.frame < b.frame; });
    return true;
}

bool readMidiScript(const std::string& path, double sampleRate, std::vector<ScheduledMidi>& events,
                    std::string& error) {
    // Binary, because newline translation would damage a MIDI file. Script lines may therefore end
    // in a carriage return, which parseMidiScript removes.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Named so that it outlives data, which points into it. An empty file gives an empty string,
    // which is a valid script with no events.
    const std::string bytes = text.str();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (isMidiFile(data, bytes.size())) {
        if (!parseMidiFile(data, bytes.size(), sampleRate, events, error)) {
            // Gives messages such as "song.mid, byte 12: ...", where the offset comes from the
            // parser.
            error = path + ", " + error;
            return false;
        }
        return true;
    }
    if (!parseMidiScript(bytes, sampleRate, events, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

} // namespace tolvane::host
