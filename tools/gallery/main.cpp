// tolvane_gallery: the toolkit's controls in a window, or rendered headless to an image.
//
//   tolvane_gallery [--click X,Y]... [--menu] [--png FILE] [--bmp FILE]
//                                                                 headless render after the clicks;
//                                                                 --menu: with the pop-up menu and
//                                                                 its sub-menu open
//   tolvane_gallery --parent WINDOW [--seconds N]                 embedded as a child of WINDOW
//                                                                 (an X11 window id or an HWND)
//   tolvane_gallery --window [--seconds N] [--selftest FILE]      (Windows) in a window of its own;
//                    --selftest clicks the on/off button, types into the text field, captures
//                    the window into FILE (BMP) and compares it with the headless render of the
//                    same input
#include "GalleryScene.h"
#include "ImageFiles.h"

#include "toolkit/Headless.h"

#include "toolkit/Keys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace tolvane;
using namespace tolvane::gallery;

namespace {

// What one run is to do. `png`, `bmp`, `menu` and `clicks` matter to the headless render alone,
// while `seconds` bounds the embedded run and the plain window and has no effect on a self-test or
// a headless render.
struct Options {
    std::vector<CPoint> clicks;
    std::string png, bmp, selftest;
    std::string parent;
    bool window = false;
    bool menu = false;
    double seconds = 10.0;
};

// Fills `o` from left to right, so a repeated option overwrites the earlier value, except
// `--click`, which adds a point each time. False means the caller prints the usage text. An option
// that needs a value but stands last fails `hasValue` and falls through to the final `else`, so it
// is refused like an unknown word.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--click" && hasValue) {
            int x = 0, y = 0;
            // Both numbers must parse: "92,48" gives 2 and is taken, "92" gives 1 and is refused.
            if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2) return false;
            o.clicks.emplace_back(x, y);
        } else if (a == "--png" && hasValue) {
            o.png = argv[++i];
        } else if (a == "--bmp" && hasValue) {
            o.bmp = argv[++i];
        } else if (a == "--parent" && hasValue) {
            o.parent = argv[++i];
        } else if (a == "--seconds" && hasValue) {
            // `atof` gives 0 for text that is no number, and the event loop then ends at once
            // instead of reporting an error.
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--menu") {
            o.menu = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--selftest" && hasValue) {
            o.selftest = argv[++i];
            // A self-test needs a real window, so it implies `--window` and `main` takes the
            // window branch without the extra option.
            o.window = true;
        } else {
            return false;
        }
    }
    return true;
}

// Runs the embedded frame: pumps its events and redraws, as a host's idle would.
void runEmbedded(GalleryScene& scene, double seconds, void (*pumpHost)()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Tells a waiting parent process that the window exists. The flush is needed because output
    // into a pipe is buffered, and the line would otherwise arrive only when the program ends.
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < end) {
        // `pumpHost` serves the parent's side of the event queue and is null where there is no
        // such queue to serve, as in the X11 build.
        if (pumpHost) pumpHost();
        scene.frame().pumpEvents();
        // The events just pumped may have closed the window, so this test stands between them and
        // `idle`, which would draw into it.
        if (!scene.frame().isAlive()) break;
        scene.frame().idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

#ifdef _WIN32
void pumpWin32() {
    MSG msg;
    // A null window handle takes the messages of every window of this thread, the toolkit's child
    // included. The loop empties the queue and returns without waiting, so the caller keeps its
    // own pace.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void pumpFor(GalleryScene& scene, int milliseconds) {
    // Counts sleeps of 10 ms, not real time: 300 gives 30 rounds, and the work in each round comes
    // on top. Posted input is handled here, so the self-test calls this after each group of
    // messages.
    for (int t = 0; t < milliseconds; t += 10) {
        pumpWin32();
        scene.frame().idle();
        Sleep(10);
    }
}

HWND makeTopWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TolvaneGalleryHost";
    RegisterClassW(&wc);
    // `WS_POPUP` gives a window without caption or border, so its client area is the full 300 x
    // 140 and the embedded frame is not cut off.
    return CreateWindowExW(0, wc.lpszClassName, L"Tolvane toolkit gallery", WS_POPUP | WS_VISIBLE, 0, 0,
                           GalleryScene::kWidth, GalleryScene::kHeight, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

// The child window's pixels as the screen shows them.
std::vector<std::uint32_t> capture(HWND child, int width, int height) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), 0);
    HDC dc = GetDC(child);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first pixel in memory is the top left
    // one, the order in which the result is compared with the headless frame. At 32 bits a pixel
    // the rows have no padding, and one index runs through the whole picture.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section && bits) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        // GDI may hold drawing calls back in a batch; the copy has to be finished before `bits` is
        // read directly.
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        // The top byte of a `BI_RGB` pixel carries no colour and may hold anything, so it is
        // masked off to match the 0x00RRGGBB form.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = p[i] & 0xffffffu;
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(section);
    }
    DeleteDC(memory);
    ReleaseDC(child, dc);
    return pixels;
}

int runWindow(const Options& o) {
    HWND top = makeTopWindow();
    if (top == nullptr) {
        std::fprintf(stderr, "gallery: cannot create a window\n");
        return 1;
    }
    GalleryScene scene(top);
    if (scene.frame().isHeadless()) {
        std::fprintf(stderr, "gallery: the toolkit did not open a Win32 window\n");
        return 1;
    }
    if (o.selftest.empty()) {
        runEmbedded(scene, o.seconds, pumpWin32);
        DestroyWindow(top);
        return 0;
    }
    // The bitmaps come from the program's BITMAP resources; without them both renders would be
    // equally empty.
    auto* probe = new CBitmap(1000);
    const bool loaded = probe->isLoaded() && probe->getWidth() == GalleryScene::kWidth;
    probe->forget();
    if (FindResourceW(nullptr, MAKEINTRESOURCEW(1000), reinterpret_cast<LPCWSTR>(RT_BITMAP)) == nullptr ||
        !loaded) {
        std::fprintf(stderr, "gallery: bitmap resource 1000 missing from the program\n");
        return 1;
    }
    pumpFor(scene, 300);
    HWND child = GetWindow(top, GW_CHILD);
    const CPoint p = GalleryScene::kOnOffButton;
    // Posted messages wait in the queue until `pumpFor` dispatches them, so they take the path of
    // real input. `MAKELPARAM` puts x in the low word and y in the high word, in the child's
    // client coordinates.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    pumpFor(scene, 300);
    // Then typing into the text field: Backspace, '7', Enter.
    const CPoint t = GalleryScene::kTextField;
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(t.x, t.y));
    PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(t.x, t.y));
    pumpFor(scene, 200);
    PostMessageW(child, WM_KEYDOWN, VK_BACK, 1);
    PostMessageW(child, WM_CHAR, '7', 1);
    PostMessageW(child, WM_KEYDOWN, VK_RETURN, 1);
    pumpFor(scene, 500);
    const int w = GalleryScene::kWidth, h = GalleryScene::kHeight;
    const std::vector<std::uint32_t> shot = capture(child, w, h);
    writeBmp(o.selftest, shot.data(), w, h);

    // The reference gets the same input in the same order as the window: button, text field,
    // Backspace, '7', Enter. A step added to one side has to be added to the other, or the pixel
    // comparison fails.
    GalleryScene reference(nullptr);
    headless::click(reference.frame(), p);
    headless::click(reference.frame(), t);
    headless::key(reference.frame(), 0, kKeyBack);
    headless::key(reference.frame(), '7');
    headless::key(reference.frame(), 0, kKeyReturn);
    reference.frame().idle();
    writeBmp(o.selftest + ".headless.bmp", reference.frame().getPixels(), w, h);
    long differ = 0;
    for (std::size_t i = 0; i < shot.size(); ++i) differ += shot[i] != reference.frame().getPixels()[i];
    // All 300 x 140 = 42000 pixels are compared exactly, and a single different one makes the exit
    // code 1.
    std::printf("selftest: %ld of %d pixels differ from the headless render\n", differ, w * h);
    DestroyWindow(top);
    return differ == 0 ? 0 : 1;
}
#endif

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(stderr, "usage: tolvane_gallery [--click X,Y]... [--menu] [--png FILE] [--bmp FILE]\n"
                             "       tolvane_gallery --parent WINDOW [--seconds N]\n"
                             "       tolvane_gallery --window [--seconds N] [--selftest FILE]\n");
        return 2;
    }
    if (o.window) {
#ifdef _WIN32
        return runWindow(o);
#else
        std::fprintf(stderr, "gallery: --window is for Windows; use --parent with an X11 window id\n");
        return 2;
#endif
    }
    if (!o.parent.empty()) {
        // Base 0 accepts decimal and 0x-prefixed hexadecimal, so "16" and "0x10" name the same
        // window. Text that is no number gives 0, a null parent, and ends in the headless check
        // below.
        const unsigned long long id = std::strtoull(o.parent.c_str(), nullptr, 0);
        GalleryScene scene(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
        if (scene.frame().isHeadless()) {
            std::fprintf(stderr, "gallery: cannot open a window in %s\n", o.parent.c_str());
            return 1;
        }
#ifdef _WIN32
        runEmbedded(scene, o.seconds, pumpWin32);
#else
        runEmbedded(scene, o.seconds, nullptr);
#endif
        return 0;
    }
    GalleryScene scene(nullptr);
    for (const CPoint& p : o.clicks) headless::click(scene.frame(), p);
    scene.frame().idle();
    const int w = GalleryScene::kWidth, h = GalleryScene::kHeight;
    // A copy, because `--menu` may replace it with the picture of a later moment while the frame
    // goes on changing.
    std::vector<std::uint32_t> pixels(scene.frame().getPixels(), scene.frame().getPixels() + w * h);
    if (o.menu) {
        // Open the list, point at the sub-menu's entry, then at an entry of the sub-menu, and keep
        // the picture of that moment.
        CFrame& f = scene.frame();
        COptionMenu& menu = scene.optionMenu();
        const CPoint origin = menu.popupOrigin(CRect(0, 0, w, h));
        auto centre = [](const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
        const int subRow = 3;
        COptionMenu* sub = menu.getSubMenu(subRow);
        const CRect list = menu.listRect(origin);
        const CRect subOwn = sub->listRect(CPoint(0, 0));
        int sx = list.right - 1;
        // The sub-menu overlaps its list by one column on either side. With a list from 190 to 280
        // and a sub-menu 60 wide, 279 + 60 passes 300, so it goes left to 190 - 60 + 1 = 131 and
        // ends at 191.
        if (sx + subOwn.width() > w) sx = list.left - subOwn.width() + 1;
        const CPoint subOrigin(std::max(0, sx), menu.rowRect(origin, subRow).top - COptionMenu::kListPadding);
        // The pointer positions are queued before the press, because they are to be used up while
        // `mouseDown` below is still handling the open menu.
        headless::queueMouse(f, GalleryScene::kMenu, 0);
        headless::queueMouse(f, centre(menu.rowRect(origin, subRow)), 0);
        headless::queueMouse(f, centre(sub->rowRect(subOrigin, 1)), 0);
        int step = 0;
        headless::setIdleHook(f, [&] {
            // The hook is removed right after `mouseDown`, so it counts idle calls made during the
            // press. The fourth one supplies the picture; with fewer, `pixels` keeps the frame as
            // it was before the menu opened.
            if (++step == 4) pixels.assign(f.getPixels(), f.getPixels() + w * h);
        });
        headless::mouseDown(f, GalleryScene::kMenu);
        headless::setIdleHook(f, nullptr);
    }
    // A failed PNG ends the run before the BMP is tried, so in a build without libpng asking for
    // both writes neither.
    if (!o.png.empty() && !writePng(o.png, pixels.data(), w, h)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", o.png.c_str());
        return 1;
    }
    if (!o.bmp.empty() && !writeBmp(o.bmp, pixels.data(), w, h)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", o.bmp.c_str());
        return 1;
    }
    return 0;
}
