// The toolkit's editor as a window's view. Included only where the toolkit is linked: seen in a file built
// without it, the compiler may inline its calls and name the toolkit's types there.
#pragma once

#include "EditorWindow.h"

#include <memory>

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

// Attaches the toolkit's editor, or none, to a window.
inline void attachToolkitEditor(EditorWindow& window, AEffGUIEditor* editor) {
    window.attach(editor, editor != nullptr ? std::make_unique<ToolkitEditorView>(*editor) : nullptr);
}

} // namespace tolvane
