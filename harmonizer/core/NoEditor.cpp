// Builds without an editor: the effect reports none to the host.
#include "HarmonizerEditorLink.h"

namespace tolvane {

HarmonizerEditorLink* createHarmonizerEditor(HarmonizerControl&) {
    return nullptr;
}

} // namespace tolvane
