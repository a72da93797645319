#include "PluginModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tolvane {

namespace {
void* moduleHandle = nullptr;
}

void* pluginModuleHandle() {
    if (moduleHandle == nullptr) {
#if defined(_WIN32)
        // The module that holds this code, as its DllMain would be told; its reference count unchanged.
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&moduleHandle), &module) != 0) {
            moduleHandle = module;
        }
#else
        Dl_info info{};
        if (dladdr(static_cast<void*>(&moduleHandle), &info) != 0) {
            moduleHandle = info.dli_fbase;
        }
#endif
    }
    return moduleHandle;
}

} // namespace tolvane
