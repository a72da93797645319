// The harmonizer's window: a 564 x 556 bitmap panel with a main page (every voice, presets, key,
// tuning, input gain) and a user-scale page (the step grid, scale menus, key, copy section) that
// share one frame. The effect creates one editor for its whole life; the frame and controls exist
// only between open and close.
#pragma once

#include "CorinParams.h"
#include "HarmonizerControl.h"
#include "HarmonizerEditorLink.h"
#include "toolkit/Toolkit.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane {

class KeyboardNoteDisplay;
class ScaleMenu;
class UserScaleColumn;

class HarmonizerEditor : public AEffGUIEditor, public CControlListener, public HarmonizerEditorLink {
public:
    // Bitmap resources.
    enum : int {
        kMainBackground = 128,
        kSwitchBitmap = 129,
        kKnobBitmap = 130,
        kKnobCentredBitmap = 131,
        kKnobGlobalBitmap = 132,
        kPushBitmap = 133,
        kHotkeyMenuBitmap = 134,
        kPresetNameBitmap = 135,
        kMidiMenuBitmap = 136,
        kKeyMenuBitmap = 137,
        kScaleMenuBitmap = 138,
        kLevelLedBitmap = 139, // 139..141, lowest first
        kUserScaleBackground = 142,
        kMarkerBitmap = 143, // 143..146, h1..h4
        kReferenceMarkerBitmap = 147,
        kBlackKeyBitmap = 148,
        kWhiteKeyBitmap = 149,
        kSoloBitmap = 150, // 150..154, columns 0..4
        kCopyMenuBitmap = 155,
    };

    // Tags of the editor's own controls (0..95 are parameter indices).
    enum : int {
        kTagFieldBase = 97, // 97 + 5 column + field
        kTagDirectLevelField = 123,
        kTagDirectPanField = 124,
        kTagPageButton = 125,
        kTagTuneField = 126,
        kTagPresetButton = 127, // 127..130
        kTagInputGainField = 131,
        kTagUserScaleColumn = 132, // 132..143
        kTagPage2ScaleMenu = 144,  // 144..147
        kTagPage2KeyMenu = 148,
        kTagSoloButton = 153, // 153..157
        kTagCopyButton = 160,
        kTagCopyPresetMenu = 161,
        kTagCopySourceMenu = 162,
        kTagCopyDestinationMenu = 163,
        kTagTitleMenu = 164, // the title area's context menu: the window's scale
    };
    // The title area, on both pages: a right click there opens the scale menu.
    static constexpr int kTitleLeft = 273, kTitleTop = 5, kTitleRight = 558, kTitleBottom = 33;
    // Its entries' scales, in order.
    static constexpr int kTitleScales[3] = {100, 150, 200};

    enum Field { kRandom = 0, kFormant, kQuantise, kLevel, kPan, kNumFields };
    // The row behind field f of column c (0 the dual voice, 1..4 the harmony voices), found in the table by
    // the slot's member for that field; -1 for none.
    static int fieldParam(int column, int f);
    // The field of a row that a knob shows (the direct level and pan count as level and pan), or -1.
    static int fieldOfParam(int row);

    struct VoiceColumn {
        ScaleMenu* scaleMenu = nullptr; // none in column 0
        COnOffButton* onButton = nullptr;
        COnOffButton* dualButton = nullptr;
        CAnimKnob* knobs[kNumFields] = {};
        CTextEdit* fields[kNumFields] = {};
        COnOffButton* soloButton = nullptr;
    };

    struct PresetSlot {
        CParamDisplay* nameDisplay = nullptr;
        COnOffButton* selectButton = nullptr;
    };

    explicit HarmonizerEditor(HarmonizerControl& control);
    ~HarmonizerEditor() override;

    // The host's scale in percent: 100, 150 or 200 (any other value snaps to the nearest, the larger
    // on a tie). A scale the user chose in the title's menu, kept with the instance, goes before it.
    // The size getRect answers follows at once; an open window opens again at the new size at its next idle
    // (the shell then asks its host to follow).
    int setScale(int percent) override;
    // The scale of the open window, or the one the next open takes.
    int getScale() const { return opened ? scale : openingScale(); }
    bool getRect(EditorRect** rect) override;
    static int snapScale(int percent);

    // Answers false, with nothing left open, when the host gave a window and no real one could be made
    // on it. A null window gives a headless frame (tests, tools).
    bool open(void* parent) override;
    void close() override;
    // Applies what other threads noted (see setParameter), then the toolkit's idle.
    void idle() override;
    // These five may come from any thread. On the editor's own thread (the one that last opened or idled
    // it) they refresh the controls at once; from any other thread (the host's audio or automation
    // thread) they only note what changed in flags of this object, which lives as long as the effect,
    // and the next idle applies it: no other thread ever touches a control, the frame or the window.
    void setParameter(int index, float value) override;
    int onKeyDown(KeyCode& key) override;
    void postUpdate() override;
    void beginEdit(int index) override { harmonizer->beginEdit(index); }
    void endEdit(int index) override { harmonizer->endEdit(index); }
    void valueChanged(CDrawContext* context, CControl* control) override;

    bool presetChanged() override;
    bool presetNameChanged(int program) override;
    void showInputLevel(int step) override;

    void refreshAll();
    bool refreshGlobalControls();
    bool refreshKeyMenus();
    bool refreshVoiceColumn(int column);
    bool refreshVoiceSwitches();
    bool refreshUserScaleColumns();
    bool refreshUserPageCaptions();
    void refreshCopyTargets();
    void sendCopyCommand();
    int scaleOfMenuChoice(COptionMenu* menu) const;
    bool anySoloOn() const;
    void showMainPage();
    void showUserScalePage();
    void resetEditorState();

    // What a refresh touches, as bits: what setParameter from another thread leaves for the idle.
    enum : std::uint32_t {
        kRefreshSoloOff = 1u << 0,
        kRefreshGlobals = 1u << 1,
        kRefreshKeys = 1u << 2,
        kRefreshSwitches = 1u << 3,
        kRefreshColumn0 = 1u << 4, // 4..8: columns 0..4
        kRefreshCaptions = 1u << 9,
        kRefreshScaleGrid = 1u << 10,
        kRefreshUserEntries = 1u << 11, // the grid, only while the user-scale page is shown
        kRefreshPresetButtons = 1u << 12,
        kRefreshPresetName0 = 1u << 13, // 13..16: presets 0..3
        kRefreshRedraw = 1u << 17,
    };
    static std::uint32_t refreshOfParameter(int index);
    // refreshOfParameter of every host row, worked out once: automation asks on every call.
    static const std::array<std::uint32_t, kNumCorinParams> kRowRefresh;
    // What the next idle will refresh, rows included; nothing is taken.
    std::uint32_t pendingRefreshes() const;

    // Read access for tests and tools.
    bool isOpen() const override { return opened; }
    int getShownPage() const { return shownPage; }
    int getShownProgram() const { return shownProgram; }
    int getLitLevelLeds() const { return litLevelLeds; }
    const std::vector<CControl*>& mainPageControls() const { return mainPage; }
    const std::vector<CControl*>& userScalePageControls() const { return userScalePage; }
    const std::map<std::pair<const COptionMenu*, int>, int>& scaleEntryMap() const { return scaleEntries; }
    const VoiceColumn& column(int i) const { return columns[i]; }
    CKickButton* pageButtonControl() const { return pageButton; }
    UserScaleColumn* userScaleColumn(int step) const { return userColumns[step]; }
    ScaleMenu* page2ScaleMenu(int voice) const { return page2ScaleMenus[voice]; }
    COptionMenu* copyDestinationMenu() const { return copyDestination; }
    COptionMenu* copySourceMenu() const { return copySource; }
    COptionMenu* titleMenu() const { return titleScaleMenu; }
    // The control the keyboard focused (none until Tab is pressed), and the order Tab visits.
    CControl* keyFocusControl() const { return keyFocus; }
    std::vector<CControl*> focusOrder() const;
    CView* focusRingView() const;
    // The readout of the tracked note, in the frame only while it shows one (the main page).
    CView* pitchReadoutView() const { return pitchReadout; }
    const char* pitchReadoutText() const { return readoutText; }
    static constexpr int kReadoutLeft = 136, kReadoutTop = 16, kReadoutRight = 204, kReadoutBottom = 30;

private:
    // Shows the note the harmonizer tracks now, or takes the readout away.
    void refreshPitchReadout();
    // Keyboard reach (KeyboardReach.cpp): true when the key was one of its own.
    bool keyboardReach(const KeyCode& key);
    bool moveKeyFocus(bool back);
    bool stepKeyFocus(int steps);
    bool pressKeyFocus();
    void showKeyFocus();
    // After a page change: the focus stays where the page still has it.
    void keepKeyFocus();
    int shownScaleOf(const COptionMenu* menu) const;
    // The user's choice, else the host's scale.
    int openingScale() const;
    // The window's scale (and rect) from then on: the opening scale.
    void takeOpeningScale();
    // Opens the window again on its parent at the scale it should have, on the page it showed.
    void reopenAtScale();
    bool onEditorThread() const;
    void claimEditorThread();
    // Runs the refreshes named by `bits` in a fixed order; true when anything changed.
    bool applyRefresh(std::uint32_t bits);
    void applyPending();
    bool showProgram();
    bool showPresetName(int program);
    void lightLevelLeds(int step);

    float valueOf(int index) const;
    int integerOf(int index) const;
    void textOf(int index, char* text, std::size_t size) const;
    void setKnobAndField(CAnimKnob* knob, CTextEdit* field, int index);

    void addKnobWithValueField(int x, int y, int knobTag, CBitmap* knobBitmap, int fieldTag,
                               CTextEdit::TextEditConvert convert, void* convertData, CAnimKnob*& knob,
                               CTextEdit*& field);
    COptionMenu* makeMenu(const CRect& rect, int tag, CBitmap* face);
    ScaleMenu* makeScaleMenu(const CRect& rect, int tag, CBitmap* face, int voice);
    void attachPage(std::vector<CControl*>& shown, std::vector<CControl*>& hidden);
    // Detaches and releases every control and the frame, then clears the editor state.
    void releaseWindow();
    // Both key menus (main and user-scale page) show the current key.
    void setKeyMenus();

    void groupedKnobMove(int tag, float value);
    void editUserScale(int step);
    void commitField(int tag, const CTextEdit* field);

    HarmonizerControl* harmonizer;

    int scale = 100;     // of the open window, else what getRect last answered
    int hostScale = 100; // what the host asked for
    COptionMenu* titleScaleMenu = nullptr;
    CControl* keyFocus = nullptr;
    CView* focusRing = nullptr;    // a FocusRing, made on the first Tab, while open
    CView* pitchReadout = nullptr; // made when a note first shows, while open
    char readoutText[16] = "";
    CBitmap* mainBackground = nullptr; // while open
    CBitmap* userScaleBackground = nullptr;
    VoiceColumn columns[5];
    CAnimKnob* directLevelKnob = nullptr;
    CAnimKnob* directPanKnob = nullptr;
    CTextEdit* directLevelField = nullptr;
    CTextEdit* directPanField = nullptr;
    COptionMenu* hotkeyMenu = nullptr;
    CKickButton* pageButton = nullptr;
    COptionMenu* midiChannelMenu = nullptr;
    COptionMenu* keyMenu = nullptr;
    CAnimKnob* tuneKnob = nullptr;
    CTextEdit* tuneField = nullptr;
    CMovieBitmap* levelLeds[3] = {};
    CAnimKnob* inputGainKnob = nullptr;
    CTextEdit* inputGainField = nullptr;
    COnOffButton* linkButton = nullptr;
    PresetSlot presetSlots[4];
    UserScaleColumn* userColumns[12] = {};
    ScaleMenu* page2ScaleMenus[4] = {};
    COptionMenu* page2KeyMenu = nullptr;
    KeyboardNoteDisplay* keyboardDisplay = nullptr;
    CKickButton* copyButton = nullptr;
    COptionMenu* copyPreset = nullptr;
    COptionMenu* copySource = nullptr;
    COptionMenu* copyDestination = nullptr;
    std::int32_t shownProgram = -1;
    std::int32_t litLevelLeds = 0;
    bool opened = false;
    std::uint8_t shownPage = 0;
    std::vector<CControl*> mainPage;
    std::vector<CControl*> userScalePage;
    bool pageButtonLatched = false;
    std::map<std::pair<const COptionMenu*, int>, int> scaleEntries;
    std::int32_t lastCopySource = 0;
    std::int32_t savedDestination = 0;
    // "COPY DONE" is in the destination menu: a release removes it only then, and a press
    // reported twice while held adds it once.
    bool copyDoneShown = false;
    // Noted by other threads, taken by the idle.
    std::atomic<std::uint32_t> pendingRefresh{0};
    // A host row set from another thread is a flag of the link (pendingRow), a plain store each, so
    // automation pays no locked write per value. The refresh bits of the rows (and of a redraw the core
    // noted while no window was open) noted so far: looked at, or taken.
    std::uint32_t notedRowRefresh() const;
    std::uint32_t takeRowRefresh();
    // The thread that last opened or idled the editor; no thread's id before the first open. Compared
    // whole on every change from the effect, so no hash of it is taken.
    std::atomic<std::thread::id> editorThread{};
};

} // namespace tolvane
