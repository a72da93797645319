/*
 * Keeps a frame's list of views, paints them into a pixel buffer and hands the changed area to the
 * platform window. The order of the list is the stacking order: redraw paints from front to back
 * of the list, and mouse events search it from the end, so the view on top wins. Events arrive in
 * window coordinates, are converted to layout coordinates, go to a view and end in a redraw. The
 * frame borrows its views but holds a reference to its background.
 */
#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CControl.h"
#include "toolkit/CView.h"

#include "Platform.h"

#include <algorithm>

namespace tolvane {

CView::CView(const CRect& rect) : size(rect) {}

CView::~CView() {
    // The derived parts are already gone here, so if this view has the focus, the looseFocus that
    // removeView calls is the empty one of CView.
    if (frame) frame->removeView(this);
}

void CView::draw(CDrawContext*) {}
void CView::mouse(CDrawContext*, CPoint&) {}
bool CView::onWheel(CDrawContext*, const CPoint&, float) {
    return false;
}
int CView::onKeyDown(KeyCode&) {
    return -1;
}
void CView::looseFocus(CDrawContext*) {}

void CView::setViewSize(const CRect& rect) {
    size = rect;
    setDirty();
    // The place the view has left must be painted over as well, which takes a full redraw.
    if (frame) frame->setDirty();
}

CFrame::CFrame(const CRect& rect, void* window, AEffGUIEditor* ed, int scalePercent)
    : CView(rect), scale(scalePercent > 0 ? scalePercent : 100), systemWindow(window), editor(ed) {
    const int w = std::max(0, rect.width()), h = std::max(0, rect.height());
    // The frame's own area starts at 0, 0 wherever rect was, and a negative width or height
    // becomes 0.
    size = CRect(0, 0, w, h);
    deviceWidth = scaleToDevice(w, scale);
    deviceHeight = scaleToDevice(h, scale);
    pixels.assign(std::size_t(deviceWidth) * std::size_t(deviceHeight), 0);
    platform = createPlatformWindow(*this, window, CRect(0, 0, deviceWidth, deviceHeight));
}

CFrame::~CFrame() {
    // Views are borrowed; forget about them without releasing.
    for (CView* v : views) v->frame = nullptr;
    views.clear();
    platform.reset();
    if (background) background->forget();
}

bool CFrame::isHeadless() const {
    return platform->isHeadless();
}

void CFrame::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    // The new bitmap is retained before the old one is released; the frame owns one reference to
    // whatever is in `background`.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    fullRedraw = true;
}

bool CFrame::addView(CView* view) {
    // A view belongs to one frame at a time and must be removed before it can be added to another.
    // Its pointer is stored without taking a reference.
    if (view == nullptr || view == this || view->frame != nullptr) return false;
    views.push_back(view);
    view->frame = this;
    view->setDirty(true);
    return true;
}

bool CFrame::removeView(CView* view) {
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return false;
    if (focusView == view) {
        CDrawContext drawing = context();
        // Cleared before the call, so a view that checks the focus in looseFocus, as CTextEdit
        // does, does not try to release it again. view->frame is still set at that point.
        focusView = nullptr;
        view->looseFocus(&drawing);
    }
    views.erase(it);
    view->frame = nullptr;
    // What was under the view shows again.
    fullRedraw = true;
    return true;
}

// Goes through removeView, so a view with the focus still gets its looseFocus.
void CFrame::removeAll() {
    while (!views.empty()) removeView(views.back());
}

bool CFrame::isChild(const CView* view) const {
    return std::find(views.begin(), views.end(), view) != views.end();
}

CView* CFrame::getView(int index) const {
    return index >= 0 && index < int(views.size()) ? views[std::size_t(index)] : nullptr;
}

void CFrame::setDirty(bool d) {
    // A false is ignored: the flag is cleared by redraw alone.
    if (d) fullRedraw = true;
}

bool CFrame::isDirty() const {
    if (fullRedraw) return true;
    return std::any_of(views.begin(), views.end(), [](const CView* v) { return v->isDirty(); });
}

void CFrame::draw(CDrawContext*) {
    redraw(true);
}

void CFrame::redraw(bool everything) {
    CDrawContext context = this->context();
    const bool all = everything || fullRedraw;
    // Cleared before painting, so a request made by a view while it draws stays set for the next
    // pass.
    fullRedraw = false;
    CRect drawnArea;
    if (all) {
        context.setFillColor(kBlackCColor);
        context.fillRect(size);
        if (background) background->draw(&context, size);
        drawnArea = size;
    }
    for (CView* view : views) {
        // A clean view is drawn again only when a view below it was just drawn over it.
        const bool overlapped = !all && !drawnArea.isEmpty() && view->size.rectOverlap(drawnArea);
        if (!all && !overlapped && !view->isDirty()) continue;
        CRect area = view->size;
        area.bound(size);
        // A view wholly outside the frame loses its dirty flag too, or isDirty would stay true for
        // good.
        if (area.isEmpty()) {
            view->setDirty(false);
            continue;
        }
        context.setClipRect(area);
        // A full pass has already painted the background, so this is needed in a partial one,
        // where the view's old picture would otherwise show through.
        if (!all && view->getTransparency() && background) background->draw(&context, area, area.topLeft());
        // Clear the flag before drawing: a change that arrives meanwhile leaves the view dirty.
        auto* control = dynamic_cast<CControl*>(view);
        // Read before draw, so markDrawn gets the value from before any change made during the
        // drawing.
        const float drawnValue = control ? control->getValue() : 0.f;
        view->setDirty(false);
        view->draw(&context);
        if (control)
            control->markDrawn(drawnValue);
        else
            view->setDirty(false);
        ++drawCount;
        drawnArea.unite(area);
    }
    context.resetClipRect();
    // The overlay lies above all views, so anything painted beneath it forces it to be painted
    // again.
    if (overlayPainter && (all || overlayDirty || drawnArea.rectOverlap(overlayArea))) {
        CRect area = overlayArea;
        area.bound(size);
        context.setClipRect(area);
        overlayPainter(&context);
        context.resetClipRect();
        drawnArea.unite(area);
        overlayDirty = false;
    }
    dirtyArea.unite(drawnArea);
    if (!dirtyArea.isEmpty()) {
        // Everything above works in layout coordinates; the platform takes the area in device
        // pixels, to match the buffer.
        const CRect area(scaleToDevice(dirtyArea.left, scale), scaleToDevice(dirtyArea.top, scale),
                         scaleToDevice(dirtyArea.right, scale), scaleToDevice(dirtyArea.bottom, scale));
        platform->present(pixels.data(), deviceWidth, deviceHeight, area);
        dirtyArea = CRect();
    }
}

void CFrame::idle() {
    redraw(false);
}

void CFrame::doIdleStuff() {
    // Takes over the result of pump either way, whereas pumpEvents can clear `alive` but not set
    // it.
    alive = platform->pump(true);
    redraw(false);
    if (idleHook) idleHook();
}

bool CFrame::isAlive() const {
    return alive;
}

void CFrame::pumpEvents() {
    if (!platform->pump(false)) alive = false;
}

void CFrame::beginEdit(int index) {
    if (editor) editor->beginEdit(index);
}

void CFrame::endEdit(int index) {
    if (editor) editor->endEdit(index);
}

long CFrame::getMouseButtons() const {
    return platform->mouseButtons();
}

void CFrame::getMouseLocation(CPoint& point) const {
    point = toLayout(platform->mouseLocation());
}

void CFrame::onMouseDown(const CPoint& windowPoint, long buttons) {
    // Window coordinates go to the platform, layout coordinates to the views.
    const CPoint where = toLayout(windowPoint);
    // A press that the platform delivers while a view is still handling one (its modal loop pumps
    // the events) belongs to that view, which polls the button state: it is not a new click.
    if (handlingPress) {
        pendingPress = true;
        pendingWhere = where;
        pendingButtons = buttons;
        return;
    }
    pendingPress = false;
    alive = true;
    platform->beginPress(windowPoint, buttons);
    CDrawContext context = this->context();
    CView* hit = nullptr;
    // Last added is on top, so the search runs backwards; views with the mouse disabled let the
    // press through to those below.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->size.pointInside(where)) {
            hit = *it;
            break;
        }
    // A press anywhere outside the focused view, even on empty background, ends its edit before
    // the new view sees the press. focusView is cleared first so that looseFocus does not release
    // it a second time.
    if (focusView && focusView != hit) {
        CView* old = focusView;
        focusView = nullptr;
        old->looseFocus(&context);
    }
    if (hit) {
        CPoint p = where;
        // Keep the view alive through its own handler even if the listener detaches it.
        hit->remember();
        // The handler may stay in a loop of its own that pumps events; while this is set, further
        // presses are parked for takePendingPress.
        handlingPress = true;
        hit->mouse(&context, p);
        handlingPress = false;
        pendingPress = false; // one the view did not take was part of its own gesture
        hit->forget();
    }
    redraw(false);
}

bool CFrame::onMouseWheel(const CPoint& windowPoint, float distance, long) {
    if (handlingPress) return false;
    const CPoint where = toLayout(windowPoint);
    CDrawContext context = this->context();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->size.pointInside(where)) {
            // The topmost enabled view under the pointer decides alone: if it does not use the
            // wheel, the views below are not asked.
            const bool used = (*it)->onWheel(&context, where, distance);
            redraw(false);
            return used;
        }
    return false;
}

int CFrame::onKeyDown(KeyCode& key) {
    // Returns -1, as a view does for a key it does not use, when nothing has the focus.
    if (focusView == nullptr) return -1;
    const int used = focusView->onKeyDown(key);
    redraw(false);
    return used;
}

// Hands a parked press over once. It has to be called from within the view's mouse handler, as
// onMouseDown discards what is left when the handler returns.
bool CFrame::takePendingPress(CPoint& where, long& buttons) {
    if (!pendingPress) return false;
    pendingPress = false;
    where = pendingWhere;
    buttons = pendingButtons;
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    // Changed before the old view is told, so getFocusView already gives the new view inside
    // looseFocus and the commit of a CTextEdit does not call back here.
    focusView = view;
    if (old) {
        CDrawContext drawing = context();
        old->looseFocus(&drawing);
    }
    if (view)
        platform->takeKeyboardFocus();
    else if (old)
        platform->releaseKeyboardFocus();
}

void CFrame::setOverlay(std::function<void(CDrawContext*)> painter, const CRect& area) {
    // When a visible overlay moves, what it covered has to be restored, which takes a full redraw;
    // with the same area, repainting the overlay is enough.
    if (overlayPainter && area != overlayArea) fullRedraw = true;
    overlayPainter = std::move(painter);
    overlayArea = area;
    overlayDirty = true;
}

void CFrame::clearOverlay() {
    if (!overlayPainter) return;
    overlayPainter = nullptr;
    overlayArea = CRect();
    // The overlay is painted into the same buffer as the views, so they must be drawn again to
    // remove it.
    fullRedraw = true;
}

void CFrame::setIdleHook(std::function<void()> hook) {
    idleHook = std::move(hook);
}

// Takes device pixels, not layout units, and gives 0 outside the buffer.
std::uint32_t CFrame::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= deviceWidth || y >= deviceHeight) return 0;
    return pixels[std::size_t(y) * std::size_t(deviceWidth) + std::size_t(x)];
}

} // namespace tolvane
