// The harmonizer window's size in layout pixels (at 100 %): the editor, the plug-in UIs that ask for it
// before an editor exists, and the artwork that paints its background all take it from here.
#pragma once

namespace tolvane {

constexpr int kEditorWidth = 564;
constexpr int kEditorHeight = 556;

} // namespace tolvane
