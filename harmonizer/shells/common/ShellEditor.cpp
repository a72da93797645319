// The editor of the shells that run it in the plug-in, apart from the rest of ShellCore so that a shell
// without one (the LV2 plug-in, whose UI runs the editor) links no toolkit.
#include "ShellCore.h"
#include "ToolkitEditorView.h"

namespace tolvane {

void ShellCore::makeEditor() {
    if (editorLink == nullptr) {
        editorLink = createHarmonizerEditor(editorControl());
        attachToolkitEditor(window_, dynamic_cast<AEffGUIEditor*>(editorLink));
    }
}

} // namespace tolvane
