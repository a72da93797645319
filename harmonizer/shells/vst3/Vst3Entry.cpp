// The module's exports and its factory: one class, "Tolvane", an "Audio Module Class" of the pitch
// effects. Hosts find the class by this name in stored sessions.
#include "Vst3Factory.h"
#include "Vst3Harmonizer.h"

#if defined(_WIN32)
#define TOLVANE_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVANE_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolvane::vst3 {
namespace {

// No exception crosses into the host: a plug-in that cannot be made is none.
FUnknown* createHarmonizer() {
    try {
        return static_cast<IComponent*>(new Vst3Harmonizer);
    } catch (...) {
        return nullptr;
    }
}

const ClassDescription kHarmonizerClass{kHarmonizerClassId, "Tolvane",       "Orlenk", "1.0.0",
                                        "Fx|Pitch Shift",   createHarmonizer};
SingleClassFactory factory(kHarmonizerClass);

} // namespace
} // namespace tolvane::vst3

TOLVANE_VST3_EXPORT tolvane::vst3::IPluginFactory* TOLVANE_VST3_CALL GetPluginFactory() {
    return &tolvane::vst3::factory;
}

#if defined(_WIN32)
TOLVANE_VST3_EXPORT bool InitDll() {
    return true;
}
TOLVANE_VST3_EXPORT bool ExitDll() {
    return true;
}

#else
TOLVANE_VST3_EXPORT bool ModuleEntry(void*) {
    return true;
}
TOLVANE_VST3_EXPORT bool ModuleExit() {
    return true;
}
#endif
