/*
 * Turns a Standard MIDI File into channel messages at sample positions, and writes such messages
 * back as a file. Reading goes in two passes: each track is first collected in ticks, with its
 * tempo changes set aside, and only when all tracks are in are both lists sorted and ticks turned
 * into seconds and frames. The wait is needed because a tempo change in one track governs the
 * events of the others. Bounds are checked before bytes are read, and a refusal carries the offset
 * where it arose. Writing uses one fixed tempo, so frames scale straight to ticks.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvane::host {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds a quarter note: 120 BPM
// An event later than this makes parseMidiFile refuse the file; one at exactly 24 hours is still
// taken.
constexpr double kLongestSeconds = 24.0 * 3600.0;

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Big-endian, as the format stores numbers: 00 00 01 E0 gives 480. The caller must have checked
// that four bytes are there. The casts come before the shifts so that a top byte of 0x80 or more
// does not overflow a signed int.
std::uint32_t read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
unsigned read16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

// Data bytes after a channel status byte.
int dataBytes(std::uint8_t status) {
    // The low four bits are the channel and do not affect the length. Only statuses 0x80..0xEF
    // make sense here; callers sort out the system messages first.
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

const char* messageName(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0x80:
        return "note-off";
    case 0x90:
        return "note-on";
    case 0xA0:
        return "key pressure";
    case 0xB0:
        return "control change";
    case 0xC0:
        return "program change";
    case 0xD0:
        return "channel pressure";
    default:
        return "pitch bend";
    }
}

// A channel message before its time is known. Tick, track and order together give every event a
// distinct place in the merged sequence; the offset lets a later refusal still point into the
// file.
struct TickedEvent {
    std::uint64_t tick = 0;
    int track = 0;
    std::size_t order = 0;
    std::size_t offset = 0; // of its status byte in the file
    ScheduledMidi event;
};

// A tempo that holds from its tick onward for all tracks, whichever track it was found in.
struct TempoChange {
    std::uint64_t tick = 0;
    int track = 0;
    std::size_t order = 0;
    std::uint32_t microsPerQuarter = kDefaultTempo;
};

// Walks the bytes of one track at a time. It borrows the data and does not know its size, so each
// call is given an end that the caller has already checked against the file.
class Reader {
public:
    explicit Reader(const std::uint8_t* data) : data_(data) {}

    // Always returns false, so a caller can record the error and leave in one statement.
    bool fail(std::size_t offset, const std::string& reason) {
        error = "byte " + std::to_string(offset) + ": " + reason;
        return false;
    }

    // A variable-length quantity within [pos, end): at most four bytes.
    bool quantity(std::size_t& pos, std::size_t end, std::uint32_t& value, const char* what) {
        value = 0;
        const std::size_t start = pos;
        for (int n = 0; n < 4; ++n) {
            if (pos >= end) return fail(pos, std::string("the track ends inside ") + what);
            const std::uint8_t b = data_[pos++];
            // Seven bits a byte, highest group first: 83 60 gives 3 * 128 + 96 = 480. Four bytes
            // reach 0x0FFFFFFF at most, so value cannot overflow.
            value = value << 7 | (b & 0x7Fu);
            if (!(b & 0x80)) return true;
        }
        return fail(start, std::string(what) + " is longer than four bytes");
    }

    // Appends the events of one track to lists shared by all tracks. Returns true at the
    // end-of-track event or when the bytes run out between two events; running out anywhere else
    // is an error.
    bool track(std::size_t pos, std::size_t end, int index, std::vector<TickedEvent>& events,
               std::vector<TempoChange>& tempi) {
        std::uint64_t tick = 0;
        // 0 means no status seen yet; a real status has its top bit set and cannot be 0.
        std::uint8_t running = 0;
        std::size_t order = 0;
        while (pos < end) {
            std::uint32_t delta = 0;
            if (!quantity(pos, end, delta, "a delta time")) return false;
            // Delta times count from the previous event of any kind, so those of skipped events
            // must be added as well.
            tick += delta;
            if (pos >= end) return fail(pos, "the track ends after a delta time, before its event");
            const std::size_t at = pos;
            std::uint8_t status = data_[pos];
            if (status == 0xFF) {
                // Meta event: type, length, data.
                if (pos + 1 >= end) return fail(pos, "the track ends inside a meta event");
                const std::uint8_t type = data_[pos + 1];
                pos += 2;
                std::uint32_t length = 0;
                if (!quantity(pos, end, length, "a meta event's length")) return false;
                // Compared with what is left rather than by adding to pos, so a huge length cannot
                // wrap round. quantity never moves pos past end, so the subtraction cannot go
                // below zero.
                if (length > end - pos) {
                    return fail(at, "meta event " + hex(type) + " of " + std::to_string(length) +
                                        " bytes runs past the end of its track");
                }
                if (type == 0x51) {
                    if (length != 3)
                        return fail(at, "a tempo change of " + std::to_string(length) + " bytes, not 3");
                    TempoChange t;
                    t.tick = tick;
                    t.track = index;
                    t.order = order++;
                    // Three bytes, big-endian: 07 A1 20 is 500000, or 120 BPM.
                    t.microsPerQuarter = static_cast<std::uint32_t>(data_[pos]) << 16 |
                                         static_cast<std::uint32_t>(data_[pos + 1]) << 8 | data_[pos + 2];
                    // A zero tempo would place all the ticks after it at the same moment.
                    if (t.microsPerQuarter == 0) return fail(at, "a tempo of 0 microseconds a quarter note");
                    tempi.push_back(t);
                }
                pos += length;
                if (type == 0x2F) return true; // end of track: what follows in the chunk is not read
            } else if (status == 0xF0 || status == 0xF7) {
                // System exclusive (or its continuation): length, data.
                ++pos;
                std::uint32_t length = 0;
                if (!quantity(pos, end, length, "a system exclusive message's length")) return false;
                if (length > end - pos) {
                    return fail(at, "a system exclusive message of " + std::to_string(length) +
                                        " bytes runs past the end of its track");
                }
                pos += length;
            } else if (status >= 0xF1) {
                return fail(at, "system message " + hex(status) + " does not belong in a file");
            } else {
                // A byte with its top bit set is a new status. Otherwise it is the first data byte
                // of a message that repeats the last status, and pos stays on it for the loop
                // below. So 00 90 3C 40 10 3E 40 holds two note-ons, at ticks 0 and 16.
                if (status & 0x80) {
                    running = status;
                    ++pos;
                } else if (!running) {
                    return fail(at, "data byte " + hex(status) + " with no running status before it");
                } else {
                    status = running;
                }
                TickedEvent e;
                e.tick = tick;
                e.track = index;
                e.order = order++;
                e.offset = at;
                e.event.bytes[0] = status;
                for (int k = 0; k < dataBytes(status); ++k) {
                    if (pos >= end)
                        return fail(pos, std::string("the track ends inside a ") + messageName(status));
                    // A set top bit means a new message has begun before this one was complete.
                    if (data_[pos] & 0x80) {
                        return fail(pos, "status byte " + hex(data_[pos]) + " inside a " +
                                             messageName(status) + "'s data");
                    }
                    e.event.bytes[1 + k] = data_[pos++];
                }
                events.push_back(e);
            }
        }
        return true; // a track without its end-of-track event, but whole
    }

    std::string error;

private:
    const std::uint8_t* data_;
};

} // namespace

// The null and size tests come first, so any pointer and length may be passed in.
bool isMidiFile(const std::uint8_t* data, std::size_t size) {
    return data && size >= 4 && data[0] == 'M' && data[1] == 'T' && data[2] == 'h' && data[3] == 'd';
}

// events is emptied at the start and filled only after all tracks have been read, so it is empty
// after every refusal.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, double sampleRate,
                   std::vector<ScheduledMidi>& events, std::string& error) {
    events.clear();
    Reader reader(data);
    auto refuse = [&](std::size_t offset, const std::string& reason) {
        reader.fail(offset, reason);
        error = reader.error;
        return false;
    };
    if (!isMidiFile(data, size)) return refuse(0, "not a Standard MIDI File (it does not begin with MThd)");
    // Eight bytes of tag and length, then three 16-bit fields. Past this test the fixed reads
    // below and size - 8 are within bounds.
    if (size < 14) return refuse(size, "the file ends inside its header");
    const std::uint32_t headerLength = read32(data + 4);
    if (headerLength < 6) return refuse(4, "a header of " + std::to_string(headerLength) + " bytes, not 6");
    // A header longer than 6 is accepted; its extra bytes are skipped when pos is set to the first
    // chunk.
    if (headerLength > size - 8) return refuse(4, "the header's length runs past the end of the file");
    const unsigned format = read16(data + 8);
    const unsigned tracks = read16(data + 10);
    const unsigned division = read16(data + 12);
    if (format == 2) return refuse(8, "format 2 (independent sequences) is not read, formats 0 and 1 are");
    if (format > 2) return refuse(8, "unknown format " + std::to_string(format));
    if (tracks == 0) return refuse(10, "the file holds no tracks");
    if (format == 0 && tracks != 1) {
        return refuse(10, "format 0 holds one track, not " + std::to_string(tracks));
    }
    double ticksPerSecond = 0.0; // SMPTE time; 0 for ticks a quarter note
    if (division & 0x8000) {
        // The high byte is the frame rate as a negative number: division 0xE728 has 0xE7 = -25, so
        // 25 frames of 0x28 = 40 ticks, or 1000 ticks a second.
        const int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        const unsigned perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            return refuse(12, "an SMPTE division of " + std::to_string(fps) + " frames a second and " +
                                  std::to_string(perFrame) + " ticks a frame");
        }
        // 29 stands for the 29.97 rate, which is 30000/1001 exactly.
        ticksPerSecond = (fps == 29 ? 30000.0 / 1001.0 : fps) * perFrame;
    } else if (division == 0) {
        return refuse(12, "a division of 0 ticks a quarter note");
    }
    // Written as a negation so that NaN is refused too.
    if (!(sampleRate > 0.0)) return refuse(0, "no sample rate to place the events at");

    std::vector<TickedEvent> ticked;
    std::vector<TempoChange> tempi;
    std::size_t pos = 8 + headerLength;
    unsigned found = 0;
    while (found < tracks) {
        // pos is compared with size first, so the subtraction cannot wrap. Eight bytes are the tag
        // and length every chunk begins with.
        if (pos >= size || size - pos < 8) {
            return refuse(pos, "the file ends after " + std::to_string(found) + " of " +
                                   std::to_string(tracks) + " tracks");
        }
        const std::uint32_t length = read32(data + pos + 4);
        if (length > size - pos - 8) {
            return refuse(pos + 4,
                          "a chunk of " + std::to_string(length) + " bytes runs past the end of the file");
        }
        const bool isTrack =
            data[pos] == 'M' && data[pos + 1] == 'T' && data[pos + 2] == 'r' && data[pos + 3] == 'k';
        // Chunks of other kinds are passed over, as the file format asks.
        if (isTrack && !reader.track(pos + 8, pos + 8 + length, static_cast<int>(found), ticked, tempi)) {
            error = reader.error;
            return false;
        }
        // Only MTrk chunks count towards the header's number. The next chunk is found from the
        // length, wherever the end-of-track event stood, and bytes after the last promised track
        // are not read.
        found += isTrack ? 1 : 0;
        pos += 8 + static_cast<std::size_t>(length);
    }

    // The tempo map counts for every track, in the order the changes fall.
    std::stable_sort(tempi.begin(), tempi.end(), [](const TempoChange& a, const TempoChange& b) {
        // Changes at one tick in one track compare equal and keep their file order, so the last of
        // them is the one that holds.
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    std::stable_sort(ticked.begin(), ticked.end(), [](const TickedEvent& a, const TickedEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.track != b.track ? a.track < b.track : a.order < b.order;
    });
    // Both lists are sorted by tick, so one pass over the tempo changes serves all events.
    // tempoSeconds is the time at tempoTick, where the present tempo began.
    std::size_t nextTempo = 0;
    std::uint64_t tempoTick = 0;
    double tempoSeconds = 0.0;
    // division is not 0 here, since that was refused above. Under an SMPTE division this value is
    // not used.
    double secondsPerTick = kDefaultTempo * 1e-6 / division;
    for (const TickedEvent& e : ticked) {
        double seconds = 0.0;
        if (ticksPerSecond > 0.0) {
            seconds = static_cast<double>(e.tick) / ticksPerSecond;
        } else {
            while (nextTempo < tempi.size() && tempi[nextTempo].tick <= e.tick) {
                // Closes the stretch at the old tempo before the new one is taken. With division
                // 480 and a change to 250000 at tick 480, an event at tick 960 falls at 0.5 + 0.25
                // = 0.75 s, which is frame 36000 at 48000 Hz.
                tempoSeconds += static_cast<double>(tempi[nextTempo].tick - tempoTick) * secondsPerTick;
                tempoTick = tempi[nextTempo].tick;
                secondsPerTick = tempi[nextTempo].microsPerQuarter * 1e-6 / division;
                ++nextTempo;
            }
            seconds = tempoSeconds + static_cast<double>(e.tick - tempoTick) * secondsPerTick;
        }
        if (!(seconds <= kLongestSeconds)) {
            // Events before this one are already in the list and must go, as the file is refused
            // whole.
            events.clear();
            return refuse(e.offset, "an event " + std::to_string(static_cast<long long>(seconds / 3600.0)) +
                                        " hours in: longer than any take");
        }
        ScheduledMidi out = e.event;
        out.frame = std::lround(seconds * sampleRate);
        events.push_back(out);
    }
    return true;
}

namespace {

// Groups come out lowest first and are written in reverse, with the top bit set on all but the
// last: 480 gives 83 60. The do loop makes 0 one byte, not none.
void putQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value && n < 5);
    while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// tag must have four characters. The length written covers the body alone, not the eight bytes
// before it.
void putChunk(std::vector<std::uint8_t>& out, const char* tag, const std::vector<std::uint8_t>& body) {
    out.insert(out.end(), tag, tag + 4);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<std::uint8_t> writeMidiFile(const std::vector<ScheduledMidi>& events, double sampleRate) {
    std::vector<ScheduledMidi> sorted;
    bool used[16] = {};
    for (const ScheduledMidi& e : events) {
        if (e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0) {
            sorted.push_back(e);
            used[e.bytes[0] & 0x0F] = true;
        }
    }
    // Stable, so a note-off given before a note-on at the same frame stays before it.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScheduledMidi& a, const ScheduledMidi& b) { return a.frame < b.frame; });
    // Starts at 1 for the tempo track, which is written even when there are no events.
    int trackCount = 1;
    for (bool u : used) trackCount += u ? 1 : 0;

    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(static_cast<std::uint8_t>(trackCount >> 8));
    out.push_back(static_cast<std::uint8_t>(trackCount));
    out.push_back(static_cast<std::uint8_t>(kMidiFileTicksPerQuarter >> 8));
    out.push_back(static_cast<std::uint8_t>(kMidiFileTicksPerQuarter & 0xFF));

    // The tempo track: 120 BPM, 4/4.
    const std::vector<std::uint8_t> tempo = {0, 0xFF, 0x51, 3,  0x07, 0xA1, 0x20, 0,    0xFF, 0x58,
                                             4, 4,    2,    24, 8,    0,    0xFF, 0x2F, 0};
    // Each event has delta 0: FF 51 with 07 A1 20 is 500000 microseconds, FF 58 is the time
    // signature, FF 2F ends the track. The tempo must agree with kMidiFileTicksPerSecond, or
    // events would be read back at other times.
    putChunk(out, "MTrk", tempo);
    // At 48000 Hz this is 0.02, so frame 24000 falls on tick 480. Without a usable sample rate all
    // events go to tick 0.
    const double ticksPerFrame = sampleRate > 0.0 ? kMidiFileTicksPerSecond / sampleRate : 0.0;
    for (int channel = 0; channel < 16; ++channel) {
        if (!used[channel]) continue;
        std::vector<std::uint8_t> body;
        long long last = 0;
        for (const ScheduledMidi& e : sorted) {
            if ((e.bytes[0] & 0x0F) != channel) continue;
            // Rounded from the absolute frame, not from the gap to the last event, so rounding
            // errors do not add up. Negative frames count as 0.
            long long tick = std::llround(static_cast<double>(std::max(0L, e.frame)) * ticksPerFrame);
            tick = std::max(tick, last);
            // The longest delta four bytes can hold. last advances by what was written, not to
            // tick, so a gap cut short here is carried on into the next event's delta.
            const long long delta = std::min(tick - last, 0x0FFFFFFFLL);
            putQuantity(body, static_cast<std::uint32_t>(delta));
            last += delta;
            body.push_back(e.bytes[0]);
            // The mask keeps a data byte from being read as a status.
            for (int k = 0; k < dataBytes(e.bytes[0]); ++k) body.push_back(e.bytes[1 + k] & 0x7F);
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        putChunk(out, "MTrk", body);
    }
    return out;
}

} // namespace tolvane::host
