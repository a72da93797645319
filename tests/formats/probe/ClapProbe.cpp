// A tiny CLAP plug-in of our own, the CLAP twin of the VST3 probe: stereo through a gain ("Gain", plain
// 0..2) set by parameter events at their sample times, a MIDI-dialect note port on which a note-on mutes
// the output from its time and a note-off unmutes it, a state of a magic word and the gain, latency 0.
#include "ClapExtensions.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define TOLVANE_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the library is built with hidden symbols,
// and extern "C" keeps its name unmangled, since a host looks it up by its exact name.
#define TOLVANE_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolvane::clap {
namespace {

constexpr clap_id kGainId = 0;
constexpr char kStateMagic[4] = {'T', 'P', 'R', 'B'};
// create() raises this and the destroy callback lowers it, so it reads 0 once each created plug-in
// has been destroyed.
std::atomic<int> liveObjects{0};

// The null entry ends the list; the array carries no count, so a new feature has to go before it.
const char* const kFeatures[] = {"audio-effect", "stereo", nullptr};
const clap_plugin_descriptor_t kDescriptor{
    kClapVersion, "org.tolvane.tests.probe", "TolvaneProbe", "Tolvane tests", "", "", "",
    "1.0.0",      "A test plug-in",          kFeatures};

// One instance. The host only gets the address of the embedded plugin struct, so the Probe has to
// stay at one address until destroy. The saved state covers gain but not muted.
struct Probe {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    double gain = 1.0;
    bool muted = false;
};

// Works only on a struct filled in by create(), which points plugin_data back at the owning Probe.
Probe& probeOf(const clap_plugin_t* p) {
    return *static_cast<Probe*>(p->plugin_data);
}

// Shared by process() and the params flush, so a change acts the same by either route. Null events
// and events outside the core space are skipped, because type numbers have their CLAP meaning only
// within that space.
void applyEvent(Probe& probe, const clap_event_header_t* e) {
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) {
        return;
    }
    // The size is checked before the cast, so a truncated event is never read past its end.
    if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        // Out-of-range values are dropped, not clamped: 2.5 leaves the old gain in place. NaN
        // fails both comparisons and is dropped too.
        if (v->param_id == kGainId && v->value >= 0.0 && v->value <= 2.0) {
            probe.gain = v->value;
        }
    } else if ((e->type == CLAP_EVENT_NOTE_ON || e->type == CLAP_EVENT_NOTE_OFF) &&
               e->size >= sizeof(clap_event_note_t)) {
        // Key and channel are not looked at: one note-off unmutes even if other notes are still
        // held.
        probe.muted = e->type == CLAP_EVENT_NOTE_ON;
    } else if (e->type == CLAP_EVENT_MIDI && e->size >= sizeof(clap_event_midi_t)) {
        const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
        // Masks off the channel in the low four bits: 0x93, a note-on on the fourth channel,
        // becomes 0x90.
        const int kind = m->data[0] & 0xF0;
        // A note-on with velocity 0 counts as a note-off by MIDI convention, so it falls through
        // to the branch that unmutes.
        if (kind == 0x90 && m->data[2] > 0) {
            probe.muted = true;
        } else if (kind == 0x80 || kind == 0x90) {
            probe.muted = false;
        }
    }
}

clap_process_status TOLVANE_CLAP_CALL process(const clap_plugin_t* p, const clap_process_t* pr) {
    Probe& probe = probeOf(p);
    const std::uint32_t events = pr->in_events != nullptr ? pr->in_events->size(pr->in_events) : 0;
    std::uint32_t next = 0;
    const bool audio = pr->audio_inputs_count > 0 && pr->audio_outputs_count > 0 &&
                       pr->audio_inputs[0].channel_count >= 2 && pr->audio_outputs[0].channel_count >= 2;
    for (std::uint32_t s = 0; s < pr->frames_count; ++s) {
        // Applies what is due at or before sample s, relying on the host's list being sorted by
        // time. With events at 10, 10 and 50, both early ones are taken at s = 10 and the scan
        // then stops until s = 50. A null entry is stepped over, as applyEvent ignores it.
        while (next < events) {
            const clap_event_header_t* e = pr->in_events->get(pr->in_events, next);
            if (e != nullptr && e->time > s) {
                break;
            }
            applyEvent(probe, e);
            ++next;
        }
        if (audio) {
            // Muting leaves gain alone, so a note-off brings back the earlier level: 1.5, then 0,
            // then 1.5 again.
            const float g = probe.muted ? 0.0f : static_cast<float>(probe.gain);
            for (int c = 0; c < 2; ++c) {
                // Each input sample is read before the same position is written, so input and
                // output may share one buffer.
                pr->audio_outputs[0].data32[c][s] = g * pr->audio_inputs[0].data32[c][s];
            }
        }
    }
    return CLAP_PROCESS_CONTINUE;
}

// The callbacks are matched by position, here count and then get; reordering them would break the
// table.
const clap_plugin_audio_ports_t kAudioPorts{
    [](const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        if (index != 0 || info == nullptr) {
            return false;
        }
        std::memset(info, 0, sizeof *info);
        info->id = isInput ? 0 : 1;
        std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // Each port names the other's id: the input (id 0) gives 1 and the output (id 1) gives 0.
        // This tells the host that it may process in place.
        info->in_place_pair = isInput ? 1 : 0;
        return true;
    },
};

const clap_plugin_note_ports_t kNotePorts{
    [](const clap_plugin_t*, bool isInput) -> std::uint32_t { return isInput ? 1 : 0; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_note_port_info_t* info) {
        if (index != 0 || !isInput || info == nullptr) {
            return false;
        }
        std::memset(info, 0, sizeof *info);
        info->id = 0;
        // Both dialects are offered because applyEvent understands CLAP notes as well as raw MIDI.
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        std::snprintf(info->name, sizeof info->name, "MIDI In");
        return true;
    },
};

// By position: count, get_info, get_value, value_to_text, text_to_value, flush.
const clap_plugin_params_t kParams{
    [](const clap_plugin_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
        if (index != 0 || info == nullptr) {
            return false;
        }
        std::memset(info, 0, sizeof *info);
        info->id = kGainId;
        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
        std::snprintf(info->name, sizeof info->name, "Gain");
        info->min_value = 0.0;
        info->max_value = 2.0;
        info->default_value = 1.0;
        return true;
    },
    [](const clap_plugin_t* p, clap_id id, double* value) {
        if (id != kGainId || value == nullptr) {
            return false;
        }
        *value = probeOf(p).gain;
        return true;
    },
    [](const clap_plugin_t*, clap_id id, double value, char* out, std::uint32_t capacity) {
        if (id != kGainId || out == nullptr || capacity == 0) {
            return false;
        }
        std::snprintf(out, capacity, "%.2f", value);
        return true;
    },
    [](const clap_plugin_t*, clap_id id, const char* text, double* value) {
        if (id != kGainId || text == nullptr || value == nullptr) {
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        // end == text means no number was found. The negated range test also refuses NaN, which a
        // plain "v < 0 || v > 2" would let through.
        if (end == text || !(v >= 0.0 && v <= 2.0)) {
            return false;
        }
        *value = v;
        return true;
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
        // Without a block there are no sample times to wait for, so the whole list is applied at
        // once, in order.
        for (std::uint32_t i = 0; in != nullptr && i < in->size(in); ++i) {
            applyEvent(probeOf(p), in->get(in, i));
        }
    },
};

const clap_plugin_state_t kState{
    [](const clap_plugin_t* p, const clap_ostream_t* stream) {
        // Layout: 4 magic bytes, then the 8 bytes of the double as they lie in memory, 12 in all.
        // The load callback below has to change along with it.
        unsigned char bytes[12];
        std::memcpy(bytes, kStateMagic, 4);
        std::memcpy(bytes + 4, &probeOf(p).gain, 8);
        std::size_t done = 0;
        // A stream may take fewer bytes than offered, so the rest is offered again; 0 or a
        // negative result fails the save.
        while (done < sizeof bytes) {
            const std::int64_t n = stream->write(stream, bytes + done, sizeof bytes - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    },
    [](const clap_plugin_t* p, const clap_istream_t* stream) {
        // One byte more than a valid state, so that overlong data shows: 12 bytes followed by end
        // of stream gives got = 12, while longer data fills the buffer to 13 and is refused.
        unsigned char bytes[13];
        std::size_t got = 0;
        for (;;) {
            const std::int64_t n = stream->read(stream, bytes + got, sizeof bytes - got);
            if (n < 0) {
                return false;
            }
            if (n == 0 || (got += static_cast<std::size_t>(n)) == sizeof bytes) {
                break;
            }
        }
        double gain = 0;
        std::memcpy(&gain, bytes + 4, 8);
        if (got != 12 || std::memcmp(bytes, kStateMagic, 4) != 0 || !(gain >= 0.0 && gain <= 2.0)) {
            return false;
        }
        // Reached only after length, magic and range have passed, so a refused state leaves the
        // current gain as it was.
        probeOf(p).gain = gain;
        return true;
    },
};

const clap_plugin_latency_t kLatency{[](const clap_plugin_t*) -> std::uint32_t { return 0; }};

const void* TOLVANE_CLAP_CALL extension(const clap_plugin_t*, const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    return nullptr;
}

const clap_plugin_t* TOLVANE_CLAP_CALL create(const clap_plugin_factory_t*, const clap_host_t* host,
                                              const char* id) {
    if (host == nullptr || id == nullptr || std::strcmp(id, kDescriptor.id) != 0 ||
        !clapVersionIsCompatible(host->clap_version)) {
        return nullptr;
    }
    Probe* probe = new Probe;
    ++liveObjects;
    probe->host = host;
    clap_plugin_t& p = probe->plugin;
    p.desc = &kDescriptor;
    // The way back from the C struct to the Probe; probeOf depends on it in the callbacks.
    p.plugin_data = probe;
    p.init = [](const clap_plugin_t*) { return true; };
    p.destroy = [](const clap_plugin_t* self) {
        // Frees the struct that self points to as well, since it is a member of the Probe; the
        // host must not use the pointer afterwards.
        delete &probeOf(self);
        --liveObjects;
    };
    p.activate = [](const clap_plugin_t*, double, std::uint32_t, std::uint32_t) { return true; };
    p.deactivate = [](const clap_plugin_t*) {};
    p.start_processing = [](const clap_plugin_t*) { return true; };
    p.stop_processing = [](const clap_plugin_t*) {};
    // Clears the note state only; the gain is a parameter value and survives a reset.
    p.reset = [](const clap_plugin_t* self) { probeOf(self).muted = false; };
    p.process = process;
    p.get_extension = extension;
    p.on_main_thread = [](const clap_plugin_t*) {};
    return &p;
}

const clap_plugin_factory_t kFactory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &kDescriptor : nullptr; },
    create,
};

} // namespace
} // namespace tolvane::clap

// The symbol a CLAP host looks up after loading the library. By position: version, init, deinit,
// get_factory.
TOLVANE_PROBE_EXPORT const tolvane::clap::clap_plugin_entry_t clap_entry{
    tolvane::clap::kClapVersion,
    [](const char*) { return true; },
    []() {},
    [](const char* id) -> const void* {
        return id != nullptr && std::strcmp(id, tolvane::clap::CLAP_PLUGIN_FACTORY_ID) == 0
                   ? &tolvane::clap::kFactory
                   : nullptr;
    },
};
TOLVANE_PROBE_EXPORT int tolvaneProbeLiveObjects() {
    return tolvane::clap::liveObjects.load();
}
