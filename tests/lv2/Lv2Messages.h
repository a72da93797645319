// The editor's messages to the LV2 plug-in as a UI sends them on the control port, for the test hosts.
#pragma once

#include "Lv2Ports.h"
#include "Lv2TestHost.h"

namespace tolvane::test {

// A parameter row and its value, applied with or without telling the host.
Lv2Atom uiCommand(UridMap& urids, int index, float value, bool automate = false);
// One of the editor's other commands (all-presets setting, solo, copy source, copy).
Lv2Atom uiEditorCommand(UridMap& urids, lv2::EditorCommand kind, int index, float value = 0.0f,
                        int target = 0);

} // namespace tolvane::test
