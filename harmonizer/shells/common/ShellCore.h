// What the VST3 and CLAP shells need of the harmonizer, in one place: parameters (normalised values,
// their table rows and texts), presets, audio blocks with MIDI events, the saved bank and the editor.
// Behind it is the format-neutral core (CorinPlugin) with the editor, joined as the VST 2.x shell joins
// them, so that every format sounds and behaves alike. Changes the plug-in makes itself (editor edits, a
// MIDI program change) come back through ShellListener; those made inside process() are kept for the
// shell to report with the block.
#pragma once

#include "MidiEvents.h"
#include "ParamInfo.h"
#include "SpscQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class ShellHarmonizer;
class MidiOutBuffer;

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
    // Outside process(), on the user-interface thread: an edit of the plug-in's own.
    virtual void edited(const ShellEdit& edit) = 0;
    // Preset names or what the parameters show changed as a whole.
    virtual void displayChanged() {}
};

// Edits from one producer thread to one consumer thread; full means dropped.
class ShellEditQueue : public SpscQueue<ShellEdit> {
public:
    static constexpr std::size_t kCapacity = 1024;
    ShellEditQueue() : SpscQueue<ShellEdit>(kCapacity) {}
};

class ShellCore {
public:
    explicit ShellCore(ShellListener& listener);
    ~ShellCore();
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    int numParams() const;
    int numPresets() const;
    const ParamInfo& param(int index) const;
    static constexpr int kPresetParam = 0; // the parameter that recalls a preset

    // Normalised values. setValue is the host's change: applied, shown, not reported back.
    float value(int index) const;
    void setValue(int index, float normalized);
    std::string valueText(int index, float normalized) const;
    // The display text's inverse as ValueText.h reads it (names of list rows, numbers of the others, with a
    // point or a comma whatever the locale; a number beyond the range takes the nearer end); false when
    // nothing fits.
    bool parseValue(int index, const std::string& text, float& normalized) const;

    int currentPreset() const;
    void selectPreset(int preset);
    std::string presetName(int preset) const;

    // Rate and largest block before activation; suspend before either changes.
    void configure(double rate, int maxBlock);
    void resume();
    void suspend();
    // One block (frames <= maxBlock): replacing, stereo. Events sorted by frame, frames within the block.
    // Edits the block makes (a MIDI program change) are appended to `edits` (never allocating beyond the
    // capacity the caller reserved).
    void process(const float* const in[2], float* const out[2], int frames, const MidiEvent* events,
                 int count, std::vector<ShellEdit>& edits);

    // The whole bank (all presets, names, the current one) in the documented chunk layout; loadBank
    // checks everything first and changes nothing when it refuses.
    std::vector<std::uint8_t> saveBank();
    bool loadBank(const std::uint8_t* data, std::size_t size);

    // The editor in a host window (an X11 window id or an HWND); idle redraws and polls it.
    bool hasEditor() const;
    void editorSize(int& width, int& height) const;
    bool openEditor(void* parent);
    void closeEditor();
    // The editor's scale in percent as a host asks for it; answers the one taken (100, 150 or 200). An
    // open editor opens again on its window at the new size.
    int setEditorScale(int percent);
    // True when the editor opened again at another size meanwhile (a scale chosen in its title's menu,
    // or restored): the shell asks its host to follow.
    bool idleEditor();
    // A key from the host while the editor is open: character, virtual key (the shared key numbers),
    // modifiers.
    bool editorKey(int character, int virtualKey, int modifiers, bool down);

    // For the host callback of the harmonizer object.
    ShellListener& listener() { return listener_; }
    // The MIDI the last process() sent ("midi out"), offsets within that block.
    const MidiOutBuffer& midiOut() const;

private:
    ShellListener& listener_;
    std::unique_ptr<ShellHarmonizer> core_;
    void* editorParent_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
};

} // namespace tolvane
