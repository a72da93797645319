/*
 * Opens the module in the constructor, looks up its two exports and releases the handle in the
 * destructor, so neither entry pointer may be called once the object is gone. Failure throws
 * nothing: entry_ stays null and error_ holds the reason.
 */
#include "PluginLoader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tolvane::hardening {

#if defined(_WIN32)

PluginModule::PluginModule(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = "LoadLibrary failed for " + path;
        return;
    }
    handle_ = module;
    entry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    legacy_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    // A missing main leaves legacy_ null without setting error_.
    if (entry_ == nullptr) {
        error_ = path + " exports no VSTPluginMain";
    }
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

#else

PluginModule::PluginModule(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Reading dlerror clears it, so the one result is kept.
        const char* why = dlerror();
        error_ = why != nullptr ? why : ("dlopen failed for " + path);
        return;
    }
    entry_ = reinterpret_cast<EntryProc>(dlsym(handle_, "VSTPluginMain"));
    legacy_ = reinterpret_cast<EntryProc>(dlsym(handle_, "main"));
    if (entry_ == nullptr) {
        error_ = path + " exports no VSTPluginMain";
    }
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

#endif

} // namespace tolvane::hardening
