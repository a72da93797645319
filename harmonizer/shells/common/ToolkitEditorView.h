// The toolkit's editor as an EditorWindow's view: only for code linked with the toolkit (the shells' editor,
// the LV2 UI).
#pragma once

#include "EditorWindow.h"

namespace tolvane {

class ToolkitEditorView final : public EditorView {
public:
    explicit ToolkitEditorView(AEffGUIEditor& editor) : editor_(editor) {}
    bool isOpen() const override { return editor_.isOpen(); }
    int width() const override { return editor_.getWidth(); }
    int height() const override { return editor_.getHeight(); }
    bool open(void* parent) override { return editor_.open(parent); }
    void close() override { editor_.close(); }
    int setScale(int percent) override { return editor_.setScale(percent); }
    void idle() override { editor_.idle(); }
    int key(KeyCode code, bool down) override {
        return down ? editor_.onKeyDown(code) : editor_.onKeyUp(code);
    }

private:
    AEffGUIEditor& editor_;
};

inline void EditorWindow::attach(AEffGUIEditor* editor) {
    editor_ = editor;
    view_.reset(editor != nullptr ? new ToolkitEditorView(*editor) : nullptr);
}

} // namespace tolvane
