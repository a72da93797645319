// The loaded plug-in module's handle: the HINSTANCE recorded by DllMain on Windows, which resource loading
// needs; elsewhere the module's base address as found by the dynamic loader.
#pragma once

namespace tolvane {

void setPluginModuleHandle(void* handle);
// The recorded handle; without one, on non-Windows targets, the base address of the module holding this code.
void* pluginModuleHandle();

} // namespace tolvane
