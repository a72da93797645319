// The one way into the harmonizer for every format's shell: the format-neutral core (CorinPlugin) with the
// editor told of every change it must show, and what the shells would otherwise each write again: the
// table's steps as hosts count them, the preset row's mappings, preset names, a host block cut at the
// points where parameter values change (notes kept in time order), the saved bank through a host's
// streams, and the editor's window, idle and keys. A shell keeps only its format's translation.
//
// Changes the plug-in makes itself (editor edits, a MIDI program change) reach the ShellListener; those
// made inside a block are kept for the shell to report with it. A shell whose format has calls of its own
// for them overrides announceParameter, beginParameterEdit and endParameterEdit instead.
#pragma once

#include "EditorForwardingPlugin.h"
#include "EditorWindow.h"
#include "MidiEvents.h"
#include "ParamInfo.h"
#include "SpscQueue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// A parameter change the plug-in made: begin and end mark an editor gesture.
struct ShellEdit {
    enum Kind : std::uint8_t { begin, perform, end };
    Kind kind;
    std::int32_t index;
    float value;
};

class ShellListener {
public:
    virtual ~ShellListener() = default;
    // Outside a block, on the user-interface thread: an edit of the plug-in's own.
    virtual void edited(const ShellEdit& edit) = 0;
    // Preset names or what the parameters show changed as a whole.
    virtual void displayChanged() {}
    // A slice of the block in hand ran from `start`: midiOutEvents() holds what it sent, offsets from
    // `start`.
    virtual void sliceDone(int start) { (void)start; }
};

// Edits from one producer thread to one consumer thread; full means dropped.
class ShellEditQueue : public SpscQueue<ShellEdit> {
public:
    static constexpr std::size_t kCapacity = 1024;
    ShellEditQueue() : SpscQueue<ShellEdit>(kCapacity) {}
};

class ShellCore : public EditorForwardingPlugin {
public:
    // listener may be null (nothing is told).
    explicit ShellCore(ShellListener* listener);
    ~ShellCore() override;
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    // The editor, for the shells that run it in the plug-in (the LV2 UI runs it in a process of its own).
    void makeEditor();

    int paramCount() const { return numParams; }
    int presetCount() const { return numPrograms; }
    // The row of a parameter (row 0's outside the table).
    const ParamInfo& param(int index) const;
    static constexpr int kPresetParam = kParamPreset; // the parameter that recalls a preset

    // The core's normalised values. setValue is the host's change: applied, shown, not reported back; the
    // preset row reads back the current preset in its own mapping (-1..3).
    float value(int index) const;
    void setValue(int index, float normalized);
    std::string valueText(int index, float normalized) const;
    // The display text's inverse as ValueText.h reads it (names of list rows, numbers of the others, with a
    // point or a comma whatever the locale; a number beyond the range takes the nearer end); false when
    // nothing fits.
    bool parseValue(int index, const std::string& text, float& normalized) const;

    // Steps as the table gives them: max - min of integer and list rows, 0 for the others.
    int steps(int index) const;
    // As hosts that count a row's steps see it, for which the preset row is the list of presets (program
    // p is p / (presets - 1)), not the row's -1..3 with -1 for "none".
    int hostSteps(int index) const;
    double hostValue(int index) const;
    // The nearest step of stepped rows (the preset for the preset row); the clamped value of the others.
    double hostStep(int index, double normalized) const;
    // A step back to the normalised value (clamped; not rounded).
    double hostNormalized(int index, double step) const;
    // A host's change in that mapping: the preset row recalls the nearest preset.
    void setHostValue(int index, double normalized);
    int presetOf(double listValue) const;
    double presetValue(int preset) const;

    int currentPreset() const { return curProgram; }
    void selectPreset(int preset);
    std::string presetName(int preset) const;
    // -1 for a name no preset has.
    int presetNamed(const std::string& name) const;

    // Rate and largest block before activation; suspend before either changes.
    void configure(double rate, int maxBlock);

    // One host block. The shell hands over its notes (typed, as MIDI events) and its parameter points in
    // time order as it reads them; the block runs up to each point, which then takes effect at its sample.
    // Without audio (in or out null) points only take effect. Edits the block makes (a MIDI program
    // change) are appended to `edits` when given, within the room reserved there.
    void beginBlock(const float* const in[2], float* const out[2], int frames, std::vector<ShellEdit>* edits);
    // Kept in time order after those of its time; one before where the block has got to counts there, one
    // past the block's end at its last sample. Beyond the room of a block's MIDI list it is dropped.
    void blockNote(const MidiEvent& event);
    // Host-mapped value (setHostValue). A point at or past the block's end acts after its audio; one of
    // an unknown index or a value that is not finite only cuts the block.
    void blockPoint(int offset, int index, double normalized);
    // Where the block has got to.
    int blockPosition() const { return block_.position; }
    // Runs the rest of the block.
    void endBlock();

    // The whole bank (all presets, names, the current one) in the documented chunk layout; loadBank
    // checks everything first and changes nothing when it refuses.
    std::vector<std::uint8_t> saveBank() { return bankChunk(); }
    bool loadBank(const std::uint8_t* data, std::size_t size);
    // A host's state stream, whole: read(buffer, room) answers the bytes read (0 at the end, below 0 on
    // failure). False on failure or for a stream longer than any bank.
    template <class Read> static bool readStream(Read&& read, std::vector<std::uint8_t>& bytes);
    // The bank into a host's stream: write(bytes, count) answers the bytes written (0 or less on failure).
    template <class Write> bool saveBankTo(Write&& write);

    // The editor in a host window (an X11 window id or an HWND; null for a frame of its own, headless
    // where there is no display); idle redraws and polls it.
    bool hasEditor() const { return window_.editor() != nullptr; }
    bool editorOpen() const { return window_.isOpen(); }
    void editorSize(int& width, int& height) const { window_.size(width, height); }
    bool openEditor(void* parent) { return window_.open(parent); }
    void closeEditor() { window_.close(); }
    // The editor's scale in percent as a host asks for it; answers the one taken (100, 150 or 200). An
    // open editor opens again on its window at the new size.
    int setEditorScale(int percent) { return window_.setScale(percent); }
    // How often a shell whose host gives it a timer idles an open editor.
    static constexpr int kEditorIdleMilliseconds = 30;
    // True when the editor opened again at another size meanwhile (a scale chosen in its title's menu,
    // or restored): the shell asks its host to follow.
    // An engine switch that arrived on the audio thread and waits for a host thread is made ready first.
    bool idleEditor() {
        if (enginePreparationPending()) {
            prepareEngine();
        }
        return window_.idle();
    }
    // A key from the host while the editor is open: character, virtual key (the shared key numbers),
    // modifiers. 1 when the editor used it.
    int editorKey(int character, int virtualKey, int modifiers, bool down) {
        return window_.key(character, virtualKey, modifiers, down);
    }
    // For the editor's calls a format has beyond these (the VST 2.x scale request, knob mode).
    AEffGUIEditor* toolkitEditor() const { return window_.editor(); }

protected:
    void announceParameter(std::int32_t index, float value) override;
    void beginParameterEdit(std::int32_t index) override;
    void endParameterEdit(std::int32_t index) override;

private:
    bool hostParameter(std::int32_t index) const { return index >= 0 && index < numParams; }
    void record(const ShellEdit& edit);
    void runTo(int end);

    ShellListener* listener_;
    EditorWindow window_;

    struct Block {
        const float* in[2] = {nullptr, nullptr};
        float* out[2] = {nullptr, nullptr};
        int frames = 0;
        int position = 0;
        bool audio = false;
        std::vector<ShellEdit>* edits = nullptr;
        // Reserved at construction: the audio thread never allocates. Events before `taken` have run.
        std::vector<MidiEvent> notes;
        std::size_t taken = 0;
    } block_;
};

template <class Read> bool ShellCore::readStream(Read&& read, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kLimit = 1u << 20; // far beyond any bank
    bytes.clear();
    std::uint8_t buffer[4096];
    for (;;) {
        const std::int64_t n = read(buffer, sizeof buffer);
        if (n < 0 || n > static_cast<std::int64_t>(sizeof buffer)) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > kLimit) {
            return false;
        }
    }
}

template <class Write> bool ShellCore::saveBankTo(Write&& write) {
    const std::vector<std::uint8_t> bytes = saveBank();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t n = write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return !bytes.empty();
}

} // namespace tolvane
