#include "ShellCore.h"

#include "BankState.h"
#include "EditorForwardingPlugin.h"
#include "NoteFollower.h"
#include "ValueText.h"
#include "toolkit/AEffGUIEditor.h"

#include <algorithm>

namespace tolvane {
namespace {

// Room for any value's display text.
constexpr std::size_t kTextCapacity = 64;

// The edits of the block being processed on this thread; null outside process().
thread_local std::vector<ShellEdit>* blockEdits = nullptr;

} // namespace

// The core with its editor, told what the editor must show, as the VST 2.x shell tells it; the changes
// it makes on its own behalf go to the listener, or into the block's edits on the audio thread.
class ShellHarmonizer final : public EditorForwardingPlugin {
public:
    explicit ShellHarmonizer(ShellListener& listener) : listener_(listener) {
        editorLink = createHarmonizerEditor(editorControl());
        editor = dynamic_cast<AEffGUIEditor*>(editorLink);
    }
    ~ShellHarmonizer() override {
        if (editor != nullptr && editor->isOpen()) {
            editor->close();
        }
        delete editorLink;
        editorLink = nullptr;
    }

    AEffGUIEditor* editor = nullptr;

protected:
    void announceParameter(std::int32_t index, float value) override {
        record({ShellEdit::perform, index, value});
    }
    void beginParameterEdit(std::int32_t index) override { gesture(ShellEdit::begin, index); }
    void endParameterEdit(std::int32_t index) override { gesture(ShellEdit::end, index); }

private:
    bool hostParameter(std::int32_t index) const { return index >= 0 && index < numParams; }
    void record(const ShellEdit& edit) {
        if (!hostParameter(edit.index)) {
            return; // the editor's own tags stay inside
        }
        if (blockEdits != nullptr) {
            if (blockEdits->size() < blockEdits->capacity()) {
                blockEdits->push_back(edit);
            }
            return;
        }
        listener_.edited(edit);
    }
    void gesture(ShellEdit::Kind kind, std::int32_t index) {
        if (hostParameter(index) && blockEdits == nullptr) {
            listener_.edited({kind, index, 0.0f});
        }
    }

    ShellListener& listener_;
};

ShellCore::ShellCore(ShellListener& listener)
    : listener_(listener), core_(std::make_unique<ShellHarmonizer>(listener)) {}

ShellCore::~ShellCore() = default;

int ShellCore::numParams() const {
    return core_->pluginInfo().numParams;
}
int ShellCore::numPresets() const {
    return core_->pluginInfo().numPrograms;
}

const ParamInfo& ShellCore::param(int index) const {
    const ParamInfo* row = core_->paramInfo(index);
    return row != nullptr ? *row : *core_->paramInfo(0);
}

float ShellCore::value(int index) const {
    if (index == kPresetParam) {
        // Hosts read the preset parameter back and set it again at restore: it shows the current preset.
        return static_cast<float>(param(kPresetParam).normalizedValue(core_->getProgram()));
    }
    return core_->getParameter(index);
}

void ShellCore::setValue(int index, float normalized) {
    if (index >= 0 && index < numParams()) {
        core_->setParameter(index, clampNormalized(normalized));
    }
}

std::string ShellCore::valueText(int index, float normalized) const {
    if (index == kParamPreset) {
        return core_->presetDisplay(clampNormalized(normalized));
    }
    char text[kTextCapacity] = {};
    param(index).formatValue(clampNormalized(normalized), text, sizeof text);
    return text;
}

bool ShellCore::parseValue(int index, const std::string& text, float& normalized) const {
    double v = 0.0;
    if (index < 0 || index >= numParams() || !parseValueText(param(index), text, v)) {
        return false;
    }
    normalized = static_cast<float>(v);
    return true;
}

int ShellCore::currentPreset() const {
    return core_->getProgram();
}

void ShellCore::selectPreset(int preset) {
    if (preset >= 0 && preset < numPresets()) {
        setValue(kPresetParam, static_cast<float>(param(kPresetParam).normalizedValue(preset)));
    }
}

std::string ShellCore::presetName(int preset) const {
    return preset >= 0 && preset < numPresets() ? core_->programName(preset) : std::string();
}

void ShellCore::configure(double rate, int maxBlock) {
    core_->setBlockSize(std::max(1, maxBlock));
    core_->setSampleRate(static_cast<float>(rate));
}

void ShellCore::resume() {
    core_->resume();
}
void ShellCore::suspend() {
    core_->suspend();
}

const MidiOutBuffer& ShellCore::midiOut() const {
    return core_->midiOutEvents();
}

void ShellCore::process(const float* const in[2], float* const out[2], int frames, const MidiEvent* events,
                        int count, std::vector<ShellEdit>& edits) {
    if (frames <= 0) {
        return;
    }
    blockEdits = &edits;
    core_->addMidiEvents(events, std::clamp(count, 0, MidiEventList::kCapacity));
    float* inputs[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
    float* outputs[2] = {out[0], out[1]};
    core_->processAudio(inputs, outputs, frames);
    blockEdits = nullptr;
}

std::vector<std::uint8_t> ShellCore::saveBank() {
    return core_->bankChunk();
}

bool ShellCore::loadBank(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && core_->restoreBankChunk(data, size);
}

bool ShellCore::hasEditor() const {
    return core_->editor != nullptr;
}

void ShellCore::editorSize(int& width, int& height) const {
    width = height = 0;
    if (AEffGUIEditor* e = core_->editor) {
        width = e->getWidth();
        height = e->getHeight();
    }
}

bool ShellCore::openEditor(void* parent) {
    AEffGUIEditor* e = core_->editor;
    if (e == nullptr || parent == nullptr) {
        return false;
    }
    if (e->isOpen()) {
        e->close();
    }
    editorParent_ = parent;
    const bool opened = e->open(parent);
    editorSize(shownWidth_, shownHeight_);
    return opened;
}

int ShellCore::setEditorScale(int percent) {
    AEffGUIEditor* e = core_->editor;
    if (e == nullptr) {
        return 100;
    }
    int before = 0, height = 0;
    editorSize(before, height);
    const int taken = e->setScale(percent);
    int after = 0;
    editorSize(after, height);
    if (after != before && e->isOpen() && editorParent_ != nullptr) {
        e->close();
        e->open(editorParent_);
    }
    editorSize(shownWidth_, shownHeight_);
    return taken;
}

void ShellCore::closeEditor() {
    if (AEffGUIEditor* e = core_->editor; e != nullptr && e->isOpen()) {
        e->close();
    }
}

bool ShellCore::idleEditor() {
    AEffGUIEditor* e = core_->editor;
    if (e == nullptr || !e->isOpen()) {
        return false;
    }
    e->idle();
    int width = 0, height = 0;
    editorSize(width, height);
    if (!e->isOpen() || (width == shownWidth_ && height == shownHeight_)) {
        return false;
    }
    shownWidth_ = width;
    shownHeight_ = height;
    return true;
}

bool ShellCore::editorKey(int character, int virtualKey, int modifiers, bool down) {
    AEffGUIEditor* e = core_->editor;
    if (e == nullptr || !e->isOpen()) {
        return false;
    }
    KeyCode key;
    key.character = character;
    key.virt = static_cast<unsigned char>(virtualKey);
    key.modifier = static_cast<unsigned char>(modifiers);
    return (down ? e->onKeyDown(key) : e->onKeyUp(key)) == 1;
}

} // namespace tolvane
