// Editing the user scales by dragging markers on the second page.
#include "EditorFixture.h"

#include "EditorTables.h"

namespace tolvane::test {
namespace {

using E = HarmonizerEditor;

// Sets up stored scales, shows the grid and drags markers by step and voice. Marker indices count
// voices from 0, while userEntry and userEntries count them from 1.
class UserScale : public EditorTest {
protected:
    // Voice m (0..3) on its user scale with the given offsets; key C unless told; second page.
    void userScale(int m, const std::vector<int>& offsets) {
        // Voice parameters lie 8 apart and 17 is the scale of the first voice, so m = 2 gives 33.
        setStored(8 * m + 17, norm(17, kScaleUser));
        for (int i = 0; i < 12; ++i) setStored(userScaleParam(m + 1, i), norm(47, offsets[std::size_t(i)]));
    }
    // Opens on the first page and switches to the grid. The logs are cleared last, so tests see
    // only what their own gestures cause.
    void showGrid() {
        open();
        click(E::kTagPageButton);
        ASSERT_EQ(editor->getShownPage(), 1);
        clearLogs();
    }
    int markerValue(int step, int m) { return editor->userScaleColumn(step)->markers[m].value; }
    CPoint markerAt(int step, int m) {
        // Columns start at 124 and are 34 wide. Step 2 with m = 1 gives 124 + 68 + 4 + 4 + 1 =
        // 201, the leftmost x that picks marker 1.
        return CPoint(124 + 34 * step + 4 + 4 * m + 1,
                      markerY(m, markerValue(step, m))); // stacked markers: pick m
    }
    // Starts from where the marker stands now, parked or not, and moves straight up or down in the
    // given number of mouse steps.
    void dragMarker(int step, int m, int toY, long modifiers = 0, int steps = 4) {
        const CPoint from = markerAt(step, m);
        headless::drag(frame(), from, CPoint(from.x, toY), modifiers, steps);
    }
    // Reads the entry as stored in the effect, not as shown, so tests can compare the two. Row 47
    // gives the range of the entries.
    int userEntry(int u, int step) {
        return int(corinParamTable[47].plainValue(stored(userScaleParam(u, step))));
    }
    std::vector<int> userEntries(int u) {
        std::vector<int> out;
        for (int i = 0; i < 12; ++i) out.push_back(userEntry(u, i));
        return out;
    }
};

const std::vector<int> kZero(12, 0);

// A built-in scale cannot be edited, so the first drag copies it into the voice's user scale,
// switches the voice to that and then moves the marker.
TEST_F(UserScale, DraggingReseedsAVoiceOnABuiltInScale) {
    setStored(voiceParam(2, kVoiceScale), norm(17, 10)); // "Low 5th|Modal 1"
    showGrid();
    EXPECT_EQ(markerValue(0, 1), -5);
    EXPECT_EQ(markerValue(1, 1), kUnsetMarker);
    dragMarker(0, 1, markerY(1, -4));
    EXPECT_FLOAT_EQ(stored(voiceParam(2, kVoiceScale)), norm(17, kScaleUser));
    // Step 0 went from -5 to -4; the other six steps of the scale keep their offsets, and the five
    // steps outside it are stored as 100, unset.
    EXPECT_EQ(userEntries(2), (std::vector<int>{-4, 100, -3, 100, -4, -5, 100, -3, 100, -4, 100, -4}));
    EXPECT_STREQ(editor->page2ScaleMenu(1)->getCaption(), "User 2");
    EXPECT_STREQ(editor->column(2).scaleMenu->getCaption(), "User 2");
    // The host hears nothing of the scale switch or the entries.
    EXPECT_TRUE(automation().empty());
    // Markers show the step's note plus its offset: step 2 with -3 stands at -1.
    EXPECT_EQ(markerValue(2, 1), 2 - 3);
    EXPECT_EQ(markerValue(1, 1), kUnsetMarker);
}

TEST_F(UserScale, ReseedingFillsTheWideGapsOfHarmonicMinor) {
    setStored(kParamKey, norm(kParamKey, 2));            // D
    setStored(voiceParam(3, kVoiceScale), norm(17, 15)); // "Low 5th|Harmonic Minor"
    showGrid();
    // The target is taken from the marker's own value, one note lower, since in D step 0 starts
    // from note 2.
    dragMarker(0, 2, markerY(2, markerValue(0, 2) - 1));
    // Harmonic minor leaves three semitones between steps 8 and 11. Steps 9 and 10 in that gap get
    // offsets, while 1, 4 and 6 stay unset.
    EXPECT_EQ(userEntries(3), (std::vector<int>{-6, 100, -3, -3, 100, -3, 100, -5, -3, -3, -4, -4}));
}

// An offset may be 12 at most. A move past that is dropped, so the marker stays at 12 instead of
// following the mouse.
TEST_F(UserScale, MovesBeyondAnOctaveAreRefused) {
    std::vector<int> offsets = kZero;
    offsets[0] = 12;
    userScale(0, offsets);
    showGrid();
    dragMarker(0, 0, markerY(0, 14));
    EXPECT_EQ(markerValue(0, 0), 12);
    EXPECT_EQ(userEntry(1, 0), 12);
    dragMarker(0, 0, markerY(0, 10));
    EXPECT_EQ(markerValue(0, 0), 10);
    EXPECT_EQ(userEntry(1, 0), 10);
    // The neighbouring step must not move along in a drag without Shift.
    EXPECT_EQ(userEntries(1)[1], 0);
}

TEST_F(UserScale, ShiftMovesTheWholeScale) {
    userScale(0, kZero);
    showGrid();
    // Step 5 goes from 5 to 7, so all twelve offsets become 2.
    dragMarker(5, 0, markerY(0, 7), kShift);
    EXPECT_EQ(userEntries(1), std::vector<int>(12, 2));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(markerValue(i, 0), i + 2) << i;
    EXPECT_EQ(userEntries(2), kZero); // other voices untouched

    // One marker already an octave up: no marker of that voice moves.
    std::vector<int> offsets = kZero;
    offsets[3] = 12;
    // setStored does not tell the editor, so it is closed here and opened again to show the new
    // entries.
    editor->close();
    userScale(0, offsets);
    showGrid();
    dragMarker(5, 0, markerY(0, 6), kShift);
    // Moving by 1 would take step 3 from 12 to 13, and this one refusal holds back the whole
    // scale.
    EXPECT_EQ(userEntries(1), offsets);
    EXPECT_EQ(markerValue(5, 0), 5);
}

TEST_F(UserScale, ParkingAndUnparkingAMarker) {
    userScale(0, kZero);
    showGrid();
    // Height 390 lies below 360, where the keyboard ends, so the marker is parked and its entry
    // becomes 100.
    dragMarker(2, 0, 390);
    EXPECT_EQ(markerValue(2, 0), kUnsetMarker);
    EXPECT_EQ(editor->userScaleColumn(2)->lastDelta, -255);
    EXPECT_EQ(userEntry(1, 2), 100);
    EXPECT_EQ(userEntry(1, 3), 0);

    // Out of the parking box it enters an octave below its step's note.
    dragMarker(2, 0, markerY(0, 2), 0, 1);
    EXPECT_EQ(editor->userScaleColumn(2)->lastDelta, 255);
    EXPECT_EQ(markerValue(2, 0), 2 - 12);
    EXPECT_EQ(userEntry(1, 2), -12);
}

TEST_F(UserScale, KeyboardShowsTheDraggedNote) {
    userScale(0, kZero);
    showGrid();
    // The display is taken by its place in the page's control list; the cast catches a change of
    // that order.
    auto* keys = dynamic_cast<KeyboardNoteDisplay*>(editor->userScalePageControls()[5]);
    ASSERT_NE(keys, nullptr);
    std::vector<int> notes;
    // The display is hidden again on release, so its notes can be seen only from idle calls made
    // during the drag.
    headless::setIdleHook(frame(), [&] { notes.push_back(keys->getNote()); });
    dragMarker(4, 0, markerY(0, 7), 0, 3);
    // The hook refers to local variables of this test and must be gone before they are.
    headless::setIdleHook(frame(), nullptr);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), 4);
    EXPECT_EQ(notes.back(), 7);
    EXPECT_EQ(keys->getNote(), KeyboardNoteDisplay::kHidden);
    EXPECT_EQ(editor->userScaleColumn(4)->dragMarker, -1);
}

// Four markers share one height, so only the distance to the right can tell them apart: up to 4
// picks voice 0, then every 4 pixels the next, and from 13 on the last.
TEST_F(UserScale, StackedMarkersArePickedByHowFarRightTheClickIs) {
    for (int m = 0; m < 4; ++m) userScale(m, kZero);
    showGrid();
    const int left = 124 + 34 * 6;
    struct Case {
        int dx, voice;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {12, 2}, {13, 3}, {20, 3}};
    for (const Case& c : cases) {
        // The previous case moved one entry, so all are set back to 0 before the next drag.
        for (int m = 0; m < 4; ++m) userScale(m, kZero);
        editor->setParameter(47, 0.0f); // refresh the grid from the entries
        // With every offset 0, the four markers of step 6 stand on note 6; moving to note 7 raises
        // just one entry to 1.
        const CPoint from(left + 4 + c.dx, markerY(0, 6));
        headless::drag(frame(), from, CPoint(from.x, markerY(0, 7)), 0, 1);
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(userEntry(m + 1, 6), m == c.voice ? 1 : 0) << "dx " << c.dx << " voice " << m;
    }
}

TEST_F(UserScale, AClickThatMissesEveryMarkerDoesNothing) {
    userScale(0, kZero);
    showGrid();
    // Column 0 has its marker at height 245, far from where this drag starts and ends.
    headless::drag(frame(), CPoint(124 + 10, 100), CPoint(124 + 10, 150));
    EXPECT_TRUE(effect->calls.empty());
    EXPECT_TRUE(hostCalls().empty());
    EXPECT_EQ(userEntries(1), kZero);
    // Holding still on a marker changes nothing either.
    headless::drag(frame(), markerAt(3, 0), markerAt(3, 0));
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(UserScale, MidiVoicesShowNoMarkersAndGapsArePark) {
    setStored(kParamKey, norm(kParamKey, 4)); // E
    setStored(voiceParam(1, kVoiceScale), norm(17, kScaleMidi));
    setStored(voiceParam(2, kVoiceScale), norm(17, 20)); // "High 3rd|Modal 1"
    showGrid();
    for (int c = 0; c < 12; ++c) {
        UserScaleColumn* column = editor->userScaleColumn(c);
        // Reference notes wrap within the octave: in E, step 8 is (4 + 8) % 12 = 0.
        EXPECT_EQ(column->referenceValue, (4 + c) % 12) << c;
        EXPECT_FALSE(column->markers[0].shown);
        EXPECT_TRUE(column->markers[1].shown);
    }
    EXPECT_EQ(markerValue(0, 1), 4 + 4);
    // Steps 1 and 3 are not in the voice's scale, so they have no note to show.
    EXPECT_EQ(markerValue(1, 1), kUnsetMarker);
    EXPECT_EQ(markerValue(3, 1), kUnsetMarker);
    // Step 4 is note 8, and its offset of 3 puts the marker at 11.
    EXPECT_EQ(markerValue(4, 1), (4 + 4) % 12 + 3);

    // The key still moves the reference markers with h1 on MIDI; a new scale shows h1 again.
    effect->setParameter(kParamKey, norm(kParamKey, 7));
    EXPECT_EQ(editor->userScaleColumn(0)->referenceValue, 7);
    // Step 11 in key 7 wraps to (7 + 11) % 12 = 6.
    EXPECT_EQ(editor->userScaleColumn(11)->referenceValue, 6);
    effect->setParameter(voiceParam(1, kVoiceScale), norm(17, kScaleUnison));
    EXPECT_TRUE(editor->userScaleColumn(0)->markers[0].shown);
    // Unison adds nothing, so the marker stands on the key itself.
    EXPECT_EQ(markerValue(0, 0), 7);
}

} // namespace
} // namespace tolvane::test
