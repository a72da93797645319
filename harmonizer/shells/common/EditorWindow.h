// A toolkit editor in a host's window, as every shell and the LV2 UI drive it: open (again) on a parent,
// close, idle, keys, and whether the editor took another size since the host last heard of it (a scale
// chosen in its title's menu, or restored). It owns nothing.
#pragma once

#include "toolkit/AEffGUIEditor.h"

#include <memory>

namespace tolvane {

// The editor calls a window makes. The toolkit's editor is reached only through this, so that code built
// without the toolkit (the LV2 plug-in's ShellCore) never names the toolkit's types in a call, which a
// sanitizer's type check would resolve at link time (the toolkit's view is in ToolkitEditorView.h).
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual bool isOpen() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool open(void* parent) = 0;
    virtual void close() = 0;
    virtual int setScale(int percent) = 0;
    virtual void idle() = 0;
    virtual int key(KeyCode code, bool down) = 0;
};

class EditorWindow {
public:
    // The editor and its view (ToolkitEditorView.h), or none.
    void attach(AEffGUIEditor* editor, std::unique_ptr<EditorView> view) {
        editor_ = editor;
        view_ = std::move(view);
    }
    AEffGUIEditor* editor() const { return editor_; }
    bool isOpen() const { return view_ != nullptr && view_->isOpen(); }
    void size(int& width, int& height) const {
        width = view_ != nullptr ? view_->width() : 0;
        height = view_ != nullptr ? view_->height() : 0;
    }
    // On a window of the host's (null: a frame of the editor's own); an open editor closes first.
    bool open(void* parent) {
        if (view_ == nullptr) {
            return false;
        }
        if (view_->isOpen()) {
            view_->close();
        }
        parent_ = parent;
        const bool opened = view_->open(parent);
        size(shownWidth_, shownHeight_);
        return opened;
    }
    void close() {
        if (isOpen()) {
            view_->close();
        }
    }
    // In percent; answers the scale taken. An open editor opens again on its window at a new size.
    int setScale(int percent) {
        if (view_ == nullptr) {
            return 100;
        }
        int before = 0, height = 0;
        size(before, height);
        const int taken = view_->setScale(percent);
        int after = 0;
        size(after, height);
        if (after != before && view_->isOpen() && parent_ != nullptr) {
            view_->close();
            view_->open(parent_);
        }
        size(shownWidth_, shownHeight_);
        return taken;
    }
    // True when the open editor has another size than the host last heard of.
    bool idle() {
        if (!isOpen()) {
            return false;
        }
        view_->idle();
        int width = 0, height = 0;
        size(width, height);
        if (!view_->isOpen() || (width == shownWidth_ && height == shownHeight_)) {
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
        return view_->key(code, down);
    }

private:
    AEffGUIEditor* editor_ = nullptr;
    std::unique_ptr<EditorView> view_;
    void* parent_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
};

} // namespace tolvane
