/*
 * Passes the host's editor calls on to ShellCore, which owns the editor and may have none to give.
 * The adapter itself keeps only the rectangle handed to the host, and it asks the host for a new
 * window size when an idle call reports one.
 */
#include "Vst2Editor.h"

#include "AudioEffectX.h"
#include "toolkit/AEffGUIEditor.h"

namespace tolvane {

namespace {
constexpr bool same(int a, int b) {
    return a == b;
}
} // namespace

// onKeyDown and onKeyUp hand the host's key and modifier numbers on untranslated, so a mismatch in
// these constants has to stop the build.
static_assert(same(kKeyBack, VKEY_BACK) && same(kKeyReturn, VKEY_RETURN) && same(kKeyEscape, VKEY_ESCAPE) &&
                  same(kKeyNumpad0, VKEY_NUMPAD0) && same(kKeyNumpad9, VKEY_NUMPAD9) &&
                  same(kKeyF1, VKEY_F1) && same(kKeyF12, VKEY_F12) && same(kKeyEquals, VKEY_EQUALS),
              "the toolkit's virtual keys are the host's");
static_assert(same(kModifierShift, MODIFIER_SHIFT) && same(kModifierAlternate, MODIFIER_ALTERNATE) &&
                  same(kModifierCommand, MODIFIER_COMMAND) && same(kModifierControl, MODIFIER_CONTROL),
              "the toolkit's modifiers are the host's");

Vst2Editor::Vst2Editor(AudioEffect* owner, ShellCore& shellCore) : AEffEditor(owner), core(shellCore) {}

Vst2Editor::~Vst2Editor() = default;

bool Vst2Editor::getRect(ERect** out) {
    AEffGUIEditor* editor = core.toolkitEditor();
    EditorRect* size = nullptr;
    if (out == nullptr || editor == nullptr || !editor->getRect(&size) || size == nullptr) {
        return false;
    }
    // The host receives a pointer to this member, which must outlive the call; a local would not.
    rect = ERect{size->top, size->left, size->bottom, size->right};
    *out = &rect;
    return true;
}

bool Vst2Editor::open(void* parent) {
    AEffEditor::open(parent);
    return core.openEditor(parent);
}

// Undoes open() in reverse: the core's editor goes first, the base class's record of the window
// after it.
void Vst2Editor::close() {
    core.closeEditor();
    AEffEditor::close();
}

void Vst2Editor::idle() {
    // The editor opened again at another scale (chosen in its title's menu, or restored): the host's
    // window is asked to follow.
    if (core.idleEditor()) {
        int width = 0, height = 0;
        core.editorSize(width, height);
        // sizeWindow belongs to AudioEffectX, while the base class holds a plain AudioEffect; an
        // effect of another type is left without the request.
        if (auto* host = dynamic_cast<AudioEffectX*>(effect)) host->sizeWindow(width, height);
    }
}

bool Vst2Editor::isOpen() const {
    return core.editorOpen();
}

int Vst2Editor::onKeyDown(VstKeyCode& key) {
    return core.editorKey(key.character, key.virt, key.modifier, true);
}

int Vst2Editor::onKeyUp(VstKeyCode& key) {
    return core.editorKey(key.character, key.virt, key.modifier, false);
}

bool Vst2Editor::setKnobMode(int mode) {
    AEffGUIEditor* editor = core.toolkitEditor();
    return editor != nullptr && editor->setKnobMode(mode);
}

} // namespace tolvane
