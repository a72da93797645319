// The editor base: rectangle, update flag and idle, knob mode, keys, edit gestures to the subclass.
#include "ToolkitTestSupport.h"

#include <memory>
#include <utility>
#include <vector>

namespace tolvane::test {
namespace {

// Exercises the editor base through a small subclass that builds a frame on open, counts update
// calls and records edit gestures. The subclass opens the base before it creates the frame, and
// deletes the frame before it closes the base. The frame is given the editor itself, which is how
// a knob's drag comes back as beginEdit and endEdit. Tests that add views keep their own reference
// and release it after close has destroyed the frame.
class Editor : public AEffGUIEditor {
public:
    // The fields run top, left, bottom, right, so this is 80 wide and 50 high.
    Editor() { rect = EditorRect{0, 0, 50, 80}; }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 80, 50), parent, this);
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void update() override { ++updates; }
    void beginEdit(int index) override { gestures.emplace_back(true, index); }
    void endEdit(int index) override { gestures.emplace_back(false, index); }
    int updates = 0;
    std::vector<std::pair<bool, int>> gestures; // (begin, tag)
};

TEST(EditorBase, HandsOutItsRectAndSize) {
    Editor editor;
    EditorRect* r = nullptr;
    EXPECT_TRUE(editor.getRect(&r));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->right, 80);
    EXPECT_EQ(r->bottom, 50);
    EXPECT_EQ(editor.getWidth(), 80);
    EXPECT_EQ(editor.getHeight(), 50);
    EXPECT_FALSE(editor.getRect(nullptr));
}

TEST(EditorBase, OpenRecordsTheWindowAndCloseForgetsIt) {
    Editor editor;
    EXPECT_FALSE(editor.isOpen());
    int window = 0;
    // The qualified call bypasses the override, so only the base's own window bookkeeping runs and
    // no frame is made. The address of a local serves as a non-null window.
    ASSERT_TRUE(editor.AEffGUIEditor::open(&window));
    EXPECT_TRUE(editor.isOpen());
    editor.AEffGUIEditor::close();
    EXPECT_FALSE(editor.isOpen());
}

TEST(EditorBase, IdleRunsUpdateOnlyAfterPostUpdateAndRedrawsDirtyViews) {
    auto owned = std::make_unique<Editor>();
    Editor* editor = owned.get();
    editor->idle(); // closed: nothing
    EXPECT_EQ(editor->updates, 0);
    ASSERT_TRUE(editor->open(nullptr));
    auto* view = new CountingView(CRect(0, 0, 4, 4), kRedCColor);
    editor->getFrame()->addView(view);
    // A newly added view starts dirty, so the first idle draws it although no update is pending.
    editor->idle();
    EXPECT_EQ(editor->updates, 0);
    EXPECT_EQ(view->draws, 1);
    editor->postUpdate();
    EXPECT_TRUE(editor->isUpdatePending());
    // Idle clears the pending flag as it runs update, so one request gives one call and the next
    // idle runs none.
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_FALSE(editor->isUpdatePending());
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_EQ(view->draws, 1);
    // A full draw ignores the dirty state: the view is clean here and still draws again.
    editor->draw(nullptr); // everything again
    EXPECT_EQ(view->draws, 2);
    editor->close();
    view->forget();
}

TEST(EditorBase, KeysKnobModeAndWheel) {
    auto owned = std::make_unique<Editor>();
    Editor* editor = owned.get();
    KeyCode key{};
    key.character = 'a';
    // Three answers are told apart in this test: -1 without a frame, 0 when no view wants the key,
    // 1 when one takes it.
    EXPECT_EQ(editor->onKeyDown(key), -1) << "no frame";
    EXPECT_EQ(editor->onKeyUp(key), -1);
    EXPECT_TRUE(editor->setKnobMode(2));
    // Read through the class and not the instance, so the mode is shared by all editors in the
    // process.
    EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
    editor->open(nullptr);
    EXPECT_EQ(editor->onKeyDown(key), 0) << "nobody took the key";
    RecordingListener listener;
    auto* field = new CTextEdit(CRect(0, 0, 40, 12), &listener, 3, "");
    editor->getFrame()->addView(field);
    // The field takes keys only while it is edited, and the click starts that.
    headless::click(*editor->getFrame(), CPoint(5, 5));
    EXPECT_EQ(editor->onKeyDown(key), 1) << "the edited field took it";
    EXPECT_STREQ(field->getText(), "a");
    editor->close();
    field->forget();
}

// Which tags mean a host parameter is the subclass's business: the base passes every tag on.
TEST(EditorBase, EditGesturesOfEveryTagReachTheEditor) {
    auto owned = std::make_unique<Editor>();
    Editor* editor = owned.get();
    editor->open(nullptr);
    RecordingListener listener;
    auto* knob = new CAnimKnob(CRect(0, 0, 20, 20), &listener, 4, 2, 10, nullptr);
    auto* own = new CAnimKnob(CRect(30, 0, 50, 20), &listener, 125, 2, 10, nullptr);
    editor->getFrame()->addView(knob);
    editor->getFrame()->addView(own);
    headless::drag(*editor->getFrame(), CPoint(10, 10), CPoint(10, 0));
    headless::drag(*editor->getFrame(), CPoint(40, 10), CPoint(40, 0));
    // Each drag gives exactly one begin and one end, however many steps it has, and the first
    // knob's pair is closed before the second's opens.
    const std::vector<std::pair<bool, int>> expected = {{true, 4}, {false, 4}, {true, 125}, {false, 125}};
    EXPECT_EQ(editor->gestures, expected);
    // Value changes take the separate listener path: four moving steps in each of the two drags.
    EXPECT_EQ(listener.calls.size(), 8u);
    editor->close();
    knob->forget();
    own->forget();
}

} // namespace
} // namespace tolvane::test
