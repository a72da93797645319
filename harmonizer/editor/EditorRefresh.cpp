// Bringing the controls in line with the effect. The refresh routines run on the editor's own
// thread only: changes from other threads (the audio thread for a MIDI program change, automation)
// arrive as bits that the next idle turns into these refreshes. They only set values, texts,
// captions, marker fields and dirty flags; the frame draws in the idle.
#include "HarmonizerEditor.h"

#include "CorinPlugin.h"
#include "EditorTables.h"
#include "EditorText.h"
#include "HarmonyData.h"
#include "ScaleMenu.h"
#include "UserScaleControls.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace tolvane {

float HarmonizerEditor::valueOf(int index) const {
    return harmonizer->parameter(index);
}

// The table turns the stored value into plain units, and the cast then drops any fraction toward
// zero, so a plain 2.9 counts as 2.
int HarmonizerEditor::integerOf(int index) const {
    return static_cast<int>(corinParamTable[index].plainValue(valueOf(index)));
}

void HarmonizerEditor::textOf(int index, char* text, std::size_t size) const {
    corinParamTable[index].formatValue(valueOf(index), text, size);
}

// Either pointer may be null, and whichever control exists is still set. The value is read back
// from the effect, so the knob and the field show the same stored number.
void HarmonizerEditor::setKnobAndField(CAnimKnob* knob, CTextEdit* field, int index) {
    if (knob) knob->setValue(valueOf(index));
    if (!field) return;
    // While the user types, the field keeps the typing and only what Escape restores changes.
    char text[kMaxTextLength + 1];
    textOf(index, text, sizeof text);
    field->setText(text);
}

bool HarmonizerEditor::onEditorThread() const {
    // Until an editor opens no thread is the editor's, and a host's automation need not ask which it is.
    const std::thread::id claimed = editorThread.load(std::memory_order_relaxed);
    return claimed != std::thread::id() && claimed == std::this_thread::get_id();
}

// Each idle calls this again, so ownership follows whichever thread does the idling. Relaxed order
// is enough because the id travels alone and publishes no other data.
void HarmonizerEditor::claimEditorThread() {
    editorThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

// The first match wins, so the parameters named one by one are settled before the slot tests
// further down see them. A result of 0 means that no control follows the parameter.
std::uint32_t HarmonizerEditor::refreshOfParameter(int index) {
    if (index == kParamPreset) return kRefreshSoloOff;
    if (index == kParamKey || index == kTagPage2KeyMenu) return kRefreshKeys;
    if (index == kParamMidiChannel || index == kParamTune || index == kParamInputGain ||
        index == kParamPresetHotkey || index == kParamLink)
        return kRefreshGlobals;
    if (index == kParamDirect || index == kParamDual) return kRefreshSwitches;
    if (voiceSlotOf(index) == kGroupDirectDual && fieldOfParam(index) >= 0) return kRefreshColumn0;
    if (voiceSlotOf(index) >= 1) {
        const int voice = voiceSlotOf(index);
        const int field = voiceFieldOf(index);
        if (field == kVoiceOn || field == kVoiceDual) return kRefreshSwitches;
        // A voice's scale appears in three places: its column's menu caption, the user page's
        // caption and the marker grid. Voice 2, for example, gives kRefreshColumn0 << 2 together
        // with the two page bits.
        if (field == kVoiceScale) return (kRefreshColumn0 << voice) | kRefreshCaptions | kRefreshScaleGrid;
        return kRefreshColumn0 << voice;
    }
    if (userScaleOf(index) > 0) return kRefreshUserEntries;
    return 0;
}

// The parameter table is constant-initialised, so the rules can read it while this is made.
const std::array<std::uint32_t, kNumCorinParams> HarmonizerEditor::kRowRefresh = [] {
    std::array<std::uint32_t, kNumCorinParams> bits{};
    for (int i = 0; i < kNumCorinParams; ++i) bits[static_cast<std::size_t>(i)] = refreshOfParameter(i);
    return bits;
}();

// Runs the refreshes named by the bits and returns whether the caller should post an update. It
// posts nothing itself, and without a frame the bits passed in have no effect.
bool HarmonizerEditor::applyRefresh(std::uint32_t bits) {
    if (!frame) return false;
    bool changed = false;
    // The solo buttons are cleared before the switches are refreshed, because refreshVoiceSwitches
    // reads their values. In the other order, a mask holding both bits would light the on and dual
    // buttons from the old solos.
    if (bits & kRefreshSoloOff) {
        for (VoiceColumn& c : columns) {
            if (c.soloButton) {
                c.soloButton->setValue(0.0f);
                c.soloButton->setDirty();
            }
        }
        changed = true;
    }
    // The refresh call stands left of the || here and in the lines below. With changed on the
    // left, short-circuiting would skip every refresh after the first one that reported a change.
    if (bits & kRefreshGlobals) changed = refreshGlobalControls() || changed;
    if (bits & kRefreshKeys) changed = refreshKeyMenus() || changed;
    if (bits & kRefreshSwitches) changed = refreshVoiceSwitches() || changed;
    for (int v = 0; v < 5; ++v)
        if (bits & (kRefreshColumn0 << v)) changed = refreshVoiceColumn(v) || changed;
    if (bits & kRefreshCaptions) changed = refreshUserPageCaptions() || changed;
    // Edited user-scale entries matter only while page 1 is shown, whereas the grid bit refreshes
    // the columns on whatever page is up.
    if ((bits & kRefreshScaleGrid) || ((bits & kRefreshUserEntries) && shownPage == 1))
        changed = refreshUserScaleColumns() || changed;
    if (bits & kRefreshPresetButtons) changed = showProgram() || changed;
    for (int k = 0; k < 4; ++k)
        if (bits & (kRefreshPresetName0 << k)) changed = showPresetName(k) || changed;
    // The redraw bit asks for an update even when no refresh ran, as for a parameter whose rule
    // gives 0.
    return changed || (bits & kRefreshRedraw) != 0;
}

// The passed value is ignored, since the refreshes read the effect's stored one. On the editor's
// thread the controls change at once; on another thread only a flag is left for the next idle. A
// table parameter marks its own row, and any other index goes straight into the shared mask.
void HarmonizerEditor::setParameter(int index, float) {
    if (!onEditorThread()) {
        // The value is stored before the call: the release makes it visible with the flag.
        if (index >= 0 && index < kNumCorinParams)
            noteRow(index);
        else
            pendingRefresh.fetch_or(refreshOfParameter(index) | kRefreshRedraw);
        return;
    }
    if (applyRefresh(refreshOfParameter(index))) postUpdate();
}

// Only looks at the flags and leaves them set, so asking through pendingRefreshes loses nothing;
// takeRowRefresh is the one that clears them.
std::uint32_t HarmonizerEditor::notedRowRefresh() const {
    std::uint32_t bits =
        redrawNoted.load(std::memory_order_relaxed) != 0 ? std::uint32_t{kRefreshRedraw} : 0u;
    for (std::size_t i = 0; i < pendingRow.size(); ++i)
        if (pendingRow[i].load(std::memory_order_relaxed) != 0) bits |= kRowRefresh[i] | kRefreshRedraw;
    return bits;
}

// Each flag is cleared before applyRefresh reads the values. A change that lands after the
// clearing sets its flag again and is picked up by the next idle; clearing after the read could
// lose it.
std::uint32_t HarmonizerEditor::takeRowRefresh() {
    std::uint32_t bits = 0;
    if (redrawNoted.load(std::memory_order_relaxed) != 0 &&
        redrawNoted.exchange(0, std::memory_order_acquire) != 0)
        bits |= kRefreshRedraw;
    for (std::size_t i = 0; i < pendingRow.size(); ++i) {
        std::atomic<std::uint8_t>& flag = pendingRow[i];
        // Looked at first: most rows are idle, and an exchange is a locked write.
        if (flag.load(std::memory_order_relaxed) != 0 && flag.exchange(0, std::memory_order_acquire) != 0)
            bits |= kRowRefresh[i] | kRefreshRedraw;
    }
    return bits;
}

std::uint32_t HarmonizerEditor::pendingRefreshes() const {
    return pendingRefresh.load() | notedRowRefresh();
}

void HarmonizerEditor::applyPending() {
    const std::uint32_t bits = pendingRefresh.exchange(0) | takeRowRefresh();
    if (bits != 0 && applyRefresh(bits)) AEffGUIEditor::postUpdate();
    // The level is a latest value and not a collected bit, so steps that come and go between two
    // idles are never shown. An unchanged level returns early, which makes the call cheap on every
    // idle.
    lightLevelLeds(pendingLevel.load(std::memory_order_relaxed));
}

namespace {

// The tracked note and the heard key in the panel's display colours; drawn only while there is one. A
// click starts key learning, which listens afresh.
class PitchReadout final : public CView {
public:
    explicit PitchReadout(HarmonizerControl& control)
        : CView(CRect(HarmonizerEditor::kReadoutLeft, HarmonizerEditor::kReadoutTop,
                      HarmonizerEditor::kReadoutRight, HarmonizerEditor::kReadoutBottom)),
          harmonizer(control) {
        setTransparency(true);
    }
    // Only the left button acts. The begin and end calls bracket the automation so that it forms
    // one complete edit gesture.
    void mouse(CDrawContext* context, CPoint&) override {
        if (!(context->getMouseButtons() & kLButton)) return;
        harmonizer.beginEdit(kParamKeyLearn);
        harmonizer.automate(kParamKeyLearn, 1.0f);
        harmonizer.endEdit(kParamKeyLearn);
    }
    // Text longer than 15 characters is cut to fit the buffer, terminator included.
    void show(const char* note) {
        std::snprintf(text, sizeof text, "%s", note);
        setDirty();
    }
    void draw(CDrawContext* context) override {
        context->setFillColor(CColor{24, 24, 24, 255});
        context->fillRect(size);
        context->setFont(kNormalFontVerySmall);
        context->setFontColor(kYellowCColor);
        context->drawString(text, size);
        setDirty(false);
    }

private:
    HarmonizerControl& harmonizer;
    char text[16] = "";
};

} // namespace

// Composes the text afresh each time and compares it with what was last shown, so the view is
// touched only on a difference. On any page but 0 the text stays empty, which takes the readout
// off the panel.
void HarmonizerEditor::refreshPitchReadout() {
    if (!frame) return;
    char text[sizeof readoutText] = "";
    if (shownPage == 0) {
        const bool learning = harmonizer->parameter(kParamKeyLearn) >= 0.5f;
        composeReadout(harmonizer->trackedNote(), learning ? kReadoutLearning : harmonizer->heardKey(), text,
                       sizeof text);
    }
    if (std::strcmp(text, readoutText) == 0) return;
    std::memcpy(readoutText, text, sizeof text);
    if (*text == '\0') {
        // The panel beneath shows again.
        if (pitchReadout && frame->isChild(pitchReadout)) frame->removeView(pitchReadout);
        frame->setDirty();
        return;
    }
    if (!pitchReadout) pitchReadout = new PitchReadout(*harmonizer);
    static_cast<PitchReadout*>(pitchReadout)->show(text);
    if (!frame->isChild(pitchReadout)) frame->addView(pitchReadout);
}

// The thread is claimed first so that calls made back into the editor during the refreshes count
// as its own. Pending changes are applied before the base class idles, which lets them be drawn in
// the same pass. Reopening comes last, so no other step of this idle follows it.
void HarmonizerEditor::idle() {
    claimEditorThread();
    if (frame) applyPending();
    refreshPitchReadout();
    AEffGUIEditor::idle();
    // A scale chosen in the title's menu, or one a restored state brought, changes the window's size.
    if (opened && openingScale() != scale) reopenAtScale();
}

// On another thread the result is false because nothing has been changed yet; the idle does it
// later. On the editor's thread the result tells the caller whether to redraw, as no update is
// posted here.
bool HarmonizerEditor::presetChanged() {
    if (!onEditorThread()) {
        pendingRefresh.fetch_or(kRefreshPresetButtons | kRefreshRedraw);
        return false;
    }
    return showProgram();
}

// shownProgram remembers the lit button, and an unchanged program returns early. Code that creates
// new buttons must therefore make shownProgram differ from the current preset first, or they are
// not set. A program outside 0..3 matches no button and turns all four off.
bool HarmonizerEditor::showProgram() {
    if (!frame) return false;
    const int p = harmonizer->currentPreset();
    if (p == shownProgram) return false;
    shownProgram = p;
    for (int k = 0; k < 4; ++k)
        if (presetSlots[k].selectButton) presetSlots[k].selectButton->setValue(k == p ? 1.0f : 0.0f);
    return true;
}

bool HarmonizerEditor::presetNameChanged(int program) {
    // The range is checked before the shift below, since a program past 3 would set a bit beyond
    // the four name bits and a negative shift is undefined.
    if (program < 0 || program > 3) return false;
    if (!onEditorThread()) {
        pendingRefresh.fetch_or((kRefreshPresetName0 << program) | kRefreshRedraw);
        return false;
    }
    return showPresetName(program);
}

bool HarmonizerEditor::showPresetName(int program) {
    if (!frame || program < 0 || program > 3) return false;
    CParamDisplay* display = presetSlots[program].nameDisplay;
    if (!display) return false;
    display->setValue(static_cast<float>(program));
    // The display's value is just the program number, which stays the same when the preset is
    // renamed, so the redraw has to be forced.
    display->setDirty();
    return true;
}

void HarmonizerEditor::showInputLevel(int step) {
    // The effect passes 0..3; anything else would walk off the three LEDs.
    noteInputLevel(step);
    if (onEditorThread()) lightLevelLeds(pendingLevel.load(std::memory_order_relaxed));
}

// Walks litLevelLeds one step at a time to n, touching only the LEDs that change. From 1 to 3 it
// lights entries 1 and 2; from 3 to 1 it darkens 2, then 1. n must be within 0..3, as the counter
// indexes the array. A missing LED is still counted, so both loops end.
void HarmonizerEditor::lightLevelLeds(int n) {
    if (!frame || !opened) return;
    if (n == litLevelLeds) return;
    while (litLevelLeds < n) {
        if (CMovieBitmap* led = levelLeds[litLevelLeds]) {
            led->setValue(1.0f);
            led->setDirty();
        }
        ++litLevelLeds;
    }
    while (litLevelLeds > n) {
        if (CMovieBitmap* led = levelLeds[litLevelLeds - 1]) {
            led->setValue(0.0f);
            led->setDirty();
        }
        --litLevelLeds;
    }
    postUpdate();
}

// Sets the columns, switches, global controls and preset displays without posting an update. The
// user page's captions and marker grid are not included and need their own refreshes.
void HarmonizerEditor::refreshAll() {
    if (!frame) return;
    for (int v = 0; v < 5; ++v) refreshVoiceColumn(v);
    refreshVoiceSwitches();
    refreshGlobalControls();
    showProgram();
    for (int k = 0; k < 4; ++k) showPresetName(k);
}

void HarmonizerEditor::setKeyMenus() {
    const int key = integerOf(kParamKey);
    if (keyMenu) keyMenu->setCurrent(key);
    if (page2KeyMenu) page2KeyMenu->setCurrent(key);
}

bool HarmonizerEditor::refreshGlobalControls() {
    if (!frame) return false;
    setKeyMenus();
    // Channels count from 1 and menu entries from 0, so channel 1 selects entry 0 and channel 16
    // entry 15.
    if (midiChannelMenu)
        midiChannelMenu->setCurrent(static_cast<int>(
            corinParamTable[kParamMidiChannel].plainValue(valueOf(kParamMidiChannel)) - 1.0));
    setKnobAndField(tuneKnob, tuneField, kParamTune);
    if (hotkeyMenu) hotkeyMenu->setCurrent(integerOf(kParamPresetHotkey));
    if (linkButton) linkButton->setValue(valueOf(kParamLink));
    setKnobAndField(inputGainKnob, inputGainField, kParamInputGain);
    return true;
}

bool HarmonizerEditor::refreshKeyMenus() {
    if (!frame) return false;
    setKeyMenus();
    // The grid's reference notes and marker values are built from the key, so a new key moves them
    // as well.
    if (shownPage == 1) refreshUserScaleColumns();
    return true;
}

bool HarmonizerEditor::refreshVoiceColumn(int v) {
    if (!frame || v < 0 || v > 4) return false;
    VoiceColumn& c = columns[v];
    // Column 0 is the direct and dual signal. It has no scale menu to caption but two extra direct
    // controls, so it returns before the voice parameters are looked up. Columns 1 to 4 are
    // voices, which scaleDisplayName counts from 0.
    if (v == 0) {
        setKnobAndField(directLevelKnob, directLevelField, kParamDirectLevel);
        setKnobAndField(directPanKnob, directPanField, kParamDirectPan);
        for (int f = 0; f < kNumFields; ++f) setKnobAndField(c.knobs[f], c.fields[f], fieldParam(0, f));
        return true;
    }
    const int scaleParam = voiceParam(v, kVoiceScale);
    if (c.scaleMenu) {
        char caption[kScaleNameCapacity];
        scaleDisplayName(caption, integerOf(scaleParam), v - 1, sizeof caption);
        c.scaleMenu->setCaption(caption);
    }
    for (int f = 0; f < kNumFields; ++f) setKnobAndField(c.knobs[f], c.fields[f], fieldParam(v, f));
    return true;
}

// Shows what is heard and not the bare parameters, which stay untouched. With voices 1 and 2 on
// and only voice 1 soloed, voice 1's button is lit and voice 2's is dark.
bool HarmonizerEditor::refreshVoiceSwitches() {
    if (!frame) return false;
    bool solo[5];
    bool any = false;
    for (int v = 0; v < 5; ++v) {
        solo[v] = columns[v].soloButton && columns[v].soloButton->getValue() >= 0.5f;
        any = any || solo[v];
    }
    for (int v = 0; v < 5; ++v) {
        bool a, b;
        if (v == 0) {
            a = valueOf(kParamDirect) >= 0.5f;
            b = valueOf(kParamDual) >= 0.5f;
        } else {
            a = valueOf(voiceParam(v, kVoiceOn)) >= 0.5f;
            // A voice's dual counts only while the voice is on, whereas direct and dual in column
            // 0 are independent of each other.
            b = a && valueOf(voiceParam(v, kVoiceDual)) >= 0.5f;
        }
        // The second half lights a soloed column whose switches are both off. If column 0 has dual
        // alone and is soloed, b keeps the on button dark and only the dual button lights.
        const bool on = (a && (solo[v] || !any)) || (!a && !b && solo[v]);
        // any == solo[v] holds in two cases: no column is soloed, or this one is.
        const bool dual = b && any == solo[v];
        if (columns[v].onButton) columns[v].onButton->setValue(on ? 1.0f : 0.0f);
        if (columns[v].dualButton) columns[v].dualButton->setValue(dual ? 1.0f : 0.0f);
        if (columns[v].soloButton) columns[v].soloButton->setDirty();
    }
    return true;
}

bool HarmonizerEditor::refreshUserPageCaptions() {
    if (!frame) return false;
    for (int m = 0; m < 4; ++m) {
        if (!page2ScaleMenus[m]) continue;
        char caption[kScaleNameCapacity];
        scaleDisplayName(caption, integerOf(voiceParam(m + 1, kVoiceScale)), m, sizeof caption);
        page2ScaleMenus[m]->setCaption(caption);
    }
    return true;
}

// Column c stands for the note c semitones above the key, and each voice has one marker in every
// column. Only columns whose reference or marker really changes are marked dirty.
bool HarmonizerEditor::refreshUserScaleColumns() {
    if (!frame) return false;
    const int key = integerOf(kParamKey);
    for (int c = 0; c < 12; ++c) {
        UserScaleColumn* column = userColumns[c];
        if (column && column->referenceValue != (key + c) % 12) {
            column->referenceValue = (key + c) % 12;
            column->setDirty();
        }
    }
    for (int m = 0; m < 4; ++m) {
        const int s = integerOf(voiceParam(m + 1, kVoiceScale));
        // This scale has no fixed offsets to show, so the voice's markers are hidden and the other
        // voices go on.
        if (s == kScaleMidi) {
            for (UserScaleColumn* column : userColumns) {
                if (column && column->markers[m].shown) {
                    column->markers[m].shown = false;
                    column->setDirty();
                }
            }
            continue;
        }
        int offsets[12];
        if (s == kScaleUser) {
            for (int i = 0; i < 12; ++i) offsets[i] = integerOf(userScaleParam(m + 1, i));
        } else {
            // The index is checked before the table is read, so a value outside it cannot reach
            // past scaleStrings.
            parseScaleString(s >= 0 && s < kNumScales ? scaleStrings[s] : "", offsets, true);
        }
        for (int c = 0; c < 12; ++c) {
            UserScaleColumn* column = userColumns[c];
            if (!column) continue;
            UserScaleColumn::Marker& marker = column->markers[m];
            // With key 9 and column 5 the reference is 14 % 12 = 2, and an offset of 4 puts the
            // marker at 6. A gap takes kUnsetMarker, which markerY places in a row below the
            // keyboard.
            const int value = offsets[c] == kScaleGap ? kUnsetMarker : (key + c) % 12 + offsets[c];
            // A hidden marker keeps its old value, so shown is tested too; otherwise one that
            // returns with the same value would stay hidden.
            if (!marker.shown || marker.value != value) {
                marker.shown = true;
                marker.value = value;
                column->setDirty();
            }
        }
    }
    return true;
}

// The destination list is rebuilt only when the source's category changes, so going from one
// single user scale to another keeps the chosen destination. The order of the entries matters,
// because sendCopyCommand works out the target from the entry's index.
void HarmonizerEditor::refreshCopyTargets() {
    if (!frame || !copySource || !copyDestination) return;
    const int s = copySource->getCurrent();
    if (copyItemCategory(s) != copyItemCategory(lastCopySource)) {
        copyDestination->setCurrent(0);
        copyDestination->removeAllEntry();
        switch (copyItemCategory(s)) {
        case 0:
            for (const char* text : {"USER 1", "USER 2", "USER 3", "USER 4"}) copyDestination->addEntry(text);
            break;
        case 1:
            copyDestination->addEntry("USER ALL");
            break;
        case 2:
            copyDestination->addEntry("SETTING 0");
            break;
        case 3:
            for (const char* text : {"SETTING 1", "SETTING 2", "SETTING 3", "SETTING 4"})
                copyDestination->addEntry(text);
            break;
        case 4:
            copyDestination->addEntry("SETTING ALL");
            break;
        default:
            break;
        }
        copyDestination->setDirty();
        postUpdate();
    }
    lastCopySource = s;
}

void HarmonizerEditor::sendCopyCommand() {
    if (!frame || !copyPreset || !copySource || !copyDestination) return;
    // The source preset is chosen before any copying, since the copy calls name only the items and
    // not the preset they come from.
    harmonizer->chooseCopySource(copyPreset->getCurrent());
    const int s = copySource->getCurrent();
    const int d = copyDestination->getCurrent();
    auto copyOne = [this](int from, int to) { harmonizer->copy(from, to); };
    switch (copyItemCategory(s)) {
    case 0:
        copyOne(s, d);
        break;
    case 1:
        for (int k = 0; k < 4; ++k) copyOne(k, k);
        break;
    case 2:
        copyOne(5, 5);
        break;
    case 3:
        // The list starts at SETTING 1, which is item 6. Source item 7 with destination entry 2
        // therefore copies 7 to 8.
        copyOne(s, d + 6);
        break;
    case 4:
        // Items 5 to 9 are SETTING 0 to SETTING 4, each copied onto its own number.
        for (int k = 5; k <= 9; ++k) copyOne(k, k);
        break;
    default:
        break;
    }
}

// The key pairs menu and entry because the same entry index can mean different scales in different
// menus. A null menu or an unknown entry gives 0, which a caller cannot tell from scale 0.
int HarmonizerEditor::scaleOfMenuChoice(COptionMenu* menu) const {
    if (!menu) return 0;
    const auto found = scaleEntries.find({menu, menu->getCurrent()});
    return found == scaleEntries.end() ? 0 : found->second;
}

bool HarmonizerEditor::anySoloOn() const {
    for (const VoiceColumn& c : columns)
        if (c.soloButton && c.soloButton->getValue() >= 0.5f) return true;
    return false;
}

} // namespace tolvane
