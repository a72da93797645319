// The toolkit's editor behind the VST 2.x editor calls: the dispatcher's rectangle, window and key
// records become the toolkit's. The effect owns this adapter (AudioEffect::setEditor), and the adapter
// owns the editor.
#pragma once

#include "AEffEditor.h"
#include "VstInterface.h"
#include "toolkit/AEffGUIEditor.h"

#include <memory>

namespace tolvane {

class Vst2Editor final : public AEffEditor {
public:
    Vst2Editor(AudioEffect* owner, std::unique_ptr<AEffGUIEditor> editor);
    ~Vst2Editor() override;

    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool isOpen() const override;
    int onKeyDown(VstKeyCode& key) override;
    int onKeyUp(VstKeyCode& key) override;
    bool setKnobMode(int mode) override;

    AEffGUIEditor& toolkitEditor() const { return *editor; }

    // A host's key record as the toolkit's: the virtual keys and modifiers share their numbers.
    static KeyCode keyOf(const VstKeyCode& key);

private:
    std::unique_ptr<AEffGUIEditor> editor;
    ERect rect{};
    // The size of the window as the host last heard of it.
    int shownWidth = 0, shownHeight = 0;
};

} // namespace tolvane
