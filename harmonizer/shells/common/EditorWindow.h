// A toolkit editor in a host's window, as every shell and the LV2 UI drive it: open (again) on a parent,
// close, idle, keys, and whether the editor took another size since the host last heard of it (a scale
// chosen in its title's menu, or restored). It owns nothing.
#pragma once

#include "toolkit/AEffGUIEditor.h"

namespace tolvane {

class EditorWindow {
public:
    void attach(AEffGUIEditor* editor) { editor_ = editor; }
    AEffGUIEditor* editor() const { return editor_; }
    bool isOpen() const { return editor_ != nullptr && editor_->isOpen(); }
    void size(int& width, int& height) const {
        width = editor_ != nullptr ? editor_->getWidth() : 0;
        height = editor_ != nullptr ? editor_->getHeight() : 0;
    }
    // On a window of the host's (null: a frame of the editor's own); an open editor closes first.
    bool open(void* parent) {
        if (editor_ == nullptr) {
            return false;
        }
        if (editor_->isOpen()) {
            editor_->close();
        }
        parent_ = parent;
        const bool opened = editor_->open(parent);
        size(shownWidth_, shownHeight_);
        return opened;
    }
    void close() {
        if (isOpen()) {
            editor_->close();
        }
    }
    // In percent; answers the scale taken. An open editor opens again on its window at a new size.
    int setScale(int percent) {
        if (editor_ == nullptr) {
            return 100;
        }
        int before = 0, height = 0;
        size(before, height);
        const int taken = editor_->setScale(percent);
        int after = 0;
        size(after, height);
        if (after != before && editor_->isOpen() && parent_ != nullptr) {
            editor_->close();
            editor_->open(parent_);
        }
        size(shownWidth_, shownHeight_);
        return taken;
    }
    // True when the open editor has another size than the host last heard of.
    bool idle() {
        if (!isOpen()) {
            return false;
        }
        editor_->idle();
        int width = 0, height = 0;
        size(width, height);
        if (!editor_->isOpen() || (width == shownWidth_ && height == shownHeight_)) {
            return false;
        }
        shownWidth_ = width;
        shownHeight_ = height;
        return true;
    }
    // 1 when the open editor used the key (virtual keys and modifiers in the toolkit's numbers).
    int key(int character, int virtualKey, int modifiers, bool down) {
        if (!isOpen()) {
            return 0;
        }
        KeyCode code;
        code.character = character;
        code.virt = static_cast<unsigned char>(virtualKey);
        code.modifier = static_cast<unsigned char>(modifiers);
        return down ? editor_->onKeyDown(code) : editor_->onKeyUp(code);
    }

private:
    AEffGUIEditor* editor_ = nullptr;
    void* parent_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
};

} // namespace tolvane
