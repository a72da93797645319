// The editor as a VST3 plug-in view inside the host's window: an X11 window id on Linux, whose redraws
// and events are driven by a timer of the host's run loop, or an HWND on Windows, driven by a thread
// timer of the window's own message loop. Keys the host passes on reach the editor's hotkeys.
#pragma once

#include "ThreadTimer.h"
#include "Vst3View.h"

#include <atomic>

namespace tolvane::vst3 {

class Vst3Harmonizer;

class Vst3EditorView final : public IPlugView, public ITimerHandler, public IPlugViewContentScaleSupport {
public:
    explicit Vst3EditorView(Vst3Harmonizer& plugin);

    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override;
    uint32 TOLVANE_VST3_CALL addRef() override;
    uint32 TOLVANE_VST3_CALL release() override;

    tresult TOLVANE_VST3_CALL isPlatformTypeSupported(FIDString type) override;
    tresult TOLVANE_VST3_CALL attached(void* parent, FIDString type) override;
    tresult TOLVANE_VST3_CALL removed() override;
    tresult TOLVANE_VST3_CALL onWheel(float distance) override;
    tresult TOLVANE_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult TOLVANE_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult TOLVANE_VST3_CALL getSize(ViewRect* size) override;
    tresult TOLVANE_VST3_CALL onSize(ViewRect* newSize) override;
    tresult TOLVANE_VST3_CALL onFocus(TBool state) override;
    tresult TOLVANE_VST3_CALL setFrame(IPlugFrame* frame) override;
    tresult TOLVANE_VST3_CALL canResize() override;
    tresult TOLVANE_VST3_CALL checkSizeConstraint(ViewRect* rect) override;

    void TOLVANE_VST3_CALL onTimer() override;

    // 100, 150 or 200 %, the nearest to the host's factor; the frame hears of the new size.
    tresult TOLVANE_VST3_CALL setContentScaleFactor(float factor) override;

    // The plug-in goes first (a host may keep a view longer): the view then does nothing.
    void detachFromPlugin();

private:
    ~Vst3EditorView();
    void stopTimer();

    std::atomic<uint32> refs_{1};
    Vst3Harmonizer* plugin_;
    IPlugFrame* frame_ = nullptr;
    IRunLoop* runLoop_ = nullptr;
    bool attached_ = false;
#if defined(_WIN32)
    ThreadTimer timer_;
#endif
};

} // namespace tolvane::vst3
