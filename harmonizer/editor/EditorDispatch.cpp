// What each control does when the user moves it, and the preset hotkeys.
#include "HarmonizerEditor.h"

#include "AudioEffectX.h"
#include "CorinPlugin.h"
#include "EditorTables.h"
#include "EditorText.h"
#include "HarmonyData.h"
#include "ScaleMenu.h"
#include "UserScaleControls.h"

#include <algorithm>

namespace tolvane {

namespace {
float norm(int row, double plain) { return static_cast<float>(corinParamTable[row].normalizedValue(plain)); }

bool isKnobTag(int tag) {
    if (tag == kParamDirectLevel || tag == kParamDirectPan)
        return true;
    if (tag >= kParamDualRandom && tag <= kParamDualPan)
        return true;
    if (tag >= kParamVoiceBase && tag < kParamUserScaleBase)
        return (tag - kParamVoiceBase) % 8 >= kVoiceRandom;
    return false;
}

// random, formant, quantise, level or pan (0..4) of a knob tag.
int knobQuantity(int tag) {
    if (tag == kParamDirectLevel)
        return HarmonizerEditor::kLevel;
    if (tag == kParamDirectPan)
        return HarmonizerEditor::kPan;
    if (tag >= kParamDualRandom && tag <= kParamDualPan)
        return tag - kParamDualRandom;
    return (tag - kParamVoiceBase) % 8 - kVoiceRandom;
}
} // namespace

// The five all-presets setters are not host parameters: apply through the setter and tell the
// host about the parameter it stands for, never about an index beyond its 96.
void HarmonizerEditor::automateGlobal(int setter, int parameter, float value) {
    fx->setParameter(setter, value);
    fx->callHost(audioMasterAutomate, parameter, 0, nullptr, value);
}

void HarmonizerEditor::groupedKnobMove(int tag, float value) {
    const float delta = value - valueOf(tag);
    const int q = knobQuantity(tag);
    int order[6];
    int count = 0;
    order[count++] = kParamDualRandom + q;
    if (q == kLevel)
        order[count++] = kParamDirectLevel;
    if (q == kPan)
        order[count++] = kParamDirectPan;
    for (int voice = 1; voice <= 4; ++voice)
        order[count++] = voiceParam(voice, kVoiceRandom + q);
    for (int i = 0; i < count; ++i)
        fx->setParameterAutomated(order[i], std::clamp(valueOf(order[i]) + delta, 0.0f, 1.0f));
}

void HarmonizerEditor::commitField(int tag, const CTextEdit* field) {
    const char* text = field->getText();
    if (tag >= kTagFieldBase && tag < kTagFieldBase + 25) {
        const int c = (tag - kTagFieldBase) / 5;
        const int f = (tag - kTagFieldBase) % 5;
        const int row = 18 + f;
        const int p = c == 0 ? kParamDualRandom + f : 8 * c + 10 + f;
        const double x = f == kLevel ? levelGainOfText(text) : readNumber(text);
        fx->setParameterAutomated(p, norm(row, x));
    } else if (tag == kTagDirectLevelField) {
        fx->setParameterAutomated(kParamDirectLevel, norm(kParamDirectLevel, levelGainOfText(text)));
    } else if (tag == kTagDirectPanField) {
        fx->setParameterAutomated(kParamDirectPan, norm(kParamDirectPan, readNumber(text)));
    } else if (tag == kTagTuneField) {
        automateGlobal(kSetTune, kParamTune, norm(kParamTune, readNumber(text)));
    } else if (tag == kTagInputGainField) {
        automateGlobal(kSetInputGain, kParamInputGain, norm(kParamInputGain, readNumber(text)));
    }
}

void HarmonizerEditor::editUserScale(int k) {
    UserScaleColumn* column = userColumns[k];
    if (!column)
        return;
    const int m = column->dragMarker;
    if (m < 0 || m > 3)
        return;
    const int d = column->lastDelta;
    const int key = integerOf(kParamKey);
    const int scaleParam = 8 * m + 17;
    const int s = integerOf(scaleParam);
    auto r = [key](int i) { return (key + i) % 12; };
    auto marker = [this, m](int i) -> int& { return userColumns[i]->markers[m].value; };
    for (UserScaleColumn* c : userColumns)
        if (!c)
            return;

    bool reseeded = false;
    if (s != kScaleUser) {
        // The voice moves to its user scale, seeded from the scale it had.
        const int kept = marker(k);
        fx->setParameter(scaleParam, norm(17, kScaleUser));
        int offsets[12];
        parseScaleString(s >= 0 && s < kNumScales ? scaleStrings[s] : "", offsets, false);
        for (int i = 0; i < 12; ++i) {
            const int value = i == k ? kept : offsets[i] == kScaleGap ? kUnsetMarker : r(i) + offsets[i];
            if (marker(i) != value) {
                marker(i) = value;
                userColumns[i]->setDirty();
            }
        }
        reseeded = true;
    }

    bool group = column->shiftHeld && d != 255 && d != -255;
    const bool wide = reseeded || group;

    if (d == 255) {
        const int value = r(k) - 12; // a marker enters one octave below its step's note
        if (marker(k) != value) {
            marker(k) = value;
            column->setDirty();
        }
    } else {
        bool refused = false;
        for (int i = group ? 0 : k; i <= (group ? 11 : k) && !refused; ++i) {
            if (marker(i) == kUnsetMarker)
                continue;
            const int v = marker(i) + (i != k ? d : 0);
            refused = v - r(i) < -12 || v - r(i) > 12;
        }
        if (refused) {
            marker(k) -= d;
            if (d != 0)
                column->setDirty();
            group = false;
        }
    }

    // Each write comes back through the effect and refreshes the grid from the stored entries,
    // so work from the markers as they stand now.
    int start[12];
    for (int i = 0; i < 12; ++i)
        start[i] = marker(i);
    for (int i = wide ? 0 : k; i <= (wide ? 11 : k); ++i) {
        const int param = userScaleParam(m + 1, i);
        if (start[i] == kUnsetMarker) {
            fx->setParameter(param, norm(kParamUserScaleBase, kScaleGap));
            continue;
        }
        const int value = group && i != k ? start[i] + d : start[i];
        if (marker(i) != value) {
            marker(i) = value;
            userColumns[i]->setDirty();
        }
        fx->setParameter(param, norm(kParamUserScaleBase, value - r(i)));
    }
}

void HarmonizerEditor::valueChanged(CDrawContext* context, CControl* control) {
    if (!frame || !control)
        return;
    const int tag = control->getTag();
    const float value = control->getValue();
    const bool shift = context && (context->getMouseButtons() & kShift) != 0;
    auto entryOf = [control]() {
        auto* menu = dynamic_cast<COptionMenu*>(control);
        return menu ? menu->getCurrent() : 0;
    };
    auto putBack = [control, value]() {
        control->setValue(1.0f - value);
        control->setDirty();
    };

    if (tag == kParamKey || tag == kTagPage2KeyMenu) {
        fx->setParameterAutomated(kParamKey, norm(kParamKey, entryOf()));
    } else if (tag == kParamMidiChannel) {
        fx->setParameter(kSetMidiChannel, norm(kParamMidiChannel, entryOf() + 1));
    } else if (tag == kParamTune) {
        fx->setParameter(kSetTune, value);
    } else if (tag == kParamInputGain) {
        automateGlobal(kSetInputGain, kParamInputGain, value);
    } else if (tag == kParamPresetHotkey) {
        fx->setParameter(kSetPresetHotkey, norm(kParamPresetHotkey, entryOf()));
    } else if (tag == kParamDirect || tag == kParamDual ||
               (tag >= kParamVoiceBase && tag < kParamUserScaleBase && (tag - kParamVoiceBase) % 8 == kVoiceOn)) {
        if (anySoloOn())
            putBack();
        else
            fx->setParameterAutomated(tag, value);
    } else if (tag >= kParamVoiceBase && tag < kParamUserScaleBase && (tag - kParamVoiceBase) % 8 == kVoiceDual) {
        if (anySoloOn())
            putBack();
        else if (valueOf(tag - 1) < 0.5f)
            fx->setParameterAutomated(tag, valueOf(tag)); // a voice that is off keeps its dual setting
        else
            fx->setParameterAutomated(tag, value);
    } else if (isKnobTag(tag)) {
        if (shift)
            groupedKnobMove(tag, value);
        else
            fx->setParameterAutomated(tag, value);
    } else if (tag >= kParamVoiceBase && tag < kParamUserScaleBase && (tag - kParamVoiceBase) % 8 == kVoiceScale) {
        fx->setParameterAutomated(tag, norm(17, scaleOfMenuChoice(dynamic_cast<COptionMenu*>(control))));
    } else if (tag >= kTagPage2ScaleMenu && tag < kTagPage2ScaleMenu + 4) {
        fx->setParameterAutomated(8 * (tag - 143) + 9, norm(17, scaleOfMenuChoice(dynamic_cast<COptionMenu*>(control))));
    } else if (tag == kParamLink) {
        fx->setParameter(kSetLink, value);
    } else if ((tag >= kTagFieldBase && tag < kTagFieldBase + 25) || tag == kTagDirectLevelField ||
               tag == kTagDirectPanField || tag == kTagTuneField || tag == kTagInputGainField) {
        if (auto* field = dynamic_cast<CTextEdit*>(control))
            commitField(tag, field);
    } else if (tag == kTagPageButton) {
        if (!pageButtonLatched && value >= 0.5f) {
            if (shownPage == 0)
                showUserScalePage();
            else
                showMainPage();
            pageButtonLatched = true;
        }
        if (value < 0.5f)
            pageButtonLatched = false;
    } else if (tag >= kTagPresetButton && tag < kTagPresetButton + 4) {
        if (value < 0.5f) {
            // The lit button stays lit: the preset is already chosen.
            control->setValue(1.0f);
            control->setDirty();
            postUpdate();
        } else {
            fx->setParameterAutomated(kParamPreset, norm(kParamPreset, tag - kTagPresetButton));
        }
    } else if (tag >= kTagUserScaleColumn && tag < kTagUserScaleColumn + 12) {
        editUserScale(tag - kTagUserScaleColumn);
    } else if (tag >= kTagSoloButton && tag < kTagSoloButton + 5) {
        if (value >= 0.5f) {
            for (VoiceColumn& c : columns) {
                if (c.soloButton && c.soloButton != control && c.soloButton->getValue() >= 0.5f) {
                    c.soloButton->setValue(0.0f);
                    c.soloButton->setDirty();
                }
            }
            fx->setParameter(kSoloVoice, static_cast<float>(tag - kTagSoloButton));
        } else {
            fx->setParameter(kSoloVoice, -1.0f);
        }
        refreshVoiceSwitches();
        postUpdate();
    } else if (tag == kTagCopyButton) {
        if (value != 0.0f && !copyDoneShown && copyDestination) {
            sendCopyCommand();
            savedDestination = copyDestination->getCurrent();
            copyDestination->addEntry("COPY DONE");
            copyDestination->setCurrent(copyDestination->getNbEntries() - 1, true);
            copyDestination->setDirty();
            copyDoneShown = true;
        } else if (value == 0.0f && copyDoneShown && copyDestination) {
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

int HarmonizerEditor::onKeyDown(VstKeyCode& key) {
    if (!frame)
        return -1;
    // A field being edited (or an open menu) takes typed keys before the hotkeys do.
    if (frame->getFocusView() && frame->onKeyDown(key) == 1)
        return 1;
    const int row = integerOf(kParamPresetHotkey);
    const int preset = matchHotkey(row, key.character, key.virt);
    if (preset < 0)
        return 1;
    if (fx->getProgram() == preset && shownProgram == preset)
        return 1;
    fx->setParameterAutomated(kParamPreset, norm(kParamPreset, preset));
    postUpdate();
    return 1;
}

} // namespace tolvane
