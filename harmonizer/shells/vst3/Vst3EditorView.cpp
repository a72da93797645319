/*
 * Shows ShellCore's editor in a window the host supplies and keeps it alive with a periodic timer.
 * attached() opens the editor and starts the timer, removed() undoes both, and onTimer() runs the
 * idle work and passes size changes to the frame. On Linux the timer needs the run loop that
 * setFrame() obtains, and the frame may come before or after attached(). The view holds a
 * reference on the plug-in until it is destroyed or detached.
 */
#include "Vst3EditorView.h"

#include "Vst3Harmonizer.h"

#include <cmath>
#include <cstring>

namespace tolvane::vst3 {
namespace {

constexpr TimerInterval kIdleMilliseconds = ShellCore::kEditorIdleMilliseconds;

} // namespace

Vst3EditorView::Vst3EditorView(Vst3Harmonizer& plugin) : plugin_(&plugin) {
    plugin.addRef();
}

// The order matters: removed() still needs plugin_ to close the editor, and viewGone() must come
// before release(), which may delete the plug-in.
Vst3EditorView::~Vst3EditorView() {
    if (attached_) {
        removed();
    }
    setFrame(nullptr);
    if (plugin_ != nullptr) {
        plugin_->viewGone(this);
        plugin_->release();
    }
}

// Forgets the plug-in without releasing it, because the caller is the plug-in's own destructor.
void Vst3EditorView::detachFromPlugin() {
    plugin_ = nullptr;
}

tresult Vst3EditorView::queryInterface(const TUID interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPlugView::iid)) {
        *obj = static_cast<IPlugView*>(this);
    } else if (sameUid(interfaceId, ITimerHandler::iid)) {
        *obj = static_cast<ITimerHandler*>(this);
    } else if (sameUid(interfaceId, IPlugViewContentScaleSupport::iid)) {
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    } else {
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 Vst3EditorView::addRef() {
    return ++refs_;
}

uint32 Vst3EditorView::release() {
    // The count is kept in a local because no member may be read after the delete.
    const uint32 left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult Vst3EditorView::isPlatformTypeSupported(FIDString type) {
    if (type == nullptr) {
        return kInvalidArgument;
    }
#if defined(_WIN32)
    return std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
#else
    return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
#endif
}

tresult Vst3EditorView::attached(void* parent, FIDString type) {
    if (plugin_ == nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) {
        return kInvalidArgument;
    }
    // A second attach takes the first one down, so that the timer is not registered twice.
    if (attached_) {
        removed();
    }
    if (!plugin_->core().openEditor(parent)) {
        return kResultFalse;
    }
    // Set only once the editor is open, so that removed() after a failed attach does nothing.
    attached_ = true;
#if defined(_WIN32)
    timer_.start(
        kIdleMilliseconds, [](void* view) { static_cast<Vst3EditorView*>(view)->onTimer(); }, this);
#else
    if (runLoop_ != nullptr) {
        runLoop_->registerTimer(this, kIdleMilliseconds);
    }
#endif
    return kResultOk;
}

void Vst3EditorView::stopTimer() {
#if defined(_WIN32)
    timer_.stop();
#else
    if (runLoop_ != nullptr) {
        runLoop_->unregisterTimer(this);
    }
#endif
}

tresult Vst3EditorView::removed() {
    if (!attached_) {
        return kResultFalse;
    }
    stopTimer();
    // The timer stops even when the plug-in is already gone; only closing the editor needs the
    // core.
    if (plugin_ != nullptr) {
        plugin_->core().closeEditor();
    }
    attached_ = false;
    return kResultOk;
}

tresult Vst3EditorView::onWheel(float) {
    return kResultFalse;
}

tresult Vst3EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    // The key counts as used only when the editor answers 1; otherwise kResultFalse leaves it to
    // the host.
    return plugin_ != nullptr && attached_ && plugin_->core().editorKey(key, keyCode, modifiers, true) == 1
               ? kResultTrue
               : kResultFalse;
}

tresult Vst3EditorView::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    return plugin_ != nullptr && attached_ && plugin_->core().editorKey(key, keyCode, modifiers, false) == 1
               ? kResultTrue
               : kResultFalse;
}

tresult Vst3EditorView::getSize(ViewRect* size) {
    if (size == nullptr || plugin_ == nullptr) {
        return kInvalidArgument;
    }
    int width = 0, height = 0;
    plugin_->core().editorSize(width, height);
    *size = ViewRect{0, 0, width, height};
    return kResultOk;
}

tresult Vst3EditorView::onSize(ViewRect* newSize) {
    return newSize == nullptr ? kInvalidArgument : kResultOk;
}
tresult Vst3EditorView::onFocus(TBool) {
    return kResultOk;
}

tresult Vst3EditorView::setFrame(IPlugFrame* frame) {
    // The run loop comes with the frame; a timer of an old frame's loop stops first.
    if (attached_ && runLoop_ != nullptr) {
        runLoop_->unregisterTimer(this);
    }
    if (runLoop_ != nullptr) {
        // Gives back the reference that queryInterface took below. The frame itself is kept
        // without one.
        runLoop_->release();
        runLoop_ = nullptr;
    }
    frame_ = frame;
    if (frame_ != nullptr) {
        void* loop = nullptr;
        if (frame_->queryInterface(IRunLoop::iid.tuid(), &loop) == kResultOk && loop != nullptr) {
            runLoop_ = static_cast<IRunLoop*>(loop);
            // An editor opened before its frame arrived has had no timer until now.
            if (attached_) {
                runLoop_->registerTimer(this, kIdleMilliseconds);
            }
        }
    }
    return kResultOk;
}

tresult Vst3EditorView::canResize() {
    return kResultFalse;
}

tresult Vst3EditorView::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr) {
        return kInvalidArgument;
    }
    ViewRect fixed{};
    getSize(&fixed);
    *rect = ViewRect{rect->left, rect->top, rect->left + fixed.right, rect->top + fixed.bottom};
    return kResultTrue;
}

tresult Vst3EditorView::setContentScaleFactor(float factor) {
    // Written as a negated range so that NaN is refused too.
    if (plugin_ == nullptr || !(factor > 0.0f && factor < 100.0f)) {
        return kResultFalse;
    }
    ViewRect before{};
    getSize(&before);
    // The core takes percent: a factor of 1.5 becomes 150.
    plugin_->core().setEditorScale(static_cast<int>(std::lround(factor * 100.0f)));
    ViewRect after{};
    getSize(&after);
    // Different factors can lead to the same size, and then the host is not asked to resize.
    if (frame_ != nullptr && (after.right != before.right || after.bottom != before.bottom)) {
        frame_->resizeView(this, &after);
    }
    return kResultTrue;
}

void Vst3EditorView::onTimer() {
    // A true answer from idleEditor() means that the editor's size may have changed, so the frame
    // is given the current one.
    if (plugin_ != nullptr && attached_ && plugin_->core().idleEditor() && frame_ != nullptr) {
        ViewRect size{};
        getSize(&size);
        frame_->resizeView(this, &size);
    }
}

} // namespace tolvane::vst3
