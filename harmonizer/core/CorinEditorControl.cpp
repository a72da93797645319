// The editor's typed commands on the core.
#include "CorinPlugin.h"

#include "HarmonizerEditorLink.h"

namespace tolvane {

bool CorinPlugin::Control::presetName(int preset, char* text, std::size_t capacity) {
    if (text == nullptr || capacity == 0 || !plugin.validProgram(preset)) {
        return false;
    }
    const std::string& name = plugin.programName(preset);
    const std::size_t n = name.size() < capacity - 1 ? name.size() : capacity - 1;
    name.copy(text, n);
    text[n] = '\0';
    return true;
}

void CorinPlugin::Control::setGlobal(int parameter, float value, bool tellHost) {
    if (!isGlobalSetting(parameter)) {
        return;
    }
    plugin.setGlobalSetting(parameter, value);
    if (plugin.editorLink != nullptr) {
        // The editor shows the new value in every control of that parameter.
        plugin.editorLink->setParameter(parameter, value);
    }
    if (tellHost) {
        // The host hears of the parameter the setting is.
        plugin.announceParameter(parameter, value);
    }
}

} // namespace tolvane
