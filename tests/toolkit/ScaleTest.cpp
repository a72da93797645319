// Frames and drawing at 150 and 200 %: views, clicks and drawing stay in layout pixels, the buffer
// and the window have the scaled size.
#include "ToolkitTestSupport.h"

namespace tolvane::test {
namespace {

class PressRecorder : public CView {
public:
    explicit PressRecorder(const CRect& r) : CView(r) {}
    void mouse(CDrawContext*, CPoint& where) override {
        ++presses;
        last = where;
    }
    int presses = 0;
    CPoint last;
};

class Scaled : public ::testing::TestWithParam<int> {};

// Every layout point of a frame, clicked where it lies in the scaled window, reaches the view that the
// unscaled click reaches, at the same layout point.
TEST_P(Scaled, ClicksAtScaledPointsReachTheViewsOfTheUnscaledPoints) {
    const int scale = GetParam();
    CFrame frame(CRect(0, 0, 60, 40), nullptr, nullptr, scale);
    EXPECT_EQ(frame.getDeviceWidth(), scaleToDevice(60, scale));
    EXPECT_EQ(frame.getDeviceHeight(), scaleToDevice(40, scale));
    std::vector<PressRecorder*> views;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            views.push_back(
                new PressRecorder(CRect(1 + 15 * col, 1 + 13 * row, 14 + 15 * col, 12 + 13 * row)));
            frame.addView(views.back());
        }
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            PressRecorder* expected = nullptr;
            for (PressRecorder* v : views)
                if (v->getViewSize().pointInside(CPoint(x, y))) expected = v;
            const std::vector<int> before = [&] {
                std::vector<int> counts;
                for (PressRecorder* v : views) counts.push_back(v->presses);
                return counts;
            }();
            headless::click(frame, CPoint(scaleToDevice(x, scale), scaleToDevice(y, scale)));
            for (std::size_t i = 0; i < views.size(); ++i) {
                const bool pressed = views[i]->presses != before[i];
                if (pressed != (views[i] == expected)) ++wrong;
                if (pressed && views[i]->last != CPoint(x, y)) ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
    frame.removeAll();
    for (PressRecorder* v : views) v->forget();
}

// Text at a scale is set in the face of the magnification times the scale: at 200 % the small font
// is the big one, in the rectangle of twice the size.
TEST(ScaledDrawing, SmallTextAtTwoHundredIsTheBigFaceInTheDoubledRectangle) {
    std::vector<std::uint32_t> a(120 * 40, 0x202020), b(120 * 40, 0x202020);
    CDrawContext scaled(nullptr, a.data(), 120, 40, 200);
    CDrawContext plain(nullptr, b.data(), 120, 40, 100);
    for (CDrawContext* c : {&scaled, &plain}) c->setFontColor(kYellowCColor);
    scaled.setFont(kNormalFontVerySmall);
    plain.setFont(kNormalFontBig);
    scaled.drawString("Chorus 2", CRect(3, 2, 55, 16), false, kLeftText);
    plain.drawString("Chorus 2", CRect(6, 4, 110, 32), false, kLeftText);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, std::vector<std::uint32_t>(120 * 40, 0x202020));
}

TEST(ScaledDrawing, FillsAndBitmapsCoverTheirScaledRectangles) {
    std::vector<std::uint32_t> buffer(30 * 20, 0);
    CDrawContext c150(nullptr, buffer.data(), 30, 20, 150);
    c150.setFillColor(kWhiteCColor);
    c150.fillRect(CRect(1, 1, 3, 3)); // device [2, 5) in both directions
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(buffer[std::size_t(y * 30 + x)] != 0, x >= 2 && x < 5 && y >= 2 && y < 5)
                << x << "," << y;

    // A bitmap of the context's scale lands pixel for pixel; one of another scale, sampled.
    std::fill(buffer.begin(), buffer.end(), 0u);
    CDrawContext c200(nullptr, buffer.data(), 30, 20, 200);
    CBitmap* scaled = new CBitmap(903, ScalePercent::k200);
    ASSERT_TRUE(scaled->isLoaded());
    scaled->draw(&c200, CRect(1, 1, 1 + scaled->getWidth(), 1 + scaled->getHeight()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(buffer[std::size_t((2 + y) * 30 + 2 + x)] & 0xffffff, scaled->pixelAt(x, y))
                << x << "," << y;
    scaled->forget();
    CBitmap plain(3, 2, CColor::fromPixel(0x123456));
    plain.setPixel(2, 1, CColor::fromPixel(0xabcdef));
    plain.draw(&c200, CRect(10, 5, 13, 7));
    EXPECT_EQ(buffer[std::size_t(10 * 30 + 20)] & 0xffffff, 0x123456u);
    EXPECT_EQ(buffer[std::size_t(13 * 30 + 25)] & 0xffffff, 0xabcdefu);
    EXPECT_EQ(buffer[std::size_t(12 * 30 + 24)] & 0xffffff, 0xabcdefu);
    EXPECT_EQ(buffer[std::size_t(14 * 30 + 26)] & 0xffffff, 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scaled, ::testing::Values(100, 150, 200));

} // namespace
} // namespace tolvane::test
