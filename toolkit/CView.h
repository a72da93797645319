// Views and the frame that holds them. The frame owns the pixel buffer of the window; each idle
// call redraws the dirty views into it and hands the changed area to the platform layer, which
// presents it (X11 child window, Win32 child window, or nothing when headless).
#pragma once

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane {

class AEffGUIEditor;
class CFrame;
class PlatformWindow;
struct KeyCode;

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    // A press of a mouse button at `where`; controls that follow a drag poll the context's
    // getMouseButtons and getMouseLocation until the button is released.
    virtual void mouse(CDrawContext* context, CPoint& where);
    // A wheel turn over the view; answers true when used.
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    // A key while the view has the focus: 1 used, -1 not used.
    virtual int onKeyDown(KeyCode& key);
    // The frame took the focus away (another click, or the view left the frame).
    virtual void looseFocus(CDrawContext* context);

    virtual void setDirty(bool d = true) { dirty = d; }
    virtual bool isDirty() const { return dirty; }

    void setMouseEnabled(bool enabled) { mouseEnabled = enabled; }
    bool getMouseEnabled() const { return mouseEnabled; }
    // A transparent view has the frame background drawn under it before each redraw.
    void setTransparency(bool transparent) { transparency = transparent; }
    bool getTransparency() const { return transparency; }

    const CRect& getViewSize() const { return size; }
    void getViewSize(CRect& rect) const { rect = size; }
    virtual void setViewSize(const CRect& rect);
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }

    // The frame the view is attached to; null while detached.
    CFrame* getFrame() const { return frame; }
    virtual bool isFrame() const { return false; }

protected:
    friend class CFrame;
    CRect size;
    CFrame* frame = nullptr;
    bool dirty = true;
    bool mouseEnabled = true;
    bool transparency = false;
};

// The window: holds its views (borrowed, not owned), the background bitmap and the pixel buffer.
// With a null system window the frame is headless: nothing is shown and input comes from
// toolkit/Headless.h.
class CFrame : public CView {
public:
    // `size` in layout pixels; the window and its buffer have `scalePercent` device pixels to a
    // hundred of them, and views, clicks and drawing all stay in layout pixels.
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor, int scalePercent = 100);
    ~CFrame() override;

    bool isFrame() const override { return true; }
    bool isHeadless() const;
    void* getSystemWindow() const { return systemWindow; }
    AEffGUIEditor* getEditor() const { return editor; }

    void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background; }

    // Views are borrowed: addView takes no reference and removeView releases none. A view is
    // attached at most once; adding it again answers false.
    bool addView(CView* view);
    bool removeView(CView* view);
    void removeAll();
    bool isChild(const CView* view) const;
    int getNbViews() const { return int(views.size()); }
    CView* getView(int index) const;

    // Marking the frame dirty redraws background and every view at the next idle.
    void setDirty(bool d = true) override;
    bool isDirty() const override;
    void draw(CDrawContext* context) override;

    // Redraws what is dirty and presents it. Called from the editor's idle.
    void idle();
    // Pumps the platform's pending events, then idle; the repaint step of modal drags.
    void doIdleStuff();
    // Delivers the platform's pending events without waiting (the editor's idle).
    void pumpEvents();
    // Number of views drawn since the frame was made (the frame's own background excluded).
    long getDrawCount() const { return drawCount; }

    // Begin and end of a user edit of parameter `index`, passed on to the editor's effect.
    void beginEdit(int index);
    void endEdit(int index);

    // Live pointer state: bits of CButton, and the pointer in window coordinates.
    long getMouseButtons() const;
    void getMouseLocation(CPoint& point) const;

    // Input from the platform layer.
    void onMouseDown(const CPoint& where, long buttons);
    bool onMouseWheel(const CPoint& where, float distance, long buttons);
    // Keys go to the focus view (a text field being edited, an open menu); 1 when used.
    int onKeyDown(KeyCode& key) override;

    // A press the platform delivered while a view was still handling one (an open pop-up's modal
    // loop pumps the events): taken once by that view, so the press acts there and reaches no
    // control beneath. The modal loop must act on the event, not on the polled button state: the
    // event can come after the state shows the button down (a window manager's click-to-focus grab
    // holds it back), and would then reach the frame as a new click once the loop has ended.
    bool takePendingPress(CPoint& where, long& buttons);

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    // Modal overlay (an open pop-up menu): drawn over the views, repainted at each idle.
    void setOverlay(std::function<void(CDrawContext*)> painter, const CRect& area);
    void clearOverlay();

    // Set by the platform layer when its window went away; modal loops stop.
    bool isAlive() const;

    // The frame's pixel buffer, device width x height, rows top first, 0x00RRGGBB.
    const std::uint32_t* getPixels() const { return pixels.data(); }
    std::uint32_t pixelAt(int x, int y) const; // device pixels
    int getScale() const { return scale; }
    int getDeviceWidth() const { return deviceWidth; }
    int getDeviceHeight() const { return deviceHeight; }

    PlatformWindow* getPlatform() const { return platform.get(); }
    // A context on the frame's buffer, for a view that acts outside a click (a key opening a menu).
    CDrawContext drawContext() { return context(); }
    // Called after each repaint step of a modal loop (tests and tools look at the pixels there).
    void setIdleHook(std::function<void()> hook);

private:
    void redraw(bool everything);
    void addDirty(const CRect& rect) { dirtyArea.unite(rect); }
    CDrawContext context() { return CDrawContext(this, pixels.data(), deviceWidth, deviceHeight, scale); }
    CPoint toLayout(const CPoint& p) const {
        return CPoint(scaleToLayout(p.x, scale), scaleToLayout(p.y, scale));
    }

    int scale;
    int deviceWidth;
    int deviceHeight;
    void* systemWindow;
    AEffGUIEditor* editor;
    CBitmap* background = nullptr;
    std::vector<CView*> views;
    CView* focusView = nullptr;
    std::vector<std::uint32_t> pixels;
    std::unique_ptr<PlatformWindow> platform;
    std::function<void(CDrawContext*)> overlayPainter;
    CRect overlayArea;
    CRect dirtyArea;
    std::function<void()> idleHook;
    bool overlayDirty = false;
    bool fullRedraw = true;
    bool alive = true;
    bool handlingPress = false;
    bool pendingPress = false;
    CPoint pendingWhere;
    long pendingButtons = 0;
    long drawCount = 0;
};

} // namespace tolvane
