// The editor's commands as the parameter calls they stand for, in the order the editor gives them.
#include "CorinPlugin.h"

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
    const int setter = globalSetterOf(parameter);
    if (setter < 0) {
        return;
    }
    plugin.setParameter(setter, value);
    if (tellHost) {
        // The setters are no host parameters: the host hears of the parameter they stand for.
        plugin.announceParameter(parameter, value);
    }
}

void CorinPlugin::Control::chooseCopySource(int preset) {
    plugin.setParameter(kCopyFromPreset, static_cast<float>(preset));
}

void CorinPlugin::Control::copy(int fromItem, int toItem) {
    plugin.setParameter(kCopyFromItem, static_cast<float>(fromItem));
    plugin.setParameter(kCopyToItem, static_cast<float>(toItem));
    plugin.setParameter(kCopyNow, 0.0f);
}

} // namespace tolvane
