// The plug-in's entry point, exported as VSTPluginMain and main and nothing else (exports.map on Linux,
// Tolvane.def on Windows).
#include "CorinEffect.h"

#include <new>

#if defined(_WIN32)
#define TOLVANE_EXPORT
#else
#define TOLVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

tolvane::AEffect* createEffect(tolvane::audioMasterCallback audioMaster) {
    if (audioMaster == nullptr) {
        return nullptr;
    }
    // A host that does not know its version is no VST host.
    if (audioMaster(nullptr, tolvane::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    try {
        auto* effect = new tolvane::CorinEffect(audioMaster);
        return effect->getAeffect();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

TOLVANE_EXPORT tolvane::AEffect* TOLVANE_VSTCALL VSTPluginMain(tolvane::audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}

#if !defined(_WIN32)
// C++ cannot declare a main that returns a pointer; the assembler name gives the legacy export all the same.
// Windows gets the same alias from the module-definition file.
TOLVANE_EXPORT tolvane::AEffect* vstLegacyMain(tolvane::audioMasterCallback audioMaster) __asm__("main");
tolvane::AEffect* vstLegacyMain(tolvane::audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}
#endif

} // extern "C"
