#include "PluginModule.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace tolvane {

namespace {
void* moduleHandle = nullptr;
}

void setPluginModuleHandle(void* handle) {
    moduleHandle = handle;
}

void* pluginModuleHandle() {
#if !defined(_WIN32)
    if (moduleHandle == nullptr) {
        Dl_info info{};
        if (dladdr(static_cast<void*>(&moduleHandle), &info) != 0) {
            moduleHandle = info.dli_fbase;
        }
    }
#endif
    return moduleHandle;
}

} // namespace tolvane
