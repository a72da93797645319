// A long seeded run of whatever a host and a user may do, in any order: the editor keeps its
// invariants and never crashes (the sanitizer run checks memory as well).
#include "EditorFixture.h"

#include "EditorTables.h"

#include <random>

namespace tolvane::test {
namespace {

using Stress = EditorTest;

// Each step makes one random call and then checks the whole state, so a failure names the step
// that caused it. The seed alone does not fix the run: how a distribution uses the generator, and
// the order in which two picks in one argument list are drawn, depend on the library and the
// compiler.
TEST_F(Stress, RandomHostCallsAndGesturesKeepTheInvariants) {
    std::mt19937 random(20261222);
    // Both bounds are included: pick(0, 11) has twelve outcomes.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    AEffect* record = effect->getAeffect();
    float silence[64] = {};
    float* in[2] = {silence, silence};
    float outL[64], outR[64];
    float* out[2] = {outL, outR};
    for (int step = 0; step < 3000; ++step) {
        const bool open = editor->isOpen();
        switch (pick(0, 11)) {
        case 0:
            // Opens three times in four, whatever the state, so opening an open editor and closing
            // a closed one both occur.
            record->dispatcher(record, pick(0, 3) ? effEditOpen : effEditClose, 0, 0, nullptr, 0.0f);
            break;
        case 1:
            record->dispatcher(record, effEditIdle, 0, 0, nullptr, 0.0f);
            break;
        case 2:
            // One key in four carries a virtual code, which can reach 300 and so exceed one byte.
            record->dispatcher(record, effEditKeyDown, pick(-2, 130), pick(0, 3) ? 0 : pick(0, 300), nullptr,
                               float(pick(0, 15)));
            break;
        case 3:
            // Index and value both stray outside their ranges on purpose; the loop at the end
            // checks that no stored value did.
            effect->setParameter(pick(-5, 170), std::uniform_real_distribution<float>(-0.5f, 1.5f)(random));
            break;
        case 4:
            effect->setProgram(pick(0, 3));
            break;
        case 5:
            for (float& x : silence) x = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
            effect->processReplacing(in, out, 64);
            break;
        case 6:
        case 7:
            // Two case labels share this body, so clicks come twice as often as the other calls.
            // The frame may only be used while the editor is open.
            if (open)
                headless::click(frame(), CPoint(pick(0, 563), pick(0, 555)), pick(0, 2) ? 0L : long(kShift));
            break;
        case 8:
            if (open)
                headless::drag(frame(), CPoint(pick(0, 563), pick(0, 555)),
                               CPoint(pick(0, 563), pick(0, 555)), pick(0, 1) ? long(kShift) : 0L,
                               pick(1, 6));
            break;
        case 9:
            if (open && editor->getShownPage() == 0)
                headless::click(frame(), centre(HarmonizerEditor::kTagPageButton));
            break;
        case 10:
            if (open && editor->getShownPage() == 1) {
                const int k = pick(0, 11);
                UserScaleColumn* column = editor->userScaleColumn(k);
                const int m = pick(0, 3);
                // Starts on marker m where it stands now, so the drag grips it even when it is
                // unset.
                const CPoint from(column->getViewSize().left + 5 + 4 * m,
                                  markerY(m, column->markers[m].value));
                headless::drag(frame(), from, CPoint(from.x, pick(40, 420)), pick(0, 1) ? long(kShift) : 0L,
                               pick(1, 5));
            }
            break;
        default:
            editor->showInputLevel(pick(-1, 4));
            break;
        }
        if (editor->isOpen()) {
            ASSERT_NE(editor->getFrame(), nullptr);
            ASSERT_EQ(editor->mainPageControls().size(), 92u);
            ASSERT_EQ(editor->userScalePageControls().size(), 22u);
            // The page's controls, the page button and the title's menu; the readout while it shows a note.
            const bool readout = editor->pitchReadoutView() && frame().isChild(editor->pitchReadoutView());
            ASSERT_EQ(readout, *editor->pitchReadoutText() != '\0') << "step " << step;
            // 92 + 2 on the main page, 22 + 2 on the other.
            ASSERT_EQ(frame().getNbViews(), (editor->getShownPage() == 0 ? 94 : 24) + (readout ? 1 : 0))
                << "step " << step;
        } else {
            ASSERT_EQ(editor->getFrame(), nullptr);
            ASSERT_TRUE(editor->mainPageControls().empty());
        }
        for (int p = 0; p < 104; ++p) {
            const float v = effect->getParameter(p);
            // A NaN fails both comparisons, so it is caught too.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << p << " step " << step;
        }
    }
}

} // namespace
} // namespace tolvane::test
