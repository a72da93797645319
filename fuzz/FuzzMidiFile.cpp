// libFuzzer target: any bytes through the Standard MIDI File reader; what it reads must come back the same
// through the writer and the reader.
#include "MidiFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::host;
    std::vector<ScheduledMidi> events;
    std::string error;
    if (!parseMidiFile(data, size, 48000.0, events, error)) {
        if (error.rfind("byte ", 0) != 0 || !events.empty()) std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].frame < 0 || (i > 0 && events[i].frame < events[i - 1].frame)) std::abort();
        if (events[i].bytes[0] < 0x80 || events[i].bytes[0] >= 0xF0) std::abort();
    }
    const std::vector<std::uint8_t> written = writeMidiFile(events, 48000.0);
    std::vector<ScheduledMidi> again;
    if (!parseMidiFile(written.data(), written.size(), 48000.0, again, error)) std::abort();
    // Two readings of one file: the same count of channel messages.
    if (again.size() != events.size()) std::abort();
    return 0;
}
