#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CView.h"

namespace tolvane {

int AEffGUIEditor::knobMode = 0;

AEffGUIEditor::~AEffGUIEditor() {
    // A subclass normally deletes its frame in close; a host that destroys the effect with the
    // window still open must not leave a live window behind.
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::getRect(EditorRect** out) {
    if (out == nullptr) return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parent) {
    systemWindow = parent;
    return true;
}

void AEffGUIEditor::close() {
    systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
    if (frame == nullptr) return;
    frame->pumpEvents();
    if (frame == nullptr) return; // an event may have closed the editor
    if (updateFlag) {
        updateFlag = false;
        update();
    }
    if (frame) frame->idle();
}

int AEffGUIEditor::onKeyDown(KeyCode& key) {
    if (frame == nullptr) return -1;
    return frame->onKeyDown(key) == 1 ? 1 : 0;
}

int AEffGUIEditor::onKeyUp(KeyCode&) {
    return -1;
}

bool AEffGUIEditor::setKnobMode(int mode) {
    knobMode = mode;
    return true;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (frame == nullptr) return false;
    CPoint where;
    frame->getMouseLocation(where);
    return frame->onMouseWheel(where, distance, frame->getMouseButtons());
}

void AEffGUIEditor::setParameter(int, float) {}

void AEffGUIEditor::draw(EditorRect*) {
    if (frame == nullptr) return;
    frame->setDirty(true);
    frame->idle();
}

void AEffGUIEditor::doIdleStuff() {
    if (frame) frame->doIdleStuff();
}

} // namespace tolvane
