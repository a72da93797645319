// CLAP's block records: audio buffers, the event lists with the events we read or send, the process
// record, and the byte streams of the state extension.
#pragma once

#include "ClapPlugin.h"

namespace tolvane::clap {

// Carries one audio block between host and plug-in as plain C records. A clap_process_t points at
// the audio buffers and at two event lists: the plug-in walks in_events with size and get, and
// sends its own events through try_push on out_events. What get returns is only a header; space_id
// and then type tell which larger record it begins, and the pointer is cast to that. The stream
// records carry saved state as bytes, apart from the block. The asserts at the end pin the layout,
// which both sides must share byte for byte.
constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Every event starts with this header; `size` is the whole event's size in bytes.
struct clap_event_header_t {
    std::uint32_t size;
    std::uint32_t time; // sample offset within the block
    std::uint16_t space_id;
    // Type numbers have meaning only within their space_id, so the space must be compared with
    // CLAP_CORE_EVENT_SPACE_ID before the type is matched or the record cast.
    std::uint16_t type;
    std::uint32_t flags;
};

// The underlying type matches the header's 16-bit type field. The numbers are part of the binary
// interface and must not be renumbered.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

enum : std::uint32_t {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

struct clap_event_note_t {
    clap_event_header_t header;
    std::int32_t note_id; // -1: none
    std::int16_t port_index;
    std::int16_t channel; // 0..15, -1: all
    std::int16_t key;     // 0..127, -1: all
    double velocity;      // 0..1
};

struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave in clap_param_info_t::cookie, handed back to spare a lookup by
    // param_id.
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value; // plain value, between the parameter's min and max
};

struct clap_event_param_gesture_t {
    clap_event_header_t header;
    clap_id param_id;
};

struct clap_event_midi_t {
    clap_event_header_t header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};

struct clap_event_transport_t; // not read

struct clap_input_events_t {
    void* ctx;
    std::uint32_t(TOLVANE_CLAP_CALL* size)(const clap_input_events_t* list);
    const clap_event_header_t*(TOLVANE_CLAP_CALL* get)(const clap_input_events_t* list, std::uint32_t index);
};

struct clap_output_events_t {
    void* ctx;
    // False when the host's queue is full.
    bool(TOLVANE_CLAP_CALL* try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // With channels 0 and 1 both constant the mask is 3. The buffer must still be filled, as the
    // bit is only a hint.
    std::uint64_t constant_mask; // bit c: channel c holds one value throughout
};

struct clap_process_t {
    std::int64_t steady_time; // -1: unknown
    std::uint32_t frames_count;
    const clap_event_transport_t* transport;
    // The const covers the buffer record, not the samples behind data32 or data64; the output
    // records stay writable so that the plug-in can set constant_mask.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// Streams may deliver or accept fewer bytes than asked for; a negative answer is an error, 0 the end.
struct clap_istream_t {
    void* ctx;
    // Callers must loop: if 100 bytes are wanted and the first call returns 60, the next asks for
    // the remaining 40 at buffer + 60.
    std::int64_t(TOLVANE_CLAP_CALL* read)(const clap_istream_t* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream_t {
    void* ctx;
    std::int64_t(TOLVANE_CLAP_CALL* write)(const clap_ostream_t* stream, const void* buffer,
                                           std::uint64_t size);
};

static_assert(sizeof(clap_event_header_t) == 16, "clap_event_header_t size");
TOLVANE_CLAP_OFFSET(clap_event_header_t, time, 4, 4);
TOLVANE_CLAP_OFFSET(clap_event_header_t, space_id, 8, 8);
TOLVANE_CLAP_OFFSET(clap_event_header_t, type, 10, 10);
TOLVANE_CLAP_OFFSET(clap_event_header_t, flags, 12, 12);

TOLVANE_CLAP_OFFSET(clap_event_note_t, note_id, 16, 16);
TOLVANE_CLAP_OFFSET(clap_event_note_t, port_index, 20, 20);
TOLVANE_CLAP_OFFSET(clap_event_note_t, channel, 22, 22);
TOLVANE_CLAP_OFFSET(clap_event_note_t, key, 24, 24);
// The key ends at byte 26; six bytes of padding bring the double to its 8-byte boundary at 32.
TOLVANE_CLAP_OFFSET(clap_event_note_t, velocity, 32, 32);
static_assert(sizeof(clap_event_note_t) == 40, "clap_event_note_t size");

TOLVANE_CLAP_OFFSET(clap_event_param_value_t, param_id, 16, 16);
// From the cookie on, the offsets depend on pointer size: after param_id ends at 20, a 64-bit
// pointer needs four bytes of padding and starts at 24.
TOLVANE_CLAP_OFFSET(clap_event_param_value_t, cookie, 20, 24);
TOLVANE_CLAP_OFFSET(clap_event_param_value_t, note_id, 24, 32);
TOLVANE_CLAP_OFFSET(clap_event_param_value_t, key, 32, 40);
TOLVANE_CLAP_OFFSET(clap_event_param_value_t, value, 40, 48);
static_assert(sizeof(clap_event_param_value_t) == (sizeof(void*) == 8 ? 56 : 48),
              "clap_event_param_value_t size");

static_assert(sizeof(clap_event_param_gesture_t) == 20, "clap_event_param_gesture_t size");
TOLVANE_CLAP_OFFSET(clap_event_midi_t, port_index, 16, 16);
TOLVANE_CLAP_OFFSET(clap_event_midi_t, data, 18, 18);
// The three data bytes end at 21, and the header's 4-byte alignment rounds the record up to 24.
static_assert(sizeof(clap_event_midi_t) == 24, "clap_event_midi_t size");

TOLVANE_CLAP_OFFSET(clap_input_events_t, get, 8, 16);
TOLVANE_CLAP_OFFSET(clap_audio_buffer_t, channel_count, 8, 16);
TOLVANE_CLAP_OFFSET(clap_audio_buffer_t, constant_mask, 16, 24);
static_assert(sizeof(clap_audio_buffer_t) == (sizeof(void*) == 8 ? 32 : 24), "clap_audio_buffer_t size");

TOLVANE_CLAP_OFFSET(clap_process_t, frames_count, 8, 8);
TOLVANE_CLAP_OFFSET(clap_process_t, transport, 12, 16);
TOLVANE_CLAP_OFFSET(clap_process_t, audio_inputs, 16, 24);
TOLVANE_CLAP_OFFSET(clap_process_t, audio_outputs, 20, 32);
TOLVANE_CLAP_OFFSET(clap_process_t, audio_inputs_count, 24, 40);
TOLVANE_CLAP_OFFSET(clap_process_t, in_events, 32, 48);
TOLVANE_CLAP_OFFSET(clap_process_t, out_events, 36, 56);
static_assert(sizeof(clap_process_t) == (sizeof(void*) == 8 ? 64 : 40), "clap_process_t size");

} // namespace tolvane::clap
