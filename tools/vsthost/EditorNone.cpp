// Builds without a window system have no editor mode.
#include "EditorSession.h"

namespace tolvane::host {

int runEditor(PluginHost&, const EditorOptions&, bool, std::string& error) {
    error = "this build of the host has no editor window support";
    return 1;
}

} // namespace tolvane::host
