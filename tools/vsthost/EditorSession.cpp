// The parts of the editor mode that do not depend on the window system.
#include "EditorSession.h"

#include "PluginHost.h"

#include <cstdio>
#include <vector>

namespace tolvane::host {

// Plug-in calls that need no window system: reading the editor's size, requesting a scale and
// printing recorded automation. State stays with the PluginHost and the caller.
bool editorSize(PluginHost& host, int& width, int& height) {
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    // On a null or empty rectangle width and height stay untouched, so a caller's defaults, such
    // as 400 x 300, survive.
    if (!rect || rect->right - rect->left < 1 || rect->bottom - rect->top < 1) {
        return false;
    }
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

void tellHostScale(PluginHost& host, int percent) {
    // The factor travels as the float argument: 150 percent becomes 1.5.
    host.dispatch(effVendorSpecific, 0x50726553 /* 'PreS' */, 0x41654373 /* 'AeCs' */, nullptr,
                  static_cast<float>(percent) / 100.0f);
}

void tellEditorScale(PluginHost& host, int percent) {
    tellHostScale(host, percent);
    host.dispatch(effVendorSpecific, 0x54765363 /* 'TvSc' */, percent);
}

void printNewAutomation(PluginHost& host, std::size_t& printed) {
    // The caller keeps printed between calls: with 3 printed of 5 records, indexes 3 and 4 are
    // written and it becomes 5.
    const std::vector<AutomationRecord>& all = host.automation();
    for (; printed < all.size(); ++printed) {
        const AutomationRecord& a = all[printed];
        if (a.opcode == audioMasterAutomate) {
            std::printf("automate %d \"%s\" %.6f\n", a.index, host.parameterName(a.index).c_str(),
                        static_cast<double>(a.value));
        } else {
            std::printf("%s %d\n", a.opcode == audioMasterBeginEdit ? "begin edit" : "end edit", a.index);
        }
    }
    std::fflush(stdout);
}

} // namespace tolvane::host
