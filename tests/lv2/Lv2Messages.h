// The editor's messages to the LV2 plug-in as a UI sends them on the control port, for the test hosts.
#pragma once

#include "Lv2TestHost.h"

namespace tolvane::test {

// An editor index (a parameter, a setter, solo, copy) and its value, applied with or without telling the
// host.
Lv2Atom uiCommand(UridMap& urids, int index, float value, bool automate = false);

} // namespace tolvane::test
