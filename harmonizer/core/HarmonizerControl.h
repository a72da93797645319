// What the editor asks of the harmonizer and tells it, whatever plug-in format carries the two: the
// values and names to show and the commands its controls give. The core answers it in the plug-in; an
// editor in a process of its own answers it with a copy of the values and messages to the plug-in.
#pragma once

#include <cstddef>

namespace tolvane {

class HarmonizerControl {
public:
    virtual ~HarmonizerControl() = default;

    // The value a host reads back for index: globals from preset 1, "preset" as 0.0.
    virtual float parameter(int index) = 0;
    virtual int currentPreset() = 0;
    // The preset's name cut to capacity bytes, NUL included; false outside the presets.
    virtual bool presetName(int preset, char* text, std::size_t capacity) = 0;

    // A control's change of a host parameter: applied, and the host told of it.
    virtual void automate(int index, float value) = 0;
    // Applied without telling the host: the scale a user-scale edit switches to, the grid's steps.
    virtual void setValue(int index, float value) = 0;
    // One of the five global settings ("tune", "midi ch", "input gain", "Preset hotkey", "link"), written
    // into every preset; tellHost announces the new value as that parameter's.
    virtual void setGlobal(int parameter, float value, bool tellHost) = 0;
    // Voice slot 0..4 alone; -1 ends the solo.
    virtual void solo(int slot) = 0;
    // The stored preset 0..3 that copies read from, then one copy of an item onto another.
    virtual void chooseCopySource(int preset) = 0;
    virtual void copy(int fromItem, int toItem) = 0;
    // A drag of a host parameter's control begins and ends.
    virtual void beginEdit(int index) = 0;
    virtual void endEdit(int index) = 0;

    // The window's scale in percent (100, 150 or 200) the user chose in the editor, kept with the
    // instance's saved state; 0 while none was chosen (the host's scale, or 100, holds then).
    virtual int chosenEditorScale() = 0;
    virtual void chooseEditorScale(int percent) = 0;
    // The note the input's pitch tracker follows, a MIDI note number with its fraction; 0 for none.
    virtual float trackedNote() = 0;
    // The key that key learning last heard: tonic 0 (C) .. 11, plus 12 for a minor key; -1 for none.
    virtual int heardKey() { return -1; }
};

} // namespace tolvane
