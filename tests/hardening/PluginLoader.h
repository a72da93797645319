// Loads a plug-in module the way a host does and hands out its entry point: dlopen on Linux, LoadLibrary on
// Windows. One loaded module serves many instances.
#pragma once

#include "VstInterface.h"

#include <string>

namespace tolvane::hardening {

using EntryProc = AEffect*(TOLVANE_VSTCALL*)(audioMasterCallback);

class PluginModule {
public:
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Null when the module did not load or exports no VSTPluginMain; error() says why.
    EntryProc entry() const { return entry_; }
    // The legacy export, which must be the same entry.
    EntryProc legacyEntry() const { return legacy_; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    EntryProc entry_ = nullptr;
    EntryProc legacy_ = nullptr;
    std::string error_;
};

} // namespace tolvane::hardening
