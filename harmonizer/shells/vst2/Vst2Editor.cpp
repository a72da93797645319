#include "Vst2Editor.h"

#include "AudioEffectX.h"

#include <utility>

namespace tolvane {

namespace {
constexpr bool same(int a, int b) {
    return a == b;
}
} // namespace

static_assert(same(kKeyBack, VKEY_BACK) && same(kKeyReturn, VKEY_RETURN) && same(kKeyEscape, VKEY_ESCAPE) &&
                  same(kKeyNumpad0, VKEY_NUMPAD0) && same(kKeyNumpad9, VKEY_NUMPAD9) &&
                  same(kKeyF1, VKEY_F1) && same(kKeyF12, VKEY_F12) && same(kKeyEquals, VKEY_EQUALS),
              "the toolkit's virtual keys are the host's");
static_assert(same(kModifierShift, MODIFIER_SHIFT) && same(kModifierAlternate, MODIFIER_ALTERNATE) &&
                  same(kModifierCommand, MODIFIER_COMMAND) && same(kModifierControl, MODIFIER_CONTROL),
              "the toolkit's modifiers are the host's");

Vst2Editor::Vst2Editor(AudioEffect* owner, std::unique_ptr<AEffGUIEditor> toolkitEditor)
    : AEffEditor(owner), editor(std::move(toolkitEditor)) {}

Vst2Editor::~Vst2Editor() = default;

bool Vst2Editor::getRect(ERect** out) {
    EditorRect* size = nullptr;
    if (out == nullptr || !editor->getRect(&size) || size == nullptr) {
        return false;
    }
    rect = ERect{size->top, size->left, size->bottom, size->right};
    *out = &rect;
    return true;
}

bool Vst2Editor::open(void* parent) {
    AEffEditor::open(parent);
    const bool opened = editor->open(parent);
    shownWidth = editor->getWidth();
    shownHeight = editor->getHeight();
    return opened;
}

void Vst2Editor::close() {
    editor->close();
    AEffEditor::close();
}

void Vst2Editor::idle() {
    editor->idle();
    // The editor opened again at another scale (chosen in its title's menu, or restored): the host's
    // window is asked to follow.
    if (!editor->isOpen()) return;
    const int width = editor->getWidth(), height = editor->getHeight();
    if (width == shownWidth && height == shownHeight) return;
    shownWidth = width;
    shownHeight = height;
    if (auto* host = dynamic_cast<AudioEffectX*>(effect)) host->sizeWindow(width, height);
}

bool Vst2Editor::isOpen() const {
    return editor->isOpen();
}

KeyCode Vst2Editor::keyOf(const VstKeyCode& key) {
    KeyCode code;
    code.character = key.character;
    code.virt = key.virt;
    code.modifier = key.modifier;
    return code;
}

int Vst2Editor::onKeyDown(VstKeyCode& key) {
    KeyCode code = keyOf(key);
    return editor->onKeyDown(code);
}

int Vst2Editor::onKeyUp(VstKeyCode& key) {
    KeyCode code = keyOf(key);
    return editor->onKeyUp(code);
}

bool Vst2Editor::setKnobMode(int mode) {
    return editor->setKnobMode(mode);
}

} // namespace tolvane
