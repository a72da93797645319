// Editor lifecycle and layout: the controls of both pages, created in one fixed order.
#include "HarmonizerEditor.h"

#include "CorinParams.h"
#include "CorinPlugin.h"
#include "EditorSize.h"
#include "EditorTables.h"
#include "EditorText.h"
#include "HarmonyData.h"
#include "ScaleMenu.h"
#include "UserScaleControls.h"

#include <cstdio>
#include <cstring>

namespace tolvane {

namespace {
constexpr int kWindowWidth = kEditorWidth;
constexpr int kWindowHeight = kEditorHeight;
constexpr int kColumnY[5] = {0, 87, 173, 260, 346};
constexpr int kKnobX[HarmonizerEditor::kNumFields] = {244, 308, 374, 441, 508};
constexpr int kFirstBitmap = 128;
constexpr int kLastBitmap = 155;

void* rowData(int row) {
    return const_cast<ParamInfo*>(&corinParamTable[row]);
}

// A right click on the title opens it; it draws nothing of its own, so the panel looks as it did.
class TitleMenu final : public COptionMenu {
public:
    using COptionMenu::COptionMenu;
    void draw(CDrawContext*) override {}
    void mouse(CDrawContext* context, CPoint& where) override {
        if (context->getMouseButtons() & kRButton) COptionMenu::mouse(context, where);
    }
};
} // namespace

// The editor keeps a pointer to `control` but does not own it.
HarmonizerEditorLink* createHarmonizerEditor(HarmonizerControl& control) {
    return new HarmonizerEditor(control);
}

// The shell that asked for the editor registers it with its host, if its format has such a thing.
// No bitmap is decoded here: an effect whose editor never opens costs none of them. The panel's
// size is the backgrounds' size, known without them.
HarmonizerEditor::HarmonizerEditor(HarmonizerControl& control) : harmonizer(&control) {
    // No window: the core leaves its notes in the link's flags.
    setListening(false);
    opened = false;
    mainPage.clear();
    userScalePage.clear();
    scaleEntries.clear();
    setScale(100);
    resetEditorState();
}

int HarmonizerEditor::snapScale(int percent) {
    return CorinPlugin::snapEditorScale(percent);
}

int HarmonizerEditor::setScale(int percent) {
    hostScale = snapScale(percent);
    if (!opened) takeOpeningScale();
    return openingScale();
}

int HarmonizerEditor::openingScale() const {
    const int chosen = harmonizer->chosenEditorScale();
    return chosen != 0 ? snapScale(chosen) : hostScale;
}

// While open, too, the size the window is to have: a shell that asks right after a change of scale tells
// its host at once, and the window follows at the next idle.
bool HarmonizerEditor::getRect(EditorRect** out) {
    const int wanted = openingScale();
    if (!opened) scale = wanted;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(scaleToDevice(kWindowHeight, wanted));
    rect.right = static_cast<std::int16_t>(scaleToDevice(kWindowWidth, wanted));
    return AEffGUIEditor::getRect(out);
}

void HarmonizerEditor::takeOpeningScale() {
    scale = openingScale();
    EditorRect* unused = nullptr;
    getRect(&unused);
}

void HarmonizerEditor::reopenAtScale() {
    void* parent = systemWindow;
    const bool onUserScalePage = shownPage == 1;
    // Not close(): a solo goes on through the change of size.
    releaseWindow();
    AEffGUIEditor::close();
    takeOpeningScale();
    if (open(parent) && onUserScalePage) showUserScalePage();
}

HarmonizerEditor::~HarmonizerEditor() {
    // A host may destroy the effect with the window still open. The effect is half gone by now,
    // so tear the window down without telling it anything.
    if (opened || frame) releaseWindow();
}

void HarmonizerEditor::postUpdate() {
    if (onEditorThread())
        AEffGUIEditor::postUpdate();
    else if ((pendingRefresh.load(std::memory_order_relaxed) & kRefreshRedraw) == 0)
        // A redraw carries no value: one already waiting for the idle serves this one too.
        pendingRefresh.fetch_or(kRefreshRedraw);
}

// The returned menu carries one reference, which passes to the page list it is pushed into and is
// given back in releaseWindow.
COptionMenu* HarmonizerEditor::makeMenu(const CRect& r, int tag, CBitmap* face) {
    auto* menu = new COptionMenu(r, this, tag, face, face, 0);
    menu->setFont(kNormalFontVerySmall);
    menu->setFontColor(kYellowCColor);
    menu->setArrowRoom(COptionMenu::kFaceArrowRoom);
    return menu;
}

// Builds the menu with one name of look-ahead: each round adds `previous`, because only the name
// after it shows whether a group starts or ends. For "A|x", "A|y", "B", a sub-menu gets x and y as
// scales 0 and 1 and is attached under the title "A"; "B" then becomes entry 1 of the main menu,
// mapped to scale 2.
ScaleMenu* HarmonizerEditor::makeScaleMenu(const CRect& r, int tag, CBitmap* face, int voice) {
    auto* menu = new ScaleMenu(r, this, tag, face, face, 0);
    menu->setFont(kNormalFontVerySmall);
    menu->setFontColor(kYellowCColor);
    menu->setArrowRoom(COptionMenu::kFaceArrowRoom);

    // Names sharing a group prefix before '|' go into one sub-menu titled by that prefix; the
    // map turns (menu or sub-menu, entry) back into the scale index.
    char userName[16];
    std::snprintf(userName, sizeof userName, "User %d", voice);
    const char* previous = "";
    COptionMenu* subMenu = nullptr;
    COptionMenu* target = menu;
    // Runs one round past the last scale with an empty name, which adds the last entry and closes
    // a group still open.
    for (int k = 0; k <= kNumScales; ++k) {
        const char* current = k == kNumScales ? "" : k == kScaleUser ? userName : scaleNames[k];
        if (!subMenu && sameGroupPrefix(previous, current)) {
            // The sub-menu has the same tag as its parent, so a choice in either belongs to the
            // same control.
            subMenu = new COptionMenu(r, this, tag, nullptr, nullptr, 0);
            target = subMenu;
        }
        if (*previous) {
            const char* bar = std::strchr(previous, '|');
            target->addEntry(bar ? bar + 1 : previous);
            scaleEntries[{target, target->getNbEntries() - 1}] = k - 1;
        }
        if (subMenu && !sameGroupPrefix(previous, current)) {
            char title[64];
            const char* bar = std::strchr(previous, '|');
            std::size_t length = bar ? static_cast<std::size_t>(bar - previous) : std::strlen(previous);
            // Longer titles are cut to 63 characters to leave room for the terminator.
            if (length >= sizeof title) length = sizeof title - 1;
            std::memcpy(title, previous, length);
            title[length] = '\0';
            menu->addEntry(subMenu, title);
            // Gives up this routine's reference. The pointer lives on in scaleEntries as a key for
            // looking up choices.
            subMenu->forget();
            subMenu = nullptr;
            target = menu;
        }
        previous = current;
    }
    return menu;
}

void HarmonizerEditor::addKnobWithValueField(int x, int y, int knobTag, CBitmap* knobBitmap, int fieldTag,
                                             CTextEdit::TextEditConvert convert, void* convertData,
                                             CAnimKnob*& knob, CTextEdit*& field) {
    knob = new CAnimKnob(CRect(x, y, x + 44, y + 34), this, knobTag, 37, 34, knobBitmap, CPoint(21, 21));
    // A double-click or Ctrl-click goes back to the row's own default, not the middle of the travel.
    if (knobTag >= 0 && knobTag < kNumCorinParams) {
        knob->setDefaultValue(static_cast<float>(corinParamTable[knobTag].defaultValue()));
    }
    mainPage.push_back(knob);
    field = new CTextEdit(CRect(x + 7, y + 34, x + 34, y + 46), this, fieldTag, nullptr, nullptr, 0);
    field->setFont(kNormalFontVerySmall);
    field->setFontColor(kYellowCColor);
    field->setTextEditConvert(convert, convertData);
    mainPage.push_back(field);
}

bool HarmonizerEditor::open(void* parent) {
    if (opened) return true;
    claimEditorThread();
    // Before anything noted is cleared and the controls read their values: a change the core noted in a
    // flag because it did not yet see the window is in the first idle's refresh.
    setListening(true);
    takeOpeningScale();
    AEffGUIEditor::open(parent);
    CFrame* window = new CFrame(CRect(0, 0, kWindowWidth, kWindowHeight), parent, this, scale);
    // A host that gave a window must not believe an editor shows when none could be made on it.
    if (parent && window->isHeadless()) {
        window->forget();
        AEffGUIEditor::close();
        setListening(false);
        return false;
    }
    // Everything noted so far is in the refresh of the new window.
    pendingRefresh.store(0);
    takeRowRefresh();

    // Decoded now, or shared with an editor of another instance that has them.
    const auto artwork = static_cast<ScalePercent>(scale);
    mainBackground = new CBitmap(kMainBackground, artwork);
    userScaleBackground = new CBitmap(kUserScaleBackground, artwork);
    CBitmap* bitmaps[kLastBitmap - kFirstBitmap + 1] = {};
    for (int id = kFirstBitmap + 1; id <= kLastBitmap; ++id)
        if (id != kUserScaleBackground) bitmaps[id - kFirstBitmap] = new CBitmap(id, artwork);
    auto bitmap = [&](int id) { return bitmaps[id - kFirstBitmap]; };

    scaleEntries.clear();

    // Every column's fields read and write in h1's form (the level field has a converter of its own).
    const int fieldRows[kNumFields] = {fieldParam(1, kRandom), fieldParam(1, kFormant),
                                       fieldParam(1, kQuantise), -1, fieldParam(1, kPan)};
    const int knobBitmaps[kNumFields] = {kKnobBitmap, kKnobCentredBitmap, kKnobBitmap, kKnobBitmap,
                                         kKnobCentredBitmap};
    for (int i = 0; i < 5; ++i) {
        const int y = kColumnY[i];
        VoiceColumn& c = columns[i];
        const CRect soloRect = i == 0 ? CRect(10, 189, 266, 205) : CRect(10, y + 189, 86, y + 205);
        c.soloButton = new COnOffButton(soloRect, this, kTagSoloButton + i, bitmap(kSoloBitmap + i));
        mainPage.push_back(c.soloButton);
        if (i >= 1) {
            c.scaleMenu = makeScaleMenu(CRect(13, y + 158, 149, y + 170), voiceParam(i, kVoiceScale),
                                        bitmap(kScaleMenuBitmap), i);
            mainPage.push_back(c.scaleMenu);
            page2ScaleMenus[i - 1] = makeScaleMenu(CRect(221, 421 + 25 * i, 357, 433 + 25 * i),
                                                   kTagPage2ScaleMenu + i - 1, bitmap(kScaleMenuBitmap), i);
            userScalePage.push_back(page2ScaleMenus[i - 1]);
        }
        c.onButton = new COnOffButton(CRect(164, y + 150, 185, y + 181), this,
                                      i == 0 ? kParamDirect : voiceParam(i, kVoiceOn), bitmap(kSwitchBitmap));
        mainPage.push_back(c.onButton);
        c.dualButton =
            new COnOffButton(CRect(209, y + 150, 230, y + 181), this,
                             i == 0 ? kParamDual : voiceParam(i, kVoiceDual), bitmap(kSwitchBitmap));
        mainPage.push_back(c.dualButton);
        for (int f = 0; f < kNumFields; ++f) {
            const int knobTag = fieldParam(i, f);
            const bool level = f == kLevel;
            addKnobWithValueField(kKnobX[f], y + 140, knobTag, bitmap(knobBitmaps[f]),
                                  kTagFieldBase + 5 * i + f, level ? convertLevelText : convertValueText,
                                  level ? nullptr : rowData(fieldRows[f]), c.knobs[f], c.fields[f]);
        }
    }

    addKnobWithValueField(22, 140, kParamDirectLevel, bitmap(kKnobBitmap), kTagDirectLevelField,
                          convertLevelText, nullptr, directLevelKnob, directLevelField);
    addKnobWithValueField(89, 140, kParamDirectPan, bitmap(kKnobCentredBitmap), kTagDirectPanField,
                          convertValueText, rowData(voiceParam(1, kVoicePan)), directPanKnob, directPanField);
    addKnobWithValueField(374, 53, kParamInputGain, bitmap(kKnobGlobalBitmap), kTagInputGainField,
                          convertValueText, rowData(kParamInputGain), inputGainKnob, inputGainField);

    hotkeyMenu = makeMenu(CRect(14, 18, 128, 30), kParamPresetHotkey, bitmap(kHotkeyMenuBitmap));
    for (const char* name : hotkeyNames) hotkeyMenu->addEntry(name);
    mainPage.push_back(hotkeyMenu);

    midiChannelMenu = makeMenu(CRect(460, 88, 499, 100), kParamMidiChannel, bitmap(kMidiMenuBitmap));
    for (int channel = 1; channel <= 16; ++channel) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", channel);
        midiChannelMenu->addEntry(text);
    }
    mainPage.push_back(midiChannelMenu);

    keyMenu = makeMenu(CRect(460, 54, 499, 66), kParamKey, bitmap(kKeyMenuBitmap));
    for (const char* name : keyNames) keyMenu->addEntry(name);
    mainPage.push_back(keyMenu);

    page2KeyMenu = makeMenu(CRect(42, 483, 81, 495), kTagPage2KeyMenu, bitmap(kKeyMenuBitmap));
    for (const char* name : keyNames) page2KeyMenu->addEntry(name);
    userScalePage.push_back(page2KeyMenu);

    addKnobWithValueField(508, 53, kParamTune, bitmap(kKnobGlobalBitmap), kTagTuneField, convertValueText,
                          rowData(kParamTune), tuneKnob, tuneField);

    linkButton = new COnOffButton(CRect(344, 62, 365, 93), this, kParamLink, bitmap(kSwitchBitmap));
    mainPage.push_back(linkButton);

    const CRect nameRects[4] = {CRect(14, 54, 128, 66), CRect(173, 54, 287, 66), CRect(14, 93, 128, 105),
                                CRect(173, 93, 287, 105)};
    const CRect buttonRects[4] = {CRect(140, 44, 161, 75), CRect(299, 44, 320, 75), CRect(140, 83, 161, 114),
                                  CRect(299, 83, 320, 114)};
    for (int k = 0; k < 4; ++k) {
        auto* display = new CParamDisplay(nameRects[k], bitmap(kPresetNameBitmap), 0);
        display->setFont(kNormalFontVerySmall);
        display->setFontColor(kYellowCColor);
        display->setValue(static_cast<float>(k));
        display->setStringConvert(presetNameText, harmonizer);
        presetSlots[k].nameDisplay = display;
    }
    for (int k = 0; k < 4; ++k)
        presetSlots[k].selectButton =
            new COnOffButton(buttonRects[k], this, kTagPresetButton + k, bitmap(kSwitchBitmap));
    for (PresetSlot& slot : presetSlots) {
        mainPage.push_back(slot.nameDisplay);
        mainPage.push_back(slot.selectButton);
    }

    const CRect ledRects[3] = {CRect(421, 88, 435, 102), CRect(421, 73, 435, 87), CRect(421, 58, 435, 72)};
    for (int n = 0; n < 3; ++n) {
        levelLeds[n] =
            new CMovieBitmap(ledRects[n], this, -1, 2, 14, bitmap(kLevelLedBitmap + n), CPoint(0, 0));
        mainPage.push_back(levelLeds[n]);
    }

    keyboardDisplay = new KeyboardNoteDisplay(CRect(65, 56, 107, 351), this, -1, userScaleBackground,
                                              bitmap(kBlackKeyBitmap), bitmap(kWhiteKeyBitmap));
    userScalePage.push_back(keyboardDisplay);
    for (int k = 0; k < 12; ++k) {
        auto* step = new UserScaleColumn(
            CRect(124 + 34 * k, 56, 150 + 34 * k, 430), this, kTagUserScaleColumn + k, userScaleBackground,
            bitmap(kMarkerBitmap), bitmap(kMarkerBitmap + 1), bitmap(kMarkerBitmap + 2),
            bitmap(kMarkerBitmap + 3), bitmap(kReferenceMarkerBitmap), keyboardDisplay);
        step->step = k;
        userColumns[k] = step;
        userScalePage.push_back(step);
    }

    copyButton = new CKickButton(CRect(502, 438, 523, 458), this, kTagCopyButton, 20, bitmap(kPushBitmap),
                                 CPoint(0, 0));
    userScalePage.push_back(copyButton);
    copyPreset = makeMenu(CRect(386, 467, 522, 479), kTagCopyPresetMenu, bitmap(kCopyMenuBitmap));
    for (const char* text : {"PRESET 1", "PRESET 2", "PRESET 3", "PRESET 4"}) copyPreset->addEntry(text);
    userScalePage.push_back(copyPreset);
    copySource = makeMenu(CRect(386, 494, 522, 506), kTagCopySourceMenu, bitmap(kCopyMenuBitmap));
    for (const char* text : {"USER 1", "USER 2", "USER 3", "USER 4", "USER ALL", "SETTING 0", "SETTING 1",
                             "SETTING 2", "SETTING 3", "SETTING 4", "SETTING ALL"})
        copySource->addEntry(text);
    userScalePage.push_back(copySource);
    copyDestination = makeMenu(CRect(386, 521, 522, 533), kTagCopyDestinationMenu, bitmap(kCopyMenuBitmap));
    for (const char* text : {"USER 1", "USER 2", "USER 3", "USER 4"}) copyDestination->addEntry(text);
    userScalePage.push_back(copyDestination);

    // On both pages: straight into the frame, in no page list.
    pageButton =
        new CKickButton(CRect(239, 9, 260, 29), this, kTagPageButton, 20, bitmap(kPushBitmap), CPoint(0, 0));
    window->addView(pageButton);
    titleScaleMenu = new TitleMenu(CRect(kTitleLeft, kTitleTop, kTitleRight, kTitleBottom), this,
                                   kTagTitleMenu, nullptr, nullptr, 0);
    titleScaleMenu->setFont(kNormalFontVerySmall);
    for (const char* text : {"100 %", "150 %", "200 %"}) titleScaleMenu->addEntry(text);
    for (int k = 0; k < 3; ++k)
        if (kTitleScales[k] == scale) titleScaleMenu->setCurrent(k);
    window->addView(titleScaleMenu);

    frame = window;
    showMainPage();

    for (CBitmap* b : bitmaps)
        if (b) b->forget();
    opened = true;
    return true;
}

void HarmonizerEditor::close() {
    // Closing the window always ends a solo, even when it was never opened.
    harmonizer->solo(-1);
    if (!opened) return;
    releaseWindow();
    AEffGUIEditor::close();
}

void HarmonizerEditor::releaseWindow() {
    opened = false;
    setListening(false);
    // Unpublish the frame before the controls go, so other threads stop refreshing them.
    CFrame* window = frame;
    frame = nullptr;
    if (window) window->removeAll();
    for (CControl* control : mainPage) control->forget();
    for (CControl* control : userScalePage) control->forget();
    mainPage.clear();
    userScalePage.clear();
    if (pageButton) pageButton->forget();
    pageButton = nullptr;
    if (titleScaleMenu) titleScaleMenu->forget();
    titleScaleMenu = nullptr;
    keyFocus = nullptr;
    if (focusRing) focusRing->forget();
    focusRing = nullptr;
    if (pitchReadout) pitchReadout->forget();
    pitchReadout = nullptr;
    readoutText[0] = '\0';
    if (window) window->forget();
    for (CBitmap** background : {&mainBackground, &userScaleBackground}) {
        if (*background) (*background)->forget();
        *background = nullptr;
    }
    resetEditorState();
}

// Swaps the pages without destroying anything: both lists keep their references, so a control
// returns later with its state. The page button is in neither list and stays put.
void HarmonizerEditor::attachPage(std::vector<CControl*>& shown, std::vector<CControl*>& hidden) {
    for (CControl* control : hidden) frame->removeView(control);
    for (CControl* control : shown) frame->addView(control);
}

void HarmonizerEditor::showMainPage() {
    if (!frame) return;
    shownPage = 0;
    frame->setBackground(mainBackground);
    frame->setDirty();
    attachPage(mainPage, userScalePage);
    refreshPitchReadout();
    keepKeyFocus();
    refreshAll();
    postUpdate();
}

void HarmonizerEditor::showUserScalePage() {
    if (!frame) return;
    shownPage = 1;
    frame->setBackground(userScaleBackground);
    frame->setDirty();
    attachPage(userScalePage, mainPage);
    refreshPitchReadout();
    keepKeyFocus();
    refreshUserPageCaptions();
    refreshUserScaleColumns();
    postUpdate();
}

void HarmonizerEditor::resetEditorState() {
    shownProgram = -1;
    litLevelLeds = 0;
    for (VoiceColumn& c : columns) c = VoiceColumn{};
    directLevelKnob = directPanKnob = nullptr;
    directLevelField = directPanField = nullptr;
    hotkeyMenu = nullptr;
    pageButton = nullptr;
    titleScaleMenu = nullptr;
    midiChannelMenu = keyMenu = nullptr;
    tuneKnob = nullptr;
    tuneField = nullptr;
    for (CMovieBitmap*& led : levelLeds) led = nullptr;
    inputGainKnob = nullptr;
    inputGainField = nullptr;
    linkButton = nullptr;
    for (PresetSlot& slot : presetSlots) slot = PresetSlot{};
    for (UserScaleColumn*& c : userColumns) c = nullptr;
    for (ScaleMenu*& m : page2ScaleMenus) m = nullptr;
    page2KeyMenu = nullptr;
    keyboardDisplay = nullptr;
    copyButton = nullptr;
    copyPreset = copySource = copyDestination = nullptr;
    shownPage = 0;
    pageButtonLatched = false;
    scaleEntries.clear();
    lastCopySource = 0;
    copyDoneShown = false;
}

} // namespace tolvane
