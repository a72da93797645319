/*
 * Puts a ShellCore behind the C function tables of the CLAP plug-in interface. Each table entry
 * finds its ClapHarmonizer through plugin_data and forwards to it. In process, host events cut the
 * block: the core runs up to each parameter change, takes the notes, and the MIDI it produces is
 * gathered slice by slice and sent after the block. Edits travel the other way through toHost_,
 * which sendEdits empties from either process or flush. The host must call init before its
 * extensions are used and activate before audio is processed. The editor lives between guiCreate
 * and guiDestroy, driven by a timer.
 */
#include "ClapHarmonizer.h"

#include "NoteFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(_WIN32)
// This one name serves the support check, the preferred api and the parent window check, so the
// three agree on each platform.
#define TOLVANE_WINDOW_API CLAP_WINDOW_API_WIN32
#else
#define TOLVANE_WINDOW_API CLAP_WINDOW_API_X11
#endif

namespace tolvane::clap {
namespace {

// Room reserved at construction for the MIDI events of one block. sliceDone stops at the vector's
// capacity, so the audio thread does not allocate for it.
constexpr std::size_t kMaxMidi = 512;
// Room reserved at construction for the edits the core lists during one block. clear keeps a
// vector's capacity, so the room is there again for the next block.
constexpr std::size_t kMaxBlockEdits = 64;
// What one call walks of a host's event list, whatever size it claims: far more than any session sends
// in a block, and a host that claims 2^32 costs well under a millisecond instead of seconds.
constexpr std::uint32_t kMaxEventsWalked = 1u << 16;

// The closing null ends the list, as the host is given no count.
const char* const kFeatures[] = {"audio-effect", "pitch-shifter", "stereo", nullptr};

bool isPreset(clap_id id) {
    // Ids are row numbers, so the preset row is known by its index alone.
    return id == static_cast<clap_id>(ShellCore::kPresetParam);
}

// Copies text into a fixed field of the host's, cut to fit and terminated: "Input" in a capacity
// of 4 becomes "Inp". The "%s" keeps a percent sign in a preset name from being read as a format.
void copyName(char* out, std::size_t capacity, const std::string& text) {
    if (capacity > 0) {
        std::snprintf(out, capacity, "%s", text.c_str());
    }
}

// Plug-in record functions: each finds the harmonizer and forwards.
bool TOLVANE_CLAP_CALL pluginInit(const clap_plugin_t* p) {
    return ClapHarmonizer::of(p).init();
}
void TOLVANE_CLAP_CALL pluginDestroy(const clap_plugin_t* p) {
    // The record p points to is a member of the object deleted here, so neither p nor the
    // harmonizer may be used after this call.
    delete &ClapHarmonizer::of(p);
}
bool TOLVANE_CLAP_CALL pluginActivate(const clap_plugin_t* p, double rate, std::uint32_t,
                                      std::uint32_t maxFrames) {
    return ClapHarmonizer::of(p).activate(rate, maxFrames);
}
void TOLVANE_CLAP_CALL pluginDeactivate(const clap_plugin_t* p) {
    ClapHarmonizer::of(p).deactivate();
}
bool TOLVANE_CLAP_CALL pluginStart(const clap_plugin_t*) {
    // Nothing to prepare here: the core was already resumed by activate, and suspending is left to
    // deactivate.
    return true;
}
void TOLVANE_CLAP_CALL pluginStop(const clap_plugin_t*) {}
void TOLVANE_CLAP_CALL pluginReset(const clap_plugin_t* p) {
    ClapHarmonizer::of(p).reset();
}
clap_process_status TOLVANE_CLAP_CALL pluginProcess(const clap_plugin_t* p, const clap_process_t* process) {
    return ClapHarmonizer::of(p).process(process);
}
const void* TOLVANE_CLAP_CALL pluginExtension(const clap_plugin_t* p, const char* id) {
    return ClapHarmonizer::of(p).extension(id);
}
void TOLVANE_CLAP_CALL pluginOnMainThread(const clap_plugin_t* p) {
    ClapHarmonizer::of(p).onMainThread();
}

// One stereo port in each direction. Any index but 0 is refused, and process reads and writes only
// the first port of each side.
const clap_plugin_audio_ports_t kAudioPorts{
    [](const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        if (index != 0 || info == nullptr) {
            return false;
        }
        // Clears the whole record first, so that fields not set below reach the host as zero and
        // not as whatever its memory held.
        std::memset(info, 0, sizeof *info);
        info->id = isInput ? 0 : 1;
        copyName(info->name, sizeof info->name, isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // Names the id of the opposite port, input 0 with output 1 and the reverse, which lets the
        // host pass one buffer for both. The core must therefore cope with input and output being
        // the same memory.
        info->in_place_pair = isInput ? 1 : 0;
        return true;
    },
};

const clap_plugin_note_ports_t kNotePorts{
    [](const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_note_port_info_t* info) {
        if (index != 0 || info == nullptr) {
            return false;
        }
        std::memset(info, 0, sizeof *info);
        if (isInput) {
            info->id = 0;
            // Both dialects are read by process: raw MIDI messages and CLAP note on and off
            // events. The output offers MIDI alone, as sliceDone builds only that kind.
            info->supported_dialects = CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP;
            copyName(info->name, sizeof info->name, "MIDI In");
        } else {
            // The lead and the harmony voices as notes ("midi out"); silent while it is off.
            info->id = 1;
            info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
            copyName(info->name, sizeof info->name, "MIDI Out");
        }
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        return true;
    },
};

const clap_plugin_params_t kParams{
    [](const clap_plugin_t* p) -> std::uint32_t {
        return static_cast<std::uint32_t>(ClapHarmonizer::of(p).paramCount());
    },
    [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) {
        return ClapHarmonizer::of(p).paramInfo(index, info);
    },
    [](const clap_plugin_t* p, clap_id id, double* value) {
        return ClapHarmonizer::of(p).paramValue(id, value);
    },
    [](const clap_plugin_t* p, clap_id id, double value, char* out, std::uint32_t capacity) {
        return ClapHarmonizer::of(p).valueToText(id, value, out, capacity);
    },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        return ClapHarmonizer::of(p).textToValue(id, text, value);
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        ClapHarmonizer::of(p).flush(in, out);
    },
};

const clap_plugin_state_t kState{
    [](const clap_plugin_t* p, const clap_ostream_t* s) { return ClapHarmonizer::of(p).saveState(s); },
    [](const clap_plugin_t* p, const clap_istream_t* s) { return ClapHarmonizer::of(p).loadState(s); },
};

// Reports no delay, so the host shifts no other track to line up with this one.
const clap_plugin_latency_t kLatency{[](const clap_plugin_t*) -> std::uint32_t { return 0; }};

const clap_plugin_gui_t kGui{
    [](const clap_plugin_t* p, const char* api, bool floating) {
        return ClapHarmonizer::of(p).guiSupported(api, floating);
    },
    [](const clap_plugin_t*, const char** api, bool* floating) {
        if (api == nullptr || floating == nullptr) {
            return false;
        }
        *api = TOLVANE_WINDOW_API;
        *floating = false;
        // The answers stand for an embedded window of the platform's own kind, the only
        // combination guiSupported accepts.
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating) {
        return ClapHarmonizer::of(p).guiCreate(api, floating);
    },
    [](const clap_plugin_t* p) { ClapHarmonizer::of(p).guiDestroy(); },
    // 100, 150 or 200 %: the nearest to the host's factor (its windows count physical pixels).
    [](const clap_plugin_t* p, double scale) { return ClapHarmonizer::of(p).guiSetScale(scale); },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) {
        return ClapHarmonizer::of(p).guiSize(w, h);
    },
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) {
        // Whatever size the host proposes is overwritten with the editor's own, since the window
        // cannot be resized freely.
        return ClapHarmonizer::of(p).guiSize(w, h);
    },
    [](const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) {
        std::uint32_t fw = 0, fh = 0;
        // Accepts only the size the editor has already. A new size comes about through a change of
        // scale, not through this call.
        return ClapHarmonizer::of(p).guiSize(&fw, &fh) && w == fw && h == fh;
    },
    [](const clap_plugin_t* p, const clap_window_t* window) {
        return ClapHarmonizer::of(p).guiSetParent(window);
    },
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t*) { return true; },
    [](const clap_plugin_t*) { return true; },
};

const clap_plugin_timer_support_t kTimer{
    [](const clap_plugin_t* p, clap_id timer) { ClapHarmonizer::of(p).onTimer(timer); },
};

} // namespace

// The factory compares the requested id with the one in this record before it makes a plug-in, and
// each plug-in's desc points here. Hosts find the plug-in of a saved session by that id, so
// changing it cuts the session off.
const clap_plugin_descriptor_t kHarmonizerDescriptor{
    kClapVersion,
    "com.orlenk.tolvane",
    "Tolvane",
    "Orlenk",
    "",
    "",
    "",
    "1.0.0",
    "Tolvane Multivoice Vocal Transposer",
    kFeatures,
};

ClapHarmonizer::ClapHarmonizer(const clap_host_t* host) : host_(host), core_(this) {
    // The editor is made here, ahead of any extension query, because extension offers the gui and
    // the timer only when the core has one.
    core_.makeEditor();
    plugin_.desc = &kHarmonizerDescriptor;
    // The way back from the C record to this object, which of relies on. It ties the record to
    // this address, so the object must not be copied or moved.
    plugin_.plugin_data = this;
    plugin_.init = pluginInit;
    plugin_.destroy = pluginDestroy;
    plugin_.activate = pluginActivate;
    plugin_.deactivate = pluginDeactivate;
    plugin_.start_processing = pluginStart;
    plugin_.stop_processing = pluginStop;
    plugin_.reset = pluginReset;
    plugin_.process = pluginProcess;
    plugin_.get_extension = pluginExtension;
    plugin_.on_main_thread = pluginOnMainThread;
    midiOut_.reserve(kMaxMidi);
    blockEdits_.reserve(kMaxBlockEdits);
}

ClapHarmonizer::~ClapHarmonizer() {
    // The editor and its timer go first, while the core they call into still exists. When no gui
    // was created this does nothing.
    guiDestroy();
    if (active_) {
        core_.suspend();
    }
}

ClapHarmonizer& ClapHarmonizer::of(const clap_plugin_t* plugin) {
    return *static_cast<ClapHarmonizer*>(plugin->plugin_data);
}

bool ClapHarmonizer::init() {
    // Host extensions may only be asked for from init on.
    hostParams_ = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
    // A host without an extension answers null, and init still succeeds. The pointers are
    // therefore tested at each use, and the feature behind a missing one is skipped.
    hostState_ = static_cast<const clap_host_state_t*>(host_->get_extension(host_, CLAP_EXT_STATE));
    hostTimers_ =
        static_cast<const clap_host_timer_support_t*>(host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
    hostGui_ = static_cast<const clap_host_gui_t*>(host_->get_extension(host_, CLAP_EXT_GUI));
    return true;
}

bool ClapHarmonizer::activate(double rate, std::uint32_t maxFrames) {
    // Written as a negated comparison so that a rate of NaN is refused along with zero and
    // negative ones. The limit of 1 << 24, or 16777216 frames, keeps the cast to int below in
    // range.
    if (!(rate > 0.0) || maxFrames == 0 || maxFrames > (1u << 24)) {
        return false;
    }
    // The core learns rate and block size before it resumes. maxFrames_ then becomes the limit
    // that process holds each block to.
    core_.configure(rate, static_cast<int>(maxFrames));
    core_.resume();
    maxFrames_ = maxFrames;
    active_ = true;
    return true;
}

void ClapHarmonizer::deactivate() {
    // The flag pairs every suspend with one resume: a second deactivate does nothing, and the
    // destructor suspends only if the host never deactivated.
    if (active_) {
        core_.suspend();
        active_ = false;
    }
}

void ClapHarmonizer::reset() {
    if (active_) {
        // Suspending and resuming restarts the core with the configuration from activate. While
        // inactive there is nothing running to restart.
        core_.suspend();
        core_.resume();
    }
}

const void* ClapHarmonizer::extension(const char* id) const {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    // Without an editor the host is told of neither gui nor timer, so it does not try to open a
    // window that cannot be made.
    if (core_.hasEditor() && std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (core_.hasEditor() && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
    return nullptr;
}

// --- params

double ClapHarmonizer::plainOf(int index, double normalized) const {
    // For the preset row the normalized argument is ignored and the preset in force is reported. A
    // caller wanting the plain value of some other preset must not come through here, which is why
    // textToValue deals with presets first.
    return isPreset(static_cast<clap_id>(index)) ? core_.currentPreset() : core_.hostStep(index, normalized);
}

// Turns a host's plain value into the core's normalized one; an unknown id or a value that is not
// finite gives NaN. applyParam tests for that, while process hands the result to blockPoint as it
// is.
double ClapHarmonizer::normalizedOf(clap_id id, double plain, bool nearestStep) const {
    if (id >= static_cast<clap_id>(core_.paramCount()) || !std::isfinite(plain)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const int index = static_cast<int>(id);
    const int steps = core_.hostSteps(index);
    if (steps > 0) {
        // Stepped rows run from 0 to steps. With 4 steps and rounding on, 2.6 becomes floor(3.1) =
        // 3, and 9 is held to 4. Without rounding 2.6 stays 2.6 and only the range is enforced.
        plain = std::clamp(nearestStep ? std::floor(plain + 0.5) : plain, 0.0, static_cast<double>(steps));
    }
    return core_.hostNormalized(index, plain);
}

// Describes a row in the plain units that plainOf and normalizedOf convert: whole steps from 0 for
// a stepped row, 0 to 1 for a continuous one. The three must change together, or the host's values
// no longer match the core's.
bool ClapHarmonizer::paramInfo(std::uint32_t index, clap_param_info_t* info) const {
    if (index >= static_cast<std::uint32_t>(core_.paramCount()) || info == nullptr) {
        return false;
    }
    const ParamInfo& row = core_.param(static_cast<int>(index));
    // The zeros also serve as values: min_value is 0 for each row, and the preset row's default
    // stays 0, the first preset.
    std::memset(info, 0, sizeof *info);
    // The id is the index itself, which is why the other parameter calls check an id against
    // paramCount and cast it to int.
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    copyName(info->name, sizeof info->name, row.name != nullptr ? row.name : "");
    const int steps = core_.hostSteps(static_cast<int>(index));
    if (isPreset(index)) {
        info->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        info->max_value = steps;
    } else if (steps > 0) {
        info->flags |= CLAP_PARAM_IS_STEPPED | (row.kind == ParamKind::list ? CLAP_PARAM_IS_ENUM : 0u);
        info->max_value = steps;
        info->default_value = core_.hostStep(static_cast<int>(index), row.defaultValue());
    } else {
        info->max_value = 1.0;
        info->default_value = row.defaultValue();
    }
    return true;
}

bool ClapHarmonizer::paramValue(clap_id id, double* value) const {
    if (id >= static_cast<clap_id>(core_.paramCount()) || value == nullptr) {
        return false;
    }
    *value = plainOf(static_cast<int>(id), core_.hostValue(static_cast<int>(id)));
    return true;
}

bool ClapHarmonizer::valueToText(clap_id id, double value, char* out, std::uint32_t capacity) const {
    if (id >= static_cast<clap_id>(core_.paramCount()) || out == nullptr || capacity == 0 ||
        !std::isfinite(value)) {
        return false;
    }
    // Only a preset is rounded to the nearest, as it needs a whole number to have a name. Other
    // rows keep the fraction, so the text is that of the exact value asked about.
    const double n = normalizedOf(id, value, isPreset(id));
    copyName(out, capacity,
             isPreset(id) ? core_.presetName(core_.presetOf(n))
                          : core_.valueText(static_cast<int>(id), static_cast<float>(n)));
    return true;
}

bool ClapHarmonizer::textToValue(clap_id id, const char* text, double* value) const {
    if (id >= static_cast<clap_id>(core_.paramCount()) || text == nullptr || value == nullptr) {
        return false;
    }
    if (isPreset(id)) {
        const int preset = core_.presetNamed(text);
        *value = preset >= 0 ? preset : *value;
        return preset >= 0;
    }
    float n = 0;
    if (!core_.parseValue(static_cast<int>(id), text, n)) {
        return false;
    }
    *value = plainOf(static_cast<int>(id), n);
    return true;
}

bool ClapHarmonizer::applyParam(clap_id id, double plain) {
    // Values of stepped rows (the presets of the preset row) land on the nearest step.
    const double n = normalizedOf(id, plain, true);
    // NaN marks an unknown id or a value that is not finite. It stops here, before it can reach
    // the core's stored values.
    if (std::isnan(n)) {
        return false;
    }
    core_.setHostValue(static_cast<int>(id), n);
    return true;
}

// Sends the block's own edits first, then whatever waits in toHost_. All carry time 0, so process
// must call this before it sends MIDI events with later times. Edits are taken out even when out
// is null or the host refuses them, so none are left over to arrive later.
void ClapHarmonizer::sendEdits(const clap_output_events_t* out) {
    auto push = [&](const clap_event_header_t& h) { return out != nullptr && out->try_push(out, &h); };
    // A value of the parameter as a whole (no note, port, channel or key), at the start of the block.
    auto pushValue = [&](const ShellEdit& e, std::uint32_t flags) {
        const clap_event_param_value_t v{
            {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, flags},
            static_cast<clap_id>(e.index),
            nullptr,
            -1,
            -1,
            -1,
            -1,
            plainOf(e.index, e.value)};
        push(v.header);
    };
    for (const ShellEdit& e : blockEdits_) {
        // No live flag on these: they come from the block's processing, while those popped from
        // toHost_ below are sent as live input.
        pushValue(e, 0);
    }
    blockEdits_.clear();
    ShellEdit e{};
    while (toHost_.pop(e)) {
        // A perform carries a value; the other kinds mark where a gesture begins and ends. They
        // leave in the order they were queued, so a drag reaches the host as begin, values, end.
        if (e.kind == ShellEdit::perform) {
            pushValue(e, CLAP_EVENT_IS_LIVE);
        } else {
            const clap_event_param_gesture_t g{
                {sizeof(clap_event_param_gesture_t), 0, CLAP_CORE_EVENT_SPACE_ID,
                 static_cast<std::uint16_t>(e.kind == ShellEdit::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                       : CLAP_EVENT_PARAM_GESTURE_END),
                 CLAP_EVENT_IS_LIVE},
                static_cast<clap_id>(e.index)};
            push(g.header);
        }
    }
}

// Exchanges parameters without running audio. Values take effect at once in list order, event
// times are ignored, and notes are skipped.
void ClapHarmonizer::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    const std::uint32_t count = in != nullptr ? std::min(in->size(in), kMaxEventsWalked) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* e = in->get(in, i);
        // Type numbers have meaning only within their event space, so the space is checked first.
        // The size is checked before the cast, since a shorter event would be read past its end.
        if (e != nullptr && e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE &&
            e->size >= sizeof(clap_event_param_value_t)) {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            applyParam(v->param_id, v->value);
        }
    }
    sendEdits(out);
}

// --- process

void ClapHarmonizer::sliceDone(int start) {
    // Within the room made at construction; a block cut into many slices keeps the first events.
    const MidiOutBuffer& sent = core_.midiOutEvents();
    for (int i = 0; i < sent.count() && midiOut_.size() < midiOut_.capacity(); ++i) {
        clap_event_midi_t m{};
        // An offset counts from its slice, while the host wants it from the block: offset 5 in a
        // slice starting at 128 gives time 133.
        m.header = {sizeof(clap_event_midi_t), static_cast<std::uint32_t>(start + sent[i].offset),
                    CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        m.port_index = 0;
        for (int b = 0; b < 3; ++b) {
            m.data[b] = sent[i].bytes[b];
        }
        midiOut_.push_back(m);
    }
}

clap_process_status ClapHarmonizer::process(const clap_process_t* process) {
    if (process == nullptr) {
        return CLAP_PROCESS_ERROR;
    }
    const std::uint32_t frames = process->frames_count;
    // True only if the core is active, the block fits the activated size and both stereo buffers
    // are really there. Otherwise the events are still handed to the core, but with null buffers,
    // and the output is silenced below.
    const bool audio =
        active_ && frames > 0 && frames <= maxFrames_ && process->audio_inputs_count > 0 &&
        process->audio_outputs_count > 0 && process->audio_inputs != nullptr &&
        process->audio_outputs != nullptr && process->audio_inputs[0].channel_count >= 2 &&
        process->audio_outputs[0].channel_count >= 2 && process->audio_inputs[0].data32 != nullptr &&
        process->audio_outputs[0].data32 != nullptr && process->audio_inputs[0].data32[0] != nullptr &&
        process->audio_inputs[0].data32[1] != nullptr && process->audio_outputs[0].data32[0] != nullptr &&
        process->audio_outputs[0].data32[1] != nullptr;
    // Both lists are filled anew while the core runs, so they are emptied before beginBlock.
    blockEdits_.clear();
    midiOut_.clear();
    core_.beginBlock(audio ? process->audio_inputs[0].data32 : nullptr,
                     audio ? process->audio_outputs[0].data32 : nullptr, static_cast<int>(frames),
                     &blockEdits_);
    bool late = false;
    const clap_input_events_t* in = process->in_events;
    const std::uint32_t count = in != nullptr ? std::min(in->size(in), kMaxEventsWalked) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* e = in->get(in, i);
        if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) {
            continue;
        }
        // Held to the block's length, as a host may send a time beyond it: 600 in a block of 512
        // becomes 512.
        const std::uint32_t t = std::min(e->time, frames);
        if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
            // Past the block's end: after its audio, below, so that nothing listed later is lost.
            if (audio && e->time >= frames) {
                // In a block of 256 frames a change at time 255 still splits it, while one at 256
                // or 300 waits for the second walk. Without audio there is nothing to wait for, so
                // such a change goes straight to blockPoint.
                late = true;
                continue;
            }
            // The block runs up to the change, which then takes effect at its own sample.
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            core_.blockPoint(static_cast<int>(t), static_cast<int>(v->param_id),
                             normalizedOf(v->param_id, v->value, true));
            continue;
        }
        // Notes past the block's end count at its last sample. One a host sent out of order, before a
        // change already applied, counts where the block has got to: it costs only its own timing.
        const auto frame = static_cast<std::int32_t>(t);
        if ((e->type == CLAP_EVENT_NOTE_ON || e->type == CLAP_EVENT_NOTE_OFF) &&
            e->size >= sizeof(clap_event_note_t)) {
            const auto* n = reinterpret_cast<const clap_event_note_t*>(e);
            // CLAP uses -1 as a wildcard for port, channel and key. Such notes name no single MIDI
            // note and are passed over, as are those for other ports.
            if (n->port_index == 0 && n->channel >= 0 && n->channel < 16 && n->key >= 0 && n->key < 128) {
                core_.blockNote(
                    noteEvent(frame, n->channel, n->key, e->type == CLAP_EVENT_NOTE_ON, n->velocity));
            }
        } else if (e->type == CLAP_EVENT_MIDI && e->size >= sizeof(clap_event_midi_t)) {
            const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
            if (m->port_index == 0) {
                core_.blockNote({frame, {m->data[0], m->data[1], m->data[2]}});
            }
        }
    }
    // Finishes the stretch after the last change. Changes set aside as late must come after this,
    // or they would be heard in the tail of this block.
    core_.endBlock();
    if (audio) {
        // Walks the list again with the same count and the same tests, so it meets exactly the
        // events set aside. When none were, late ends the loop before its first step.
        for (std::uint32_t i = 0; late && i < count; ++i) {
            const clap_event_header_t* e = in->get(in, i);
            if (e != nullptr && e->space_id == CLAP_CORE_EVENT_SPACE_ID &&
                e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t) &&
                e->time >= frames) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
                applyParam(v->param_id, v->value);
            }
        }
    } else if (frames > 0 && process->audio_outputs_count > 0 && process->audio_outputs != nullptr &&
               process->audio_outputs[0].data32 != nullptr) {
        // The host plays whatever the output buffer holds, so each channel it gave is cleared, not
        // just the first two. Channels without a buffer are skipped.
        for (std::uint32_t c = 0; c < process->audio_outputs[0].channel_count; ++c) {
            if (float* o = process->audio_outputs[0].data32[c]) {
                std::fill(o, o + frames, 0.0f);
            }
        }
    }
    if (frames > 0 && process->audio_outputs_count > 0 && process->audio_outputs != nullptr) {
        // A set bit would tell the host that a channel holds one constant value throughout. No
        // such promise is made, even for silence, and a mask left from earlier use must not stand.
        process->audio_outputs[0].constant_mask = 0;
    }
    sendEdits(process->out_events);
    // After the values, which all stand at the block's start: the output stays in time order.
    const clap_output_events_t* outEvents = process->out_events;
    for (const clap_event_midi_t& m : midiOut_) {
        if (outEvents == nullptr || !outEvents->try_push(outEvents, &m.header)) {
            // Once the host refuses an event the rest of the block's MIDI is dropped. The list is
            // cleared at the next process, so nothing is sent late.
            break;
        }
    }
    // An engine switch taken here waits for the main thread, which the host lends once asked.
    if (core_.enginePreparationPending() && !callbackAsked_.exchange(true, std::memory_order_relaxed)) {
        // Reached once per request: exchange sets the flag and returns its old value, so later
        // blocks do not ask again until onMainThread has cleared it.
        host_->request_callback(host_);
    }
    // Asks to be called again whatever the block held, silent or without usable buffers, so the
    // host does not put the plug-in to sleep.
    return CLAP_PROCESS_CONTINUE;
}

void ClapHarmonizer::onMainThread() {
    // Cleared before the check, not after the work: a switch that process takes while
    // prepareEngine runs can then ask for another callback. Cleared last, that request could be
    // lost.
    callbackAsked_.store(false, std::memory_order_relaxed);
    if (core_.enginePreparationPending()) {
        core_.prepareEngine();
    }
}

// --- state

bool ClapHarmonizer::saveState(const clap_ostream_t* stream) {
    return stream != nullptr && core_.saveBankTo([stream](const std::uint8_t* bytes, std::size_t count) {
        // The stream's own answer is handed back unchanged. A CLAP stream may take fewer bytes
        // than offered or report an error, and only this result tells.
        return stream->write(stream, bytes, count);
    });
}

bool ClapHarmonizer::loadState(const clap_istream_t* stream) {
    // The whole stream is gathered here before the core sees any of it. If reading fails, loadBank
    // is not called and the present state stays.
    std::vector<std::uint8_t> bytes;
    // The host made the load and reads the values afterwards: no rescan, which hosts take as a change of
    // their session.
    return stream != nullptr &&
           ShellCore::readStream([stream](std::uint8_t* buffer,
                                          std::size_t room) { return stream->read(stream, buffer, room); },
                                 bytes) &&
           core_.loadBank(bytes.data(), bytes.size());
}

// --- gui

bool ClapHarmonizer::guiSupported(const char* api, bool floating) const {
    return api != nullptr && !floating && std::strcmp(api, TOLVANE_WINDOW_API) == 0 && core_.hasEditor();
}

bool ClapHarmonizer::guiCreate(const char* api, bool floating) {
    // Refuses a second gui while one exists, which would otherwise register another timer and lose
    // the id of the first.
    if (!guiSupported(api, floating) || guiCreated_) {
        return false;
    }
    // The editor's redraws and X events run from a host timer on the main thread. On Windows, where hosts
    // need not offer one, a thread timer of ours does, dispatched by the host's message loop.
    if (hostTimers_ == nullptr ||
        !hostTimers_->register_timer(host_, ShellCore::kEditorIdleMilliseconds, &timer_)) {
        // An invalid id records that the host runs no timer for us, so guiDestroy has nothing to
        // unregister and onTimer ignores every call.
        timer_ = CLAP_INVALID_ID;
#if defined(_WIN32)
        if (!threadTimer_.start(
                ShellCore::kEditorIdleMilliseconds,
                [](void* plugin) { static_cast<ClapHarmonizer*>(plugin)->idleGui(); }, this)) {
            return false;
        }
#else
        return false;
#endif
    }
    guiCreated_ = true;
    return true;
}

void ClapHarmonizer::guiDestroy() {
    if (!guiCreated_) {
        return;
    }
    // The editor closes before its timer goes, and editorOpen_ drops with it, so a tick that still
    // arrives finds nothing to do in idleGui.
    core_.closeEditor();
    editorOpen_ = false;
    if (timer_ != CLAP_INVALID_ID && hostTimers_ != nullptr) {
        hostTimers_->unregister_timer(host_, timer_);
    }
    timer_ = CLAP_INVALID_ID;
    // Called whichever timer was in use, as the host's may have been registered and this one never
    // started.
    threadTimer_.stop();
    guiCreated_ = false;
}

bool ClapHarmonizer::guiSetScale(double scale) {
    // NaN fails both comparisons and is refused with zero, negative and absurdly large factors.
    if (!guiCreated_ || !(scale > 0.0 && scale < 100.0)) {
        return false;
    }
    // The core takes whole percent: a factor of 1.5 becomes 150. Rounding matters, since a product
    // just under a whole number would otherwise lose one.
    core_.setEditorScale(static_cast<int>(std::lround(scale * 100.0)));
    return true;
}

bool ClapHarmonizer::guiSize(std::uint32_t* width, std::uint32_t* height) const {
    if (width == nullptr || height == nullptr) {
        return false;
    }
    // Starting from zero, a size the core does not fill in comes out as a failure and not as stray
    // numbers.
    int w = 0, h = 0;
    core_.editorSize(w, h);
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return w > 0 && h > 0;
}

bool ClapHarmonizer::guiSetParent(const clap_window_t* window) {
    if (!guiCreated_ || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, TOLVANE_WINDOW_API) != 0) {
        return false;
    }
#if defined(_WIN32)
    void* parent = window->win32;
#else
    // An X11 window is a number, not a pointer; it is widened to pointer size so that both
    // platforms hand openEditor the same type.
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->x11));
#endif
    // A null parent or a failed open leaves editorOpen_ false, and the timer then leaves the
    // editor alone.
    editorOpen_ = parent != nullptr && core_.openEditor(parent);
    return editorOpen_;
}

void ClapHarmonizer::onTimer(clap_id timer) {
    // Hosts may run several timers, so the id must match ours. The second test keeps an invalid id
    // from matching when the host gave us none.
    if (timer == timer_ && timer_ != CLAP_INVALID_ID) {
        idleGui();
    }
}

void ClapHarmonizer::idleGui() {
    if (editorOpen_ && core_.idleEditor()) {
        // The editor took another scale (its title's menu, a restored state): the host's window follows,
        // and the session holds something new to save.
        std::uint32_t width = 0, height = 0;
        if (hostGui_ != nullptr && hostGui_->request_resize != nullptr && guiSize(&width, &height)) {
            hostGui_->request_resize(host_, width, height);
        }
        if (hostState_ != nullptr) {
            hostState_->mark_dirty(host_);
        }
    }
}

// --- ShellListener

void ClapHarmonizer::edited(const ShellEdit& edit) {
    // The index later becomes a parameter id in sendEdits, so one outside the rows is dropped
    // before it is queued.
    if (edit.index < 0 || edit.index >= core_.paramCount()) {
        return;
    }
    // Queued before the flush is requested, so the host's answering flush or process finds the
    // edit there.
    toHost_.push(edit);
    if (hostParams_ != nullptr) {
        hostParams_->request_flush(host_);
    }
    // Only a perform changes a value and so gives the session something to save; the start and end
    // of a gesture do not.
    if (edit.kind == ShellEdit::perform && hostState_ != nullptr) {
        hostState_->mark_dirty(host_);
    }
}

void ClapHarmonizer::displayChanged() {
    if (hostParams_ != nullptr) {
        // Asks the host to read values and their texts again. Names and ranges are left out, as
        // paramInfo's answers are not what changed.
        hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    }
}

} // namespace tolvane::clap
