// The editor side of a VST3 plug-in: IPlugView in the host's window, the host's frame, and on Linux the
// host's run loop that drives the view's timer and the X connection's events.
#pragma once

#include "Vst3Base.h"

namespace tolvane::vst3 {

// Platform types attached() receives: an HWND, or an X11 window id given as the pointer's value.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// onKeyDown/onKeyUp modifier bits and virtual key codes: the same numbers as the VST 2.x key codes.
enum : int16 {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    virtual tresult TOLVANE_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult TOLVANE_VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult TOLVANE_VST3_CALL removed() = 0;
    virtual tresult TOLVANE_VST3_CALL onWheel(float distance) = 0;
    virtual tresult TOLVANE_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult TOLVANE_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult TOLVANE_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult TOLVANE_VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult TOLVANE_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult TOLVANE_VST3_CALL canResize() = 0;
    virtual tresult TOLVANE_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

// A view that answers it takes the host's scale of its content (before or after it is attached, and
// whenever the scale changes), sizes itself to it and tells the frame through resizeView.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    virtual tresult TOLVANE_VST3_CALL setContentScaleFactor(float factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    virtual tresult TOLVANE_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

// Linux: the frame also answers IRunLoop; a plug-in has no loop of its own in the host's GUI thread.
using FileDescriptor = int;
using TimerInterval = uint64; // milliseconds

class IEventHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
    virtual void TOLVANE_VST3_CALL onFDIsSet(FileDescriptor fd) = 0;

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
    virtual void TOLVANE_VST3_CALL onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
    virtual tresult TOLVANE_VST3_CALL registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult TOLVANE_VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult TOLVANE_VST3_CALL registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult TOLVANE_VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

static_assert(sizeof(ViewRect) == 16, "ViewRect size");

} // namespace tolvane::vst3
