#include "EditorFixture.h"

#include <cmath>
#include <sstream>

namespace tolvane::test {

::testing::AssertionResult sameCalls(const std::vector<ParamCall>& actual,
                                     const std::vector<ParamCall>& expected, float tolerance) {
    // Unequal lengths stop the loop before it starts, so expected[i] stays in range. A NaN value
    // is never within tolerance and counts as a difference.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].index == expected[i].index &&
               std::fabs(actual[i].value - expected[i].value) <= tolerance;
    if (same) return ::testing::AssertionSuccess();
    auto text = [](const std::vector<ParamCall>& calls) {
        std::ostringstream os;
        for (const ParamCall& c : calls) os << " (" << c.index << ", " << c.value << ")";
        return os.str();
    };
    return ::testing::AssertionFailure() << "calls" << text(actual) << "\n expected" << text(expected);
}

std::vector<HostCall>& EditorTest::hostCalls() {
    // Static, as the static host callback has no fixture to write to. clear() keeps the reserved
    // room, so up to 4096 calls are logged without allocating.
    static std::vector<HostCall> calls = [] {
        std::vector<HostCall> log;
        log.reserve(4096);
        return log;
    }();
    return calls;
}

VstIntPtr TOLVANE_VSTCALL EditorTest::hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                   void*, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        hostCalls().push_back({opcode, index, opt});
    if (opcode == audioMasterSizeWindow) {
        // The width comes in index and the height in value: 846 by 834 is logged as {opcode, 846,
        // 834.0f}.
        hostCalls().push_back({opcode, index, static_cast<float>(value)});
        return 1;
    }
    return 0;
}

void EditorTest::SetUp() {
    hostCalls().clear();
    effect = std::make_unique<RecordingEffect>(&EditorTest::hostCallback);
    editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    ASSERT_NE(editor, nullptr);
    clearLogs();
}

void EditorTest::TearDown() {
    // Destroyed before the log is emptied, so a host call made on the way out can't reach the next
    // test.
    effect.reset();
    hostCalls().clear();
}

void EditorTest::open() {
    ASSERT_TRUE(editor->open(nullptr));
    ASSERT_NE(editor->getFrame(), nullptr);
    idle();
    clearLogs();
}

std::vector<ParamCall> EditorTest::automation() const {
    std::vector<ParamCall> out;
    for (const HostCall& c : hostCalls())
        if (c.opcode == audioMasterAutomate) out.push_back({c.index, c.value});
    return out;
}

void EditorTest::clearLogs() {
    hostCalls().clear();
    if (effect) effect->calls.clear();
}

CControl* EditorTest::control(int tag) const {
    for (const auto* list : {&editor->mainPageControls(), &editor->userScalePageControls()})
        for (CControl* c : *list)
            if (c->getTag() == tag) return c;
    if (editor->pageButtonControl() && tag == HarmonizerEditor::kTagPageButton)
        return editor->pageButtonControl();
    return nullptr;
}

CPoint EditorTest::centre(int tag) const {
    CControl* c = control(tag);
    // EXPECT, since ASSERT can't be used in a function that returns a value; the early return then
    // keeps a null control from being read.
    EXPECT_NE(c, nullptr) << "no control with tag " << tag;
    if (!c) return {};
    const CRect& r = c->getViewSize();
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void EditorTest::click(int tag, long modifiers) {
    // The window's own pixels: at a scale, the same place of the control.
    const CPoint c = centre(tag);
    const int scale = frame().getScale();
    headless::click(frame(), CPoint(scaleToDevice(c.x, scale), scaleToDevice(c.y, scale)), modifiers);
}

float EditorTest::norm(int row, double plain) const {
    return static_cast<float>(corinParamTable[row].normalizedValue(plain));
}

} // namespace tolvane::test
