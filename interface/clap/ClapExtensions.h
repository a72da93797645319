// The CLAP extensions our plug-in offers (audio and note ports, params, state, latency, GUI, timer) and
// the host extensions it asks for (params, state, GUI, timer support, thread check, latency).
#pragma once

#include "ClapEvents.h"

namespace tolvane::clap {

// Defines the tables of function pointers through which host and plug-in reach each other's
// optional features. Each side passes one of these id strings to the other's get_extension and
// casts the untyped pointer it gets back to the matching record. An id can name two records:
// "clap.params" gives clap_plugin_params_t when the host asks and clap_host_params_t when the
// plug-in asks. Calls in the plug-in tables let the host query and drive the plug-in, while the
// host tables mostly carry notices and requests the other way. The order of the pointers is the
// interface, so none may be moved or inserted.
constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
constexpr const char* CLAP_EXT_PARAMS = "clap.params";
constexpr const char* CLAP_EXT_STATE = "clap.state";
constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
constexpr const char* CLAP_EXT_GUI = "clap.gui";
constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";

// Audio ports.
constexpr const char* CLAP_PORT_MONO = "mono";
constexpr const char* CLAP_PORT_STEREO = "stereo";
enum : std::uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
};

// The host passes an empty record and the plug-in's get fills it. The port_type string and
// channel_count must agree: CLAP_PORT_STEREO goes with 2 channels, CLAP_PORT_MONO with 1.
struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // Id of the port on the opposite side that may share this port's buffer, or CLAP_INVALID_ID
    // where there is none. With a pair, input and output samples may be the same memory.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t {
    std::uint32_t(TOLVANE_CLAP_CALL* count)(const clap_plugin_t* plugin, bool is_input);
    bool(TOLVANE_CLAP_CALL* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                                 clap_audio_port_info_t* info);
};

// Note ports.
enum : std::uint32_t {
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

struct clap_note_port_info_t {
    clap_id id;
    // A mask of the dialects the port takes, while preferred_dialect is a single one of them: CLAP
    // and MIDI together give 3, with a preference of 1 or 2.
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports_t {
    std::uint32_t(TOLVANE_CLAP_CALL* count)(const clap_plugin_t* plugin, bool is_input);
    bool(TOLVANE_CLAP_CALL* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                                 clap_note_port_info_t* info);
};

// Params. Values are plain (between min_value and max_value), not normalised.
enum : std::uint32_t {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    // Bit 15 follows bit 5 because the positions are fixed by the interface; the gap must not be
    // filled with flags of our own.
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16, // with IS_STEPPED: every step has a name
};

// One record describes one parameter. The id is what later calls and events use, so it must stay
// the same across versions for saved automation to find its parameter.
struct clap_param_info_t {
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; // '/'-separated group path
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t {
    std::uint32_t(TOLVANE_CLAP_CALL* count)(const clap_plugin_t* plugin);
    // Takes a position from 0 to count - 1, unlike the calls below, which take the clap_id found
    // in the record it fills.
    bool(TOLVANE_CLAP_CALL* get_info)(const clap_plugin_t* plugin, std::uint32_t param_index,
                                      clap_param_info_t* param_info);
    bool(TOLVANE_CLAP_CALL* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The capacity is in bytes and includes the terminating zero, so a buffer of 16 holds at most
    // 15 characters of text.
    bool(TOLVANE_CLAP_CALL* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                           char* out_buffer, std::uint32_t out_buffer_capacity);
    bool(TOLVANE_CLAP_CALL* text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                                           const char* param_value_text, double* out_value);
    // Parameter events outside process(); never at the same time as process().
    void(TOLVANE_CLAP_CALL* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                                   const clap_output_events_t* out);
};

enum : std::uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    // A bit of its own with value 8, not the union of the three above, which would be 7.
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

struct clap_host_params_t {
    void(TOLVANE_CLAP_CALL* rescan)(const clap_host_t* host, std::uint32_t flags);
    void(TOLVANE_CLAP_CALL* clear)(const clap_host_t* host, clap_id param_id, std::uint32_t flags);
    // Asks for a flush() or process() soon, so that the plug-in can send its parameter events.
    void(TOLVANE_CLAP_CALL* request_flush)(const clap_host_t* host);
};

// State.
struct clap_plugin_state_t {
    // Both calls work through streams that may move fewer bytes than asked, so each needs a loop
    // that goes on until the data is complete or the stream fails.
    bool(TOLVANE_CLAP_CALL* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(TOLVANE_CLAP_CALL* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t {
    void(TOLVANE_CLAP_CALL* mark_dirty)(const clap_host_t* host);
};

// Latency.
struct clap_plugin_latency_t {
    std::uint32_t(TOLVANE_CLAP_CALL* get)(const clap_plugin_t* plugin);
};

struct clap_host_latency_t {
    // Carries no value: the host reads the new figure through clap_plugin_latency_t::get, which
    // must already return it.
    void(TOLVANE_CLAP_CALL* changed)(const clap_host_t* host);
};

// GUI, embedded in a host window.
constexpr const char* CLAP_WINDOW_API_X11 = "x11";
constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";

struct clap_window_t {
    // Says which member of the union is valid: CLAP_WINDOW_API_X11 means x11,
    // CLAP_WINDOW_API_WIN32 means win32. Compare the text, not the pointer, since the string may
    // come from the other module.
    const char* api;
    union {
        unsigned long x11; // an X window id
        void* win32;       // an HWND
        void* ptr;
    };
};

struct clap_gui_resize_hints_t {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// The calls follow a life cycle: create comes first, then scale and size, then set_parent for an
// embedded window, then show and hide; destroy ends it, and a new create may follow.
struct clap_plugin_gui_t {
    bool(TOLVANE_CLAP_CALL* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(TOLVANE_CLAP_CALL* get_preferred_api)(const clap_plugin_t* plugin, const char** api,
                                               bool* is_floating);
    bool(TOLVANE_CLAP_CALL* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(TOLVANE_CLAP_CALL* destroy)(const clap_plugin_t* plugin);
    bool(TOLVANE_CLAP_CALL* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(TOLVANE_CLAP_CALL* get_size)(const clap_plugin_t* plugin, std::uint32_t* width,
                                      std::uint32_t* height);
    bool(TOLVANE_CLAP_CALL* can_resize)(const clap_plugin_t* plugin);
    bool(TOLVANE_CLAP_CALL* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Width and height are both input and output: the host puts in the size it would like and gets
    // back one the GUI can take, to be passed to set_size.
    bool(TOLVANE_CLAP_CALL* adjust_size)(const clap_plugin_t* plugin, std::uint32_t* width,
                                         std::uint32_t* height);
    bool(TOLVANE_CLAP_CALL* set_size)(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height);
    bool(TOLVANE_CLAP_CALL* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(TOLVANE_CLAP_CALL* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(TOLVANE_CLAP_CALL* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(TOLVANE_CLAP_CALL* show)(const clap_plugin_t* plugin);
    bool(TOLVANE_CLAP_CALL* hide)(const clap_plugin_t* plugin);
};

struct clap_host_gui_t {
    void(TOLVANE_CLAP_CALL* resize_hints_changed)(const clap_host_t* host);
    bool(TOLVANE_CLAP_CALL* request_resize)(const clap_host_t* host, std::uint32_t width,
                                            std::uint32_t height);
    bool(TOLVANE_CLAP_CALL* request_show)(const clap_host_t* host);
    bool(TOLVANE_CLAP_CALL* request_hide)(const clap_host_t* host);
    // When was_destroyed is true the window is already gone, and the host still calls the
    // plug-in's destroy to finish the GUI's life.
    void(TOLVANE_CLAP_CALL* closed)(const clap_host_t* host, bool was_destroyed);
};

// Timers run on the main thread; the GUI's redraw and our idle work hang on one.
struct clap_plugin_timer_support_t {
    void(TOLVANE_CLAP_CALL* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};

struct clap_host_timer_support_t {
    // On success the host writes the new id to timer_id; on_timer receives that id, and
    // unregister_timer needs it, so the caller has to keep it.
    bool(TOLVANE_CLAP_CALL* register_timer)(const clap_host_t* host, std::uint32_t period_ms,
                                            clap_id* timer_id);
    bool(TOLVANE_CLAP_CALL* unregister_timer)(const clap_host_t* host, clap_id timer_id);
};

// Only the host knows which of its threads plays which role, so the plug-in has to ask it.
struct clap_host_thread_check_t {
    bool(TOLVANE_CLAP_CALL* is_main_thread)(const clap_host_t* host);
    bool(TOLVANE_CLAP_CALL* is_audio_thread)(const clap_host_t* host);
};

TOLVANE_CLAP_OFFSET(clap_audio_port_info_t, name, 4, 4);
TOLVANE_CLAP_OFFSET(clap_audio_port_info_t, flags, 260, 260);
TOLVANE_CLAP_OFFSET(clap_audio_port_info_t, channel_count, 264, 264);
TOLVANE_CLAP_OFFSET(clap_audio_port_info_t, port_type, 268, 272);
TOLVANE_CLAP_OFFSET(clap_audio_port_info_t, in_place_pair, 272, 280);
// The last field ends at 284 on 64-bit targets and is padded to 288, a multiple of the pointer's
// alignment; on 32-bit it ends at 276 exactly.
static_assert(sizeof(clap_audio_port_info_t) == (sizeof(void*) == 8 ? 288 : 276),
              "clap_audio_port_info_t size");

TOLVANE_CLAP_OFFSET(clap_note_port_info_t, preferred_dialect, 8, 8);
TOLVANE_CLAP_OFFSET(clap_note_port_info_t, name, 12, 12);
static_assert(sizeof(clap_note_port_info_t) == 268, "clap_note_port_info_t size");

TOLVANE_CLAP_OFFSET(clap_param_info_t, cookie, 8, 8);
TOLVANE_CLAP_OFFSET(clap_param_info_t, name, 12, 16);
TOLVANE_CLAP_OFFSET(clap_param_info_t, module, 268, 272);
// The same offset on both targets: on 64-bit, module runs from 272 to 1296; on 32-bit it ends at
// 1292 and four bytes of padding follow.
TOLVANE_CLAP_OFFSET(clap_param_info_t, min_value, 1296, 1296);
TOLVANE_CLAP_OFFSET(clap_param_info_t, max_value, 1304, 1304);
TOLVANE_CLAP_OFFSET(clap_param_info_t, default_value, 1312, 1312);
static_assert(sizeof(clap_param_info_t) == 1320, "clap_param_info_t size");

// A function table is checked through one late slot: flush is the sixth pointer, so five come
// before it, giving 5 * 4 = 20 and 5 * 8 = 40. A slot added or lost earlier breaks the build here.
TOLVANE_CLAP_OFFSET(clap_plugin_params_t, flush, 20, 40);
// The union takes a pointer's alignment, so it starts at 8 on 64-bit Windows too, where unsigned
// long has only 4 bytes.
TOLVANE_CLAP_OFFSET(clap_window_t, x11, 4, 8);
static_assert(sizeof(clap_window_t) == (sizeof(void*) == 8 ? 16 : 8), "clap_window_t size");
TOLVANE_CLAP_OFFSET(clap_gui_resize_hints_t, aspect_ratio_width, 4, 4);
TOLVANE_CLAP_OFFSET(clap_plugin_gui_t, set_parent, 40, 80);
// Fourteen pointers precede hide: 14 * 4 = 56 and 14 * 8 = 112.
TOLVANE_CLAP_OFFSET(clap_plugin_gui_t, hide, 56, 112);
TOLVANE_CLAP_OFFSET(clap_host_gui_t, closed, 16, 32);

} // namespace tolvane::clap
