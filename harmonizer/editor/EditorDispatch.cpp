// What each control does when the user moves it, and the preset hotkeys.
#include "HarmonizerEditor.h"

#include "CorinPlugin.h"
#include "EditorTables.h"
#include "EditorText.h"
#include "HarmonyData.h"
#include "ScaleMenu.h"
#include "UserScaleControls.h"
#include "ValueText.h"

#include <algorithm>

namespace tolvane {

namespace {
// Every scale menu and the grid's switch to "User" write in h1's scale form.
int scaleRow() {
    return voiceParam(1, kVoiceScale);
}

// The row chooses the conversion and need not be the parameter that is written: voice scales and
// typed fields are converted by voice 1's rows.
float norm(int row, double plain) {
    return static_cast<float>(corinParamTable[row].normalizedValue(plain));
}

bool isKnobTag(int tag) {
    return HarmonizerEditor::fieldOfParam(tag) >= 0;
}

// Each field's member in a harmony voice's rows, and in the direct and dual block's, where the dual voice's
// level and pan are members of their own.
constexpr int kHarmonyFieldMembers[HarmonizerEditor::kNumFields] = {kVoiceRandom, kVoiceFormant,
                                                                    kVoiceQuantise, kVoiceLevel, kVoicePan};
constexpr int kDualFieldMembers[HarmonizerEditor::kNumFields] = {kVoiceRandom, kVoiceFormant, kVoiceQuantise,
                                                                 kVoiceDualLevel, kVoiceDualPan};
} // namespace

// The parameter of field f in a column, or -1 for an unknown field. The column itself is not
// checked.
int HarmonizerEditor::fieldParam(int column, int f) {
    if (f < 0 || f >= kNumFields) return -1;
    return voiceParam(column, (column == kGroupDirectDual ? kDualFieldMembers : kHarmonyFieldMembers)[f]);
}

// The inverse of fieldParam, found by search. The direct level and pan are tested first because
// fieldParam gives the dual voice's rows for that column and would never yield them. A row outside
// the voices has a negative slot and skips the loop.
int HarmonizerEditor::fieldOfParam(int row) {
    if (row == kParamDirectLevel) return kLevel;
    if (row == kParamDirectPan) return kPan;
    const int slot = voiceSlotOf(row);
    for (int f = 0; slot >= 0 && f < kNumFields; ++f)
        if (fieldParam(slot, f) == row) return f;
    return -1;
}

// Moves one field of all voices by the dragged knob's change. From 0.5 to 0.7 the change is 0.2,
// so a voice at 0.3 goes to 0.5 and one at 0.9 stops at 1.0. Each is clamped alone, so distances
// between voices can shrink at the ends.
void HarmonizerEditor::groupedKnobMove(int tag, float value) {
    // Taken once before the loop, because the dragged row is itself among those written.
    const float delta = value - valueOf(tag);
    const int q = fieldOfParam(tag);
    // Level and pan fill all six places: the dual voice, the direct voice and four harmony voices.
    // The other fields use five. The tag must be a knob's, or q would be -1.
    int order[6];
    int count = 0;
    order[count++] = fieldParam(0, q);
    if (q == kLevel) order[count++] = kParamDirectLevel;
    if (q == kPan) order[count++] = kParamDirectPan;
    for (int voice = 1; voice <= 4; ++voice) order[count++] = fieldParam(voice, q);
    for (int i = 0; i < count; ++i)
        harmonizer->automate(order[i], std::clamp(valueOf(order[i]) + delta, 0.0f, 1.0f));
}

void HarmonizerEditor::commitField(int tag, const CTextEdit* field) {
    const char* text = field->getText();
    // Five columns of five fields, numbered column by column: kTagFieldBase + 13 is column 2,
    // field 3.
    if (tag >= kTagFieldBase && tag < kTagFieldBase + 25) {
        const int c = (tag - kTagFieldBase) / 5;
        const int f = (tag - kTagFieldBase) % 5;
        const int row = fieldParam(1, f); // every column's fields in h1's form
        const int p = fieldParam(c, f);
        const double x = f == kLevel ? levelGainOfText(text) : readNumber(text);
        harmonizer->automate(p, norm(row, x));
    } else if (tag == kTagDirectLevelField) {
        harmonizer->automate(kParamDirectLevel, norm(kParamDirectLevel, levelGainOfText(text)));
    } else if (tag == kTagDirectPanField) {
        harmonizer->automate(kParamDirectPan, norm(kParamDirectPan, readNumber(text)));
    } else if (tag == kTagTuneField) {
        harmonizer->setGlobal(kParamTune, norm(kParamTune, readNumber(text)), true);
    } else if (tag == kTagInputGainField) {
        harmonizer->setGlobal(kParamInputGain, norm(kParamInputGain, readNumber(text)), true);
    }
}

// Carries a marker's move in step k of the user-scale grid into the stored scale of voice m + 1.
// The column has already changed its own marker by lastDelta when this runs, so only the other
// steps still need the move. Markers hold notes and the parameters hold offsets from each step's
// note.
void HarmonizerEditor::editUserScale(int k) {
    UserScaleColumn* column = userColumns[k];
    if (!column) return;
    const int m = column->dragMarker;
    if (m < 0 || m > 3) return;
    const int d = column->lastDelta;
    const int key = integerOf(kParamKey);
    const int scaleParam = voiceParam(m + 1, kVoiceScale);
    const int s = integerOf(scaleParam);
    // The note of step i in the current key: key 9, step 5 gives 14 % 12 = 2.
    auto r = [key](int i) { return (key + i) % 12; };
    auto marker = [this, m](int i) -> int& { return userColumns[i]->markers[m].value; };
    // marker() follows these pointers unchecked, so all twelve columns must exist before its first
    // use.
    for (UserScaleColumn* c : userColumns)
        if (!c) return;

    bool reseeded = false;
    // The dragged marker is read before the scale is switched, since a write can refresh the grid
    // and overwrite it.
    if (s != kScaleUser) {
        // The voice moves to its user scale, seeded from the scale it had.
        const int kept = marker(k);
        harmonizer->setValue(scaleParam, norm(scaleRow(), kScaleUser));
        int offsets[12];
        parseScaleString(s >= 0 && s < kNumScales ? scaleStrings[s] : "", offsets, false);
        for (int i = 0; i < 12; ++i) {
            // The dragged step keeps its new place and a gap becomes an unset marker. Otherwise a
            // step whose note is 2 with offset 4 gets marker 6.
            const int value = i == k ? kept : offsets[i] == kScaleGap ? kUnsetMarker : r(i) + offsets[i];
            if (marker(i) != value) {
                marker(i) = value;
                userColumns[i]->setDirty();
            }
        }
        reseeded = true;
    }

    bool group = column->shiftHeld && d != 255 && d != -255;
    // A reseeded scale needs all twelve entries written, as the parameters may still hold an
    // earlier user scale.
    const bool wide = reseeded || group;

    if (d == 255) {
        const int value = r(k) - 12; // a marker enters one octave below its step's note
        if (marker(k) != value) {
            marker(k) = value;
            column->setDirty();
        }
    } else {
        bool refused = false;
        // Each marker must stay within an octave of its step's note. With d = 2, a marker at 13 on
        // a step whose note is 2 would reach 15, which is 13 above, so the whole move is refused.
        // The dragged marker already contains d.
        for (int i = group ? 0 : k; i <= (group ? 11 : k) && !refused; ++i) {
            if (marker(i) == kUnsetMarker) continue;
            const int v = marker(i) + (i != k ? d : 0);
            refused = v - r(i) < -12 || v - r(i) > 12;
        }
        if (refused) {
            // Takes back the column's own move and drops the group, so the loop below moves no
            // other marker. wide stays as set, and the entries are then written with their unmoved
            // values.
            marker(k) -= d;
            if (d != 0) column->setDirty();
            group = false;
        }
    }

    // Each write comes back through the effect and refreshes the grid from the stored entries,
    // so work from the markers as they stand now.
    int start[12];
    for (int i = 0; i < 12; ++i) start[i] = marker(i);
    for (int i = wide ? 0 : k; i <= (wide ? 11 : k); ++i) {
        const int param = userScaleParam(m + 1, i);
        if (start[i] == kUnsetMarker) {
            harmonizer->setValue(param, norm(param, kScaleGap));
            continue;
        }
        const int value = group && i != k ? start[i] + d : start[i];
        if (marker(i) != value) {
            marker(i) = value;
            userColumns[i]->setDirty();
        }
        // Back from note to offset: marker 6 on a step whose note is 2 stores 4, which
        // applyVoiceControl later reads as that step's offset.
        harmonizer->setValue(param, norm(param, value - r(i)));
    }
}

// Sorts a control's change by its tag. Many controls carry their host parameter's index as the
// tag, while buttons, fields and second menus have tags of their own.
void HarmonizerEditor::valueChanged(CDrawContext* context, CControl* control) {
    if (!frame || !control) return;
    const int tag = control->getTag();
    const float value = control->getValue();
    const bool shift = context && (context->getMouseButtons() & kShift) != 0;
    auto entryOf = [control]() {
        auto* menu = dynamic_cast<COptionMenu*>(control);
        return menu ? menu->getCurrent() : 0;
    };
    // Returns a two-state switch to where it was before the click: a reported 1 becomes 0 again.
    auto putBack = [control, value]() {
        control->setValue(1.0f - value);
        control->setDirty();
    };

    if (tag == kTagTitleMenu) {
        // Kept with the instance; the next idle opens the window again at that size.
        const int entry = entryOf();
        if (entry >= 0 && entry < 3) harmonizer->chooseEditorScale(kTitleScales[entry]);
    } else if (tag == kParamKey || tag == kTagPage2KeyMenu) {
        harmonizer->automate(kParamKey, norm(kParamKey, entryOf()));
    } else if (tag == kParamMidiChannel) {
        // The menu counts from 0 and the parameter's plain value from 1.
        harmonizer->setGlobal(kParamMidiChannel, norm(kParamMidiChannel, entryOf() + 1), false);
    } else if (tag == kParamTune) {
        harmonizer->setGlobal(kParamTune, value, false);
    } else if (tag == kParamInputGain) {
        harmonizer->setGlobal(kParamInputGain, value, true);
    } else if (tag == kParamPresetHotkey) {
        harmonizer->setGlobal(kParamPresetHotkey, norm(kParamPresetHotkey, entryOf()), false);
    } else if (tag == kParamDirect || tag == kParamDual ||
               (voiceSlotOf(tag) >= 1 && voiceFieldOf(tag) == kVoiceOn)) {
        // During a solo the voice switches cannot be changed: the click is undone and the
        // parameter is left alone.
        if (anySoloOn())
            putBack();
        else
            harmonizer->automate(tag, value);
    } else if (voiceSlotOf(tag) >= 1 && voiceFieldOf(tag) == kVoiceDual) {
        if (anySoloOn())
            putBack();
        else if (valueOf(tag - 1) < 0.5f)
            harmonizer->automate(tag, valueOf(tag)); // a voice that is off keeps its dual setting
        else
            harmonizer->automate(tag, value);
    } else if (isKnobTag(tag)) {
        if (shift)
            groupedKnobMove(tag, value);
        else
            harmonizer->automate(tag, value);
    } else if (voiceSlotOf(tag) >= 1 && voiceFieldOf(tag) == kVoiceScale) {
        harmonizer->automate(tag, norm(scaleRow(), scaleOfMenuChoice(dynamic_cast<COptionMenu*>(control))));
    } else if (tag >= kTagPage2ScaleMenu && tag < kTagPage2ScaleMenu + 4) {
        harmonizer->automate(voiceParam(tag - kTagPage2ScaleMenu + 1, kVoiceScale),
                             norm(scaleRow(), scaleOfMenuChoice(dynamic_cast<COptionMenu*>(control))));
    } else if (tag == kParamLink) {
        harmonizer->setGlobal(kParamLink, value, false);
    } else if ((tag >= kTagFieldBase && tag < kTagFieldBase + 25) || tag == kTagDirectLevelField ||
               tag == kTagDirectPanField || tag == kTagTuneField || tag == kTagInputGainField) {
        if (auto* field = dynamic_cast<CTextEdit*>(control)) commitField(tag, field);
    } else if (tag == kTagPageButton) {
        // Turns the page once per press. The latch ignores further reports of a high value until
        // one below 0.5 releases it; without it, a held button would flip the pages back and
        // forth.
        if (!pageButtonLatched && value >= 0.5f) {
            if (shownPage == 0)
                showUserScalePage();
            else
                showMainPage();
            pageButtonLatched = true;
        }
        if (value < 0.5f) pageButtonLatched = false;
    } else if (tag >= kTagPresetButton && tag < kTagPresetButton + 4) {
        if (value < 0.5f) {
            // The lit button stays lit: the preset is already chosen.
            control->setValue(1.0f);
            control->setDirty();
            postUpdate();
        } else {
            harmonizer->automate(kParamPreset, norm(kParamPreset, tag - kTagPresetButton));
        }
    } else if (tag >= kTagUserScaleColumn && tag < kTagUserScaleColumn + 12) {
        editUserScale(tag - kTagUserScaleColumn);
    } else if (tag >= kTagSoloButton && tag < kTagSoloButton + 5) {
        // At most one solo button stays lit: the others are cleared before the new slot, 0 to 4,
        // is sent. Releasing the lit one sends -1, which ends the solo.
        if (value >= 0.5f) {
            for (VoiceColumn& c : columns) {
                if (c.soloButton && c.soloButton != control && c.soloButton->getValue() >= 0.5f) {
                    c.soloButton->setValue(0.0f);
                    c.soloButton->setDirty();
                }
            }
            harmonizer->solo(tag - kTagSoloButton);
        } else {
            harmonizer->solo(-1);
        }
        refreshVoiceSwitches();
        postUpdate();
    } else if (tag == kTagCopyButton) {
        // The press copies and shows the notice as an extra menu entry; the return to 0 removes
        // it. copyDoneShown keeps a repeated report from copying twice or removing a real entry.
        if (value != 0.0f && !copyDoneShown && copyDestination) {
            sendCopyCommand();
            // Remembered before the notice is selected, so the release can put the user's choice
            // back.
            savedDestination = copyDestination->getCurrent();
            copyDestination->addEntry("COPY DONE");
            copyDestination->setCurrent(copyDestination->getNbEntries() - 1, true);
            copyDestination->setDirty();
            copyDoneShown = true;
        } else if (value == 0.0f && copyDoneShown && copyDestination) {
            // Relies on the notice still being the last entry.
            copyDestination->removeEntry(copyDestination->getNbEntries() - 1);
            copyDestination->setCurrent(savedDestination);
            copyDestination->setDirty();
            copyDoneShown = false;
        }
        postUpdate();
    } else if (tag == kTagCopySourceMenu) {
        refreshCopyTargets();
    }
}

// Answers 1 for every key while a frame exists, even one that matches no hotkey, and -1 without a
// frame.
int HarmonizerEditor::onKeyDown(KeyCode& key) {
    if (!frame) return -1;
    // A field being edited (or an open menu) takes typed keys before the hotkeys do.
    if (frame->getFocusView() && frame->onKeyDown(key) == 1) return 1;
    if (keyboardReach(key)) return 1;
    const int row = integerOf(kParamPresetHotkey);
    const int preset = matchHotkey(row, key.character, key.virt);
    if (preset < 0) return 1;
    // Skipped only if the plug-in and the window both have this preset; a window still showing
    // another one gets the change sent again.
    if (harmonizer->currentPreset() == preset && shownProgram == preset) return 1;
    harmonizer->automate(kParamPreset, norm(kParamPreset, preset));
    postUpdate();
    return 1;
}

} // namespace tolvane
