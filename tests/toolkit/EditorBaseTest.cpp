// The editor base: rectangle, update flag and idle, knob mode, keys, edit gestures to the host.
#include "ToolkitTestSupport.h"

#include "AudioEffectX.h"

namespace tolvane::test {
namespace {

// Kept at namespace scope because the host callback is a plain function with no state of its own.
// The tests share it, so a test that reads it must clear it first.
std::vector<std::pair<int, int>> hostCalls; // (opcode, index)

VstIntPtr TOLVANE_VSTCALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    // Answered before recording, so version queries do not appear in hostCalls; other opcodes are
    // recorded and answered with 0.
    if (opcode == audioMasterVersion) return 2400;
    hostCalls.emplace_back(opcode, index);
    return 0;
}

class Effect : public AudioEffectX {
public:
    // One program and ten parameters, so the valid parameter indices are 0 to 9.
    Effect() : AudioEffectX(host, 1, 10) {}
};

// Smallest usable editor: the frame exists between open() and close(), and update() just counts
// its calls. ERect is ordered top, left, bottom, right, so the editor is 80 wide and 50 high.
class Editor : public AEffGUIEditor {
public:
    explicit Editor(AudioEffect* fx) : AEffGUIEditor(fx) { rect = ERect{0, 0, 50, 80}; }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 80, 50), parent, this);
        return true;
    }
    void close() override {
        delete frame;
        // Leaves no pointer to the deleted frame behind once the editor is closed.
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void update() override { ++updates; }
    int updates = 0;
};

TEST(EditorBase, RegistersWithTheEffectAndHandsOutItsRect) {
    Effect effect;
    // Constructing the editor is enough to register it; the test neither sets it on the effect nor
    // deletes it.
    auto* editor = new Editor(&effect);
    EXPECT_EQ(effect.getEditor(), editor);
    ERect* r = nullptr;
    EXPECT_TRUE(editor->getRect(&r));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->right, 80);
    EXPECT_EQ(r->bottom, 50);
    EXPECT_FALSE(editor->getRect(nullptr));
}

TEST(EditorBase, IdleRunsUpdateOnlyAfterPostUpdateAndRedrawsDirtyViews) {
    Effect effect;
    auto* editor = new Editor(&effect);
    editor->idle(); // closed: nothing
    EXPECT_EQ(editor->updates, 0);
    ASSERT_TRUE(editor->open(nullptr));
    auto* view = new CountingView(CRect(0, 0, 4, 4), kRedCColor);
    editor->getFrame()->addView(view);
    // A newly added view starts dirty, so the first idle draws it, yet without postUpdate() it
    // does not run update().
    editor->idle();
    EXPECT_EQ(editor->updates, 0);
    EXPECT_EQ(view->draws, 1);
    // Only raises a flag. The next idle runs update() once and lowers it again, so the idle after
    // that leaves the count at 1.
    editor->postUpdate();
    EXPECT_TRUE(editor->isUpdatePending());
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_FALSE(editor->isUpdatePending());
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_EQ(view->draws, 1);
    editor->draw(nullptr); // everything again
    EXPECT_EQ(view->draws, 2);
    editor->close();
    // Still valid after close() has deleted the frame, because attaching a view takes no
    // reference; the test has to release its own.
    view->forget();
}

TEST(EditorBase, KeysKnobModeAndWheel) {
    Effect effect;
    auto* editor = new Editor(&effect);
    VstKeyCode key{};
    key.character = 'a';
    // The result has three cases: -1 without a frame, 0 when no view took the key, 1 when one did.
    EXPECT_EQ(editor->onKeyDown(key), -1) << "no frame";
    EXPECT_EQ(editor->onKeyUp(key), -1);
    EXPECT_TRUE(editor->setKnobMode(2));
    // Read through the class, not the object: the knob mode is shared and does not belong to one
    // editor.
    EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
    editor->open(nullptr);
    EXPECT_EQ(editor->onKeyDown(key), 0) << "nobody took the key";
    RecordingListener listener;
    auto* field = new CTextEdit(CRect(0, 0, 40, 12), &listener, 3, "");
    editor->getFrame()->addView(field);
    // The click puts the field into editing, which is what makes it take the key below.
    headless::click(*editor->getFrame(), CPoint(5, 5));
    EXPECT_EQ(editor->onKeyDown(key), 1) << "the edited field took it";
    EXPECT_STREQ(field->getText(), "a");
    editor->close();
    field->forget();
}

TEST(EditorBase, EditGesturesReachTheHostForParameterIndicesOnly) {
    Effect effect;
    auto* editor = new Editor(&effect);
    editor->open(nullptr);
    RecordingListener listener;
    auto* knob = new CAnimKnob(CRect(0, 0, 20, 20), &listener, 4, 2, 10, nullptr);
    // Tag 125 is beyond the effect's ten parameters, so dragging this knob must not send edit
    // gestures to the host.
    auto* own = new CAnimKnob(CRect(30, 0, 50, 20), &listener, 125, 2, 10, nullptr);
    editor->getFrame()->addView(knob);
    editor->getFrame()->addView(own);
    // Drops calls left by earlier tests and by opening the editor.
    hostCalls.clear();
    headless::drag(*editor->getFrame(), CPoint(10, 10), CPoint(10, 0));
    headless::drag(*editor->getFrame(), CPoint(40, 10), CPoint(40, 0));
    const std::vector<std::pair<int, int>> expected = {{audioMasterBeginEdit, 4}, {audioMasterEndEdit, 4}};
    std::vector<std::pair<int, int>> edits;
    // Keeps the begin and end opcodes alone, so other calls to the host cannot upset the
    // comparison.
    for (auto& c : hostCalls)
        if (c.first == audioMasterBeginEdit || c.first == audioMasterEndEdit) edits.push_back(c);
    EXPECT_EQ(edits, expected);
    EXPECT_EQ(listener.calls.size(), 8u);
    editor->close();
    knob->forget();
    own->forget();
}

} // namespace
} // namespace tolvane::test
