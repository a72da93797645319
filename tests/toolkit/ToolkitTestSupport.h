// Shared pieces of the toolkit tests: a headless frame and a listener that records its calls.
#pragma once

#include "toolkit/Headless.h"
#include "toolkit/Toolkit.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::test {

struct Call {
    CControl* control;
    float value;
    long buttons;
};

class RecordingListener : public CControlListener {
public:
    void valueChanged(CDrawContext* context, CControl* control) override {
        calls.push_back(Call{control, control->getValue(), context ? context->getMouseButtons() : 0});
    }
    std::vector<Call> calls;
};

inline std::uint32_t rgb(int r, int g, int b) {
    return CColor{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255}.pixel();
}

// Columns of `rect` that hold at least one pixel of `colour`: first and last, -1 when none.
inline std::pair<int, int> inkColumns(const CFrame& frame, const CRect& rect, std::uint32_t colour) {
    int first = -1, last = -1;
    for (int x = rect.left; x < rect.right; ++x)
        for (int y = rect.top; y < rect.bottom; ++y)
            if (frame.pixelAt(x, y) == colour) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// First and last column with a pixel other than `background`: anti-aliased text has few pixels of the
// font colour itself.
inline std::pair<int, int> inkColumnsOver(const CFrame& frame, const CRect& rect, std::uint32_t background) {
    int first = -1, last = -1;
    for (int x = rect.left; x < rect.right; ++x)
        for (int y = rect.top; y < rect.bottom; ++y)
            if (frame.pixelAt(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

inline int countOtherPixels(const CFrame& frame, const CRect& rect, std::uint32_t background) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) n += frame.pixelAt(x, y) != background;
    return n;
}

inline int countPixels(const CFrame& frame, const CRect& rect, std::uint32_t colour) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) n += frame.pixelAt(x, y) == colour;
    return n;
}

// A view that draws one colour over its rectangle and counts its draws.
class CountingView : public CView {
public:
    CountingView(const CRect& r, CColor c) : CView(r), colour(c) {}
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(colour);
        context->fillRect(size);
    }
    CColor colour;
    int draws = 0;
};

} // namespace tolvane::test
