// The loaded plug-in module's handle, asked of the system's loader by an address inside the module: the
// HINSTANCE on Windows, which resource loading needs (no format's entry file needs a DllMain for it);
// elsewhere the module's base address.
#pragma once

namespace tolvane {

// Found on the first call.
void* pluginModuleHandle();

} // namespace tolvane
