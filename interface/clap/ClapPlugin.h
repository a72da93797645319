// The CLAP plug-in interface, written from its published C declarations: the module entry, the plug-in
// factory, the plug-in and the host records. Only what our plug-in and our test hosts use. Every record
// is a plain C struct of values and function pointers, read by hosts at fixed offsets; the offsets are
// checked below for 32- and 64-bit targets.
#pragma once

#include <cstddef>
#include <cstdint>

// Every CLAP function pointer uses the C calling convention (cdecl on 32-bit Windows).
#if defined(_WIN32) && !defined(_WIN64)
#define TOLVANE_CLAP_CALL __cdecl
#else
#define TOLVANE_CLAP_CALL
#endif

namespace tolvane::clap {

using clap_id = std::uint32_t;
constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
constexpr std::size_t CLAP_NAME_SIZE = 256;
constexpr std::size_t CLAP_PATH_SIZE = 1024;

struct clap_version_t {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The interface level we are written against; hosts accept any 1.x.
constexpr clap_version_t kClapVersion{1, 2, 0};
constexpr bool clapVersionIsCompatible(const clap_version_t& v) {
    return v.major >= 1;
}

struct clap_host_t;
struct clap_process_t;

struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id; // reverse-domain, stable
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated list, e.g. "audio-effect"
};

using clap_process_status = std::int32_t;
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool(TOLVANE_CLAP_CALL* init)(const clap_plugin_t* plugin);
    void(TOLVANE_CLAP_CALL* destroy)(const clap_plugin_t* plugin);
    bool(TOLVANE_CLAP_CALL* activate)(const clap_plugin_t* plugin, double sample_rate,
                                      std::uint32_t min_frames, std::uint32_t max_frames);
    void(TOLVANE_CLAP_CALL* deactivate)(const clap_plugin_t* plugin);
    bool(TOLVANE_CLAP_CALL* start_processing)(const clap_plugin_t* plugin);
    void(TOLVANE_CLAP_CALL* stop_processing)(const clap_plugin_t* plugin);
    void(TOLVANE_CLAP_CALL* reset)(const clap_plugin_t* plugin);
    clap_process_status(TOLVANE_CLAP_CALL* process)(const clap_plugin_t* plugin,
                                                    const clap_process_t* process);
    const void*(TOLVANE_CLAP_CALL* get_extension)(const clap_plugin_t* plugin, const char* id);
    void(TOLVANE_CLAP_CALL* on_main_thread)(const clap_plugin_t* plugin);
};

struct clap_host_t {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(TOLVANE_CLAP_CALL* get_extension)(const clap_host_t* host, const char* extension_id);
    void(TOLVANE_CLAP_CALL* request_restart)(const clap_host_t* host);
    void(TOLVANE_CLAP_CALL* request_process)(const clap_host_t* host);
    void(TOLVANE_CLAP_CALL* request_callback)(const clap_host_t* host); // on_main_thread soon
};

constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct clap_plugin_factory_t {
    std::uint32_t(TOLVANE_CLAP_CALL* get_plugin_count)(const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t*(TOLVANE_CLAP_CALL* get_plugin_descriptor)(
        const clap_plugin_factory_t* factory, std::uint32_t index);
    const clap_plugin_t*(TOLVANE_CLAP_CALL* create_plugin)(const clap_plugin_factory_t* factory,
                                                           const clap_host_t* host, const char* plugin_id);
};

// The module exports one record of this type under the symbol name "clap_entry".
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    bool(TOLVANE_CLAP_CALL* init)(const char* plugin_path);
    void(TOLVANE_CLAP_CALL* deinit)();
    const void*(TOLVANE_CLAP_CALL* get_factory)(const char* factory_id);
};

#define TOLVANE_CLAP_OFFSET(type, field, off32, off64)                                                       \
    static_assert(offsetof(type, field) == (sizeof(void*) == 8 ? (off64) : (off32)), #type "::" #field)

static_assert(sizeof(bool) == 1, "CLAP's bool is one byte");
static_assert(sizeof(clap_version_t) == 12, "clap_version_t size");

TOLVANE_CLAP_OFFSET(clap_plugin_descriptor_t, id, 12, 16);
TOLVANE_CLAP_OFFSET(clap_plugin_descriptor_t, name, 16, 24);
TOLVANE_CLAP_OFFSET(clap_plugin_descriptor_t, version, 36, 64);
TOLVANE_CLAP_OFFSET(clap_plugin_descriptor_t, features, 44, 80);
static_assert(sizeof(clap_plugin_descriptor_t) == (sizeof(void*) == 8 ? 88 : 48),
              "clap_plugin_descriptor_t size");

TOLVANE_CLAP_OFFSET(clap_plugin_t, plugin_data, 4, 8);
TOLVANE_CLAP_OFFSET(clap_plugin_t, init, 8, 16);
TOLVANE_CLAP_OFFSET(clap_plugin_t, activate, 16, 32);
TOLVANE_CLAP_OFFSET(clap_plugin_t, process, 36, 72);
TOLVANE_CLAP_OFFSET(clap_plugin_t, get_extension, 40, 80);
TOLVANE_CLAP_OFFSET(clap_plugin_t, on_main_thread, 44, 88);
static_assert(sizeof(clap_plugin_t) == (sizeof(void*) == 8 ? 96 : 48), "clap_plugin_t size");

TOLVANE_CLAP_OFFSET(clap_host_t, host_data, 12, 16);
TOLVANE_CLAP_OFFSET(clap_host_t, name, 16, 24);
TOLVANE_CLAP_OFFSET(clap_host_t, get_extension, 32, 56);
TOLVANE_CLAP_OFFSET(clap_host_t, request_callback, 44, 80);
static_assert(sizeof(clap_host_t) == (sizeof(void*) == 8 ? 88 : 48), "clap_host_t size");

TOLVANE_CLAP_OFFSET(clap_plugin_factory_t, create_plugin, 8, 16);
TOLVANE_CLAP_OFFSET(clap_plugin_entry_t, init, 12, 16);
TOLVANE_CLAP_OFFSET(clap_plugin_entry_t, get_factory, 20, 32);
static_assert(sizeof(clap_plugin_entry_t) == (sizeof(void*) == 8 ? 40 : 24), "clap_plugin_entry_t size");

} // namespace tolvane::clap
