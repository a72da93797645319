// The LV2 plug-in's descriptor: lv2_descriptor is the module's only export (exports.map).
#include "Lv2Effect.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cstring>
#include <new>

namespace {

using tolvane::lv2::Lv2Effect;

// Block size for the buffers prepared ahead when the host does not say.
constexpr std::int32_t kDefaultMaxBlock = 4096;

// Finds the options feature in the null-terminated feature list, then walks its array up to the
// entry with key 0. An Int of 1024 under the maximum block length key gives 1024; a missing, zero,
// negative or differently typed value gives the default of 4096.
std::int32_t announcedMaxBlock(const LV2_Feature* const* features, LV2_URID_Map& map) {
    const LV2_Options_Option* options = nullptr;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0) {
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        }
    }
    const LV2_URID maxKey = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o != nullptr && o->key != 0; ++o) {
        // Type and size are both checked before the copy, so exactly four bytes are read from the
        // host's value.
        if (o->key == maxKey && o->type == intType && o->size == sizeof(std::int32_t) &&
            o->value != nullptr) {
            std::int32_t v;
            std::memcpy(&v, o->value, sizeof v);
            if (v > 0) {
                return v;
            }
        }
    }
    return kDefaultMaxBlock;
}

// Refuses with null when the host offers no URID map, which the constructor needs for every type
// it compares. The worker feature is optional and may stay null.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) {
            map = static_cast<LV2_URID_Map*>((*f)->data);
        }
    }
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (map == nullptr || !(rate > 0.0)) {
        return nullptr;
    }
    const LV2_Worker_Schedule* worker = nullptr;
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_WORKER__schedule) == 0) {
            worker = static_cast<const LV2_Worker_Schedule*>((*f)->data);
        }
    }
    // The host calls through a C interface, which no exception may cross; a failed construction
    // becomes a null handle.
    try {
        auto* effect = new Lv2Effect(rate, *map, announcedMaxBlock(features, *map));
        effect->setWorker(worker);
        return effect;
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    static_cast<Lv2Effect*>(instance)->connectPort(port, data);
}

void activate(LV2_Handle instance) {
    static_cast<Lv2Effect*>(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames) {
    static_cast<Lv2Effect*>(instance)->run(frames);
}

// The counterpart of activate(), which resumes the core.
void deactivate(LV2_Handle instance) {
    static_cast<Lv2Effect*>(instance)->suspend();
}

// Ends the ownership that instantiate() handed to the host as a bare handle.
void cleanup(LV2_Handle instance) {
    delete static_cast<Lv2Effect*>(instance);
}

LV2_State_Status saveState(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t, const LV2_Feature* const*) {
    // Building the bank allocates memory and can throw; the host gets an error status instead.
    try {
        return static_cast<Lv2Effect*>(instance)->save(store, handle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
    try {
        return static_cast<Lv2Effect*>(instance)->restore(retrieve, handle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// The job's data is ignored because work() finds what to do in the effect itself, and the respond
// function is not called.
LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle, uint32_t,
                       const void*) {
    try {
        return static_cast<Lv2Effect*>(instance)->work();
    } catch (...) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

// With no responses sent there is nothing to handle here, but the interface table still needs an
// entry for it.
LV2_Worker_Status workResponse(LV2_Handle, uint32_t, const void*) {
    return LV2_WORKER_SUCCESS;
}

// The tables are static because the host keeps using the returned pointer after the call. An
// unknown URI gives null, LV2's answer for an unsupported extension.
const void* extensionData(const char* uri) {
    static const LV2_State_Interface state = {saveState, restoreState};
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) {
        return &state;
    }
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) {
        return &worker;
    }
    return nullptr;
}

// Initialised by position, so the order must follow the fields of LV2_Descriptor.
const LV2_Descriptor descriptor = {
    tolvane::lv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

} // namespace

// Hosts count the index up from 0 until they get null, so this announces a single plug-in.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
