// The module's one export, clap_entry, and its plug-in factory of one plug-in.
#include "ClapHarmonizer.h"

#include <cstring>

#if defined(_WIN32)
#define TOLVANE_CLAP_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVANE_CLAP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolvane::clap {
namespace {

// Makes one harmonizer per call. The host receives the plug-in record inside the object, not the
// object itself, and gives it back through the record's destroy function, which deletes the
// harmonizer.
const clap_plugin_t* TOLVANE_CLAP_CALL create(const clap_plugin_factory_t*, const clap_host_t* host,
                                              const char* id) {
    if (host == nullptr || id == nullptr || std::strcmp(id, kHarmonizerDescriptor.id) != 0 ||
        !clapVersionIsCompatible(host->clap_version)) {
        return nullptr;
    }
    // No exception crosses into the host: a plug-in that cannot be made is none.
    try {
        return (new ClapHarmonizer(host))->plugin();
    } catch (...) {
        return nullptr;
    }
}

// Count, descriptor and create, in the order the CLAP factory record declares them. The count of 1
// and the index test in the second function must agree.
const clap_plugin_factory_t kFactory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory_t*, std::uint32_t index) -> const clap_plugin_descriptor_t* {
        return index == 0 ? &kHarmonizerDescriptor : nullptr;
    },
    create,
};

} // namespace
} // namespace tolvane::clap

TOLVANE_CLAP_EXPORT const tolvane::clap::clap_plugin_entry_t clap_entry{
    tolvane::clap::kClapVersion,
    [](const char*) { return true; },
    []() {},
    [](const char* id) -> const void* {
        return id != nullptr && std::strcmp(id, tolvane::clap::CLAP_PLUGIN_FACTORY_ID) == 0
                   ? &tolvane::clap::kFactory
                   : nullptr;
    },
};
