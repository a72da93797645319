// Builds without a window system have no editor mode.
#include "EditorSession.h"

namespace tolvane::host {

// Refuses every attempt to open an editor, with a message for the caller to show, so code using
// these calls links unchanged; pump() returning false also ends a caller's idle loop.
int runEditor(PluginHost&, const EditorOptions&, bool, std::string& error) {
    error = "this build of the host has no editor window support";
    return 1;
}

// Complete before the destructor below, because unique_ptr needs the full type to delete it.
struct EditorWindow::Parts {};
void EditorWindow::setDisplayLostAction(DisplayLost, void*) {}
EditorWindow::EditorWindow() = default;
EditorWindow::~EditorWindow() = default;
bool EditorWindow::open(PluginHost&, const std::string&, std::string& error) {
    error = "this build has no editor window support (run with --no-editor)";
    return false;
}
bool EditorWindow::pump() {
    return false;
}
void EditorWindow::close() {}

} // namespace tolvane::host
