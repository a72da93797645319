// format-editor-shot vst3|clap PLUGIN OUT.png [--known-state] [--sing] [--preset N] [--hotkey N] [--click
// X,Y]
//                   [--idle MS] [--scale PERCENT] [--rescale PERCENT]
// format-editor-shot --batch FILE: one such run for each line of FILE ("NAME vst3|clap PLUGIN OUT
// [OPTIONS]"), its output between "== NAME" and "== NAME: ok" (or "failed"); exit 1 when any failed. One
// process for many runs, where starting one costs (wine).
// Opens the plug-in's editor as each format embeds it, in a window of ours (X11, or Win32 in the Windows
// builds): a VST3 view attached with a frame whose run loop drives its timer (on Windows the view's own
// thread timer, from our message loop), or the CLAP GUI given our window as parent with host timers.
// Optionally gives the plug-in, through the host's calls, the state the editor's golden images show (named
// presets, a few voices at work), runs a block of input at -3 dB so that the meter shows, recalls preset N
// through the host's preset parameter before opening, or presses the preset hotkey N afterwards (VST3 keys
// come from the host), or clicks at X,Y and prints the parameter edits the host then receives ("edit ID
// VALUE": VST3 through the component handler, CLAP as parameter events of the next flush); asks for a scale
// before the size (VST3 setContentScaleFactor, CLAP gui.set_scale), or for VST3 after the view is attached
// (--rescale); with --no-host-timers the CLAP host offers no timer extension; pumps the timers and writes the
// window's pixels. Exit 0 on success; the message says what failed.
// VST3 keys: --view-keys Tab,Right,Shift+Tab,Return hands each key to the view's onKeyDown and onKeyUp as
// a host that offers the view's key calls does (virtual key codes and modifiers as the VST3 interface
// numbers them), and prints the edits the host received. --host-focus keeps the keyboard focus on a hidden
// window of ours as GTK 2 does (X11), so that typed keys reach the view only if it takes the focus itself;
// --type CHARS types keys with the real keyboard after the clicks, and the host prints how many its own
// focus window got ("host focus window: N keys").
#include "BankState.h"
#include "ClapTestHost.h"
#include "CorinPlugin.h"
#include "GoldenState.h"
#include "ShotWindow.h"
#include "Vst3TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tolvane;
using namespace tolvane::test;

namespace {

#if defined(_WIN32)
const char* const kVst3Platform = vst3::kPlatformTypeHWND;
const char* const kClapApi = clap::CLAP_WINDOW_API_WIN32;
// The view's idle runs from a thread timer of its own, not from the frame's run loop.
constexpr bool kViewTimerInRunLoop = false;
#else
const char* const kVst3Platform = vst3::kPlatformTypeX11EmbedWindowID;
const char* const kClapApi = clap::CLAP_WINDOW_API_X11;
constexpr bool kViewTimerInRunLoop = true;
#endif

// The editor tests' known state as parameter values of preset 1 (the current one).
std::vector<std::pair<int, float>> knownStateValues() {
    std::vector<std::pair<int, float>> v;
    for (const GoldenSetting& s : goldenSettings()) {
        v.emplace_back(s.index, s.value);
    }
    return v;
}

// The saved bank with the presets named as in the known state.
std::vector<std::uint8_t> withKnownNames(const std::vector<std::uint8_t>& saved) {
    BankState bank;
    std::string reason;
    if (!decodeBank(saved.data(), saved.size(), kNumCorinPrograms, corinStateRows, bank, reason)) {
        return {};
    }
    for (int p = 0; p < 4; ++p) {
        bank.presets[static_cast<std::size_t>(p)].name = kGoldenPresetNames[p];
    }
    return encodeBank(bank, corinStateRows);
}

// Returns the exit code, so a caller can either leave main with it at once or keep it in `status`
// and carry on to the picture and the teardown.
int fail(const std::string& why) {
    std::fprintf(stderr, "format-editor-shot: %s\n", why.c_str());
    return 1;
}

// The host's content scale through the view's IPlugViewContentScaleSupport; false when it has none or
// refuses.
bool setContentScale(vst3::IPlugView* view, int percent) {
    void* scaling = nullptr;
    if (view->queryInterface(vst3::IPlugViewContentScaleSupport::iid.tuid(), &scaling) != vst3::kResultOk ||
        scaling == nullptr) {
        return false;
    }
    auto* support = static_cast<vst3::IPlugViewContentScaleSupport*>(scaling);
    const vst3::tresult taken = support->setContentScaleFactor(static_cast<float>(percent) / 100.0f);
    support->release();
    return taken == vst3::kResultTrue;
}

// A key of --view-keys as onKeyDown takes it: the VST3 virtual key code (KEY_TAB 2, KEY_RETURN 4, KEY_LEFT
// 11 .. KEY_DOWN 14) or a character, and the modifier bits.
struct ViewKey {
    vst3::char16 character = 0;
    vst3::int16 code = 0;
    vst3::int16 modifiers = 0;
};

std::vector<ViewKey> viewKeys(const std::string& list) {
    std::vector<ViewKey> keys;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        std::string name = list.substr(at, comma - at);
        at = comma + 1;
        ViewKey key;
        if (name.rfind("Shift+", 0) == 0) {
            key.modifiers = vst3::kShiftKey;
            name = name.substr(6);
        }
        const std::pair<const char*, vst3::int16> codes[] = {{"Tab", 2}, {"Return", 4}, {"Left", 11},
                                                             {"Up", 12}, {"Right", 13}, {"Down", 14}};
        for (const auto& c : codes) {
            if (name == c.first) {
                key.code = c.second;
            }
        }
        if (key.code == 0 && name.size() == 1) {
            key.character = static_cast<vst3::char16>(name[0]);
        }
        if (key.code != 0 || key.character != 0) {
            keys.push_back(key);
        }
    }
    return keys;
}

// One run: args[0] the format, args[1] the plug-in, args[2] the picture, then the options.
int runCase(const std::vector<std::string>& args) {
    const int argc = static_cast<int>(args.size());
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    const std::string format = argv[0], plugin = argv[1], out = argv[2];
    int hotkey = 0, preset = 0, idle = 400, clickX = -1, clickY = -1, scale = 0, rescale = 0;
    bool knownState = false, sing = false, hostTimers = true, hostFocus = false;
    std::string viewKeyList, typed;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--host-focus") == 0) {
            hostFocus = true;
            continue;
        }
        if (std::strcmp(argv[i], "--known-state") == 0 || std::strcmp(argv[i], "--sing") == 0) {
            (argv[i][2] == 'k' ? knownState : sing) = true;
            continue;
        }
        if (std::strcmp(argv[i], "--no-host-timers") == 0) {
            hostTimers = false;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        const char* option = argv[i++];
        if (std::strcmp(option, "--hotkey") == 0) {
            hotkey = std::atoi(argv[i]);
        } else if (std::strcmp(option, "--click") == 0) {
            std::sscanf(argv[i], "%d,%d", &clickX, &clickY);
        } else if (std::strcmp(option, "--preset") == 0) {
            preset = std::atoi(argv[i]);
        } else if (std::strcmp(option, "--idle") == 0) {
            idle = std::atoi(argv[i]);
        } else if (std::strcmp(option, "--scale") == 0) {
            scale = std::atoi(argv[i]);
        } else if (std::strcmp(option, "--rescale") == 0) {
            rescale = std::atoi(argv[i]);
        } else if (std::strcmp(option, "--view-keys") == 0) {
            viewKeyList = argv[i];
        } else if (std::strcmp(option, "--type") == 0) {
            typed = argv[i];
        }
    }
    std::string error;
    int status = 0;
    if (format == "vst3") {
        auto module = Vst3Module::load(plugin, error);
        vst3::Uid cid{};
        if (!module || !module->findProcessor("", cid)) {
            return fail(error.empty() ? "no processor class" : error);
        }
        auto instance = Vst3Instance::create(*module, cid, error);
        if (!instance) {
            return fail(error);
        }
        if (knownState) {
            std::vector<std::uint8_t> bank;
            if (!instance->saveComponentState(bank) ||
                instance->loadComponentState(withKnownNames(bank)) != vst3::kResultOk) {
                return fail("the preset names did not take");
            }
            for (const auto& v : knownStateValues()) {
                instance->controller()->setParamNormalized(static_cast<vst3::ParamID>(v.first), v.second);
            }
        }
        if (preset > 0) {
            instance->controller()->setParamNormalized(0, (preset - 1) / 3.0);
        }
        vst3::IPlugView* view = instance->controller()->createView(vst3::kViewTypeEditor);
        if (view == nullptr || view->isPlatformTypeSupported(kVst3Platform) != vst3::kResultTrue) {
            return fail(std::string("no view for ") + kVst3Platform);
        }
        if (scale > 0 && !setContentScale(view, scale)) {
            return fail("the view took no content scale");
        }
        vst3::ViewRect size{};
        view->getSize(&size);
        int width = size.right - size.left, height = size.bottom - size.top;
        const std::unique_ptr<ShotWindow> window = ShotWindow::create(width, height, error);
        if (!window) {
            return fail(error);
        }
        if (hostFocus && !window->keepFocusHidden()) {
            return fail("no hidden focus window here");
        }
        Vst3Frame frame;
        view->setFrame(&frame);
        if (view->attached(window->handle(), kVst3Platform) != vst3::kResultOk) {
            return fail("attached() refused our window");
        }
        if (kViewTimerInRunLoop && frame.timerCount() == 0) {
            status = fail("the view registered no timer with the run loop");
        }
        if (sing) {
            std::vector<float> in(512, 0.7f), sung(512);
            const float* i[2] = {in.data(), in.data()};
            float* o[2] = {sung.data(), sung.data()};
            if (!instance->setup(44100.0, 512, error) || !instance->process(i, o, 512)) {
                return fail("the block did not run: " + error);
            }
        }
        window->pump(idle, [&] { frame.fireTimers(); });
        if (rescale > 0) {
            // A new content scale while attached: the view asks the frame for its new size, as a host
            // grants it, and shows itself at that size.
            if (!setContentScale(view, rescale)) {
                return fail("the view took no content scale");
            }
            if (frame.resizeRequests() != 1) {
                return fail("the view did not ask its frame for the new size");
            }
            view->getSize(&size);
            width = size.right - size.left;
            height = size.bottom - size.top;
            window->resize(width, height);
            view->onSize(&size);
            window->pump(idle, [&] { frame.fireTimers(); });
        }
        if (hotkey > 0) {
            // The first hotkey row: '1'..'4' with Ctrl and Shift.
            if (view->onKeyDown(static_cast<vst3::char16>('0' + hotkey), 0,
                                vst3::kShiftKey | vst3::kControlKey) != vst3::kResultTrue) {
                status = fail("the hotkey was not taken");
            }
            window->pump(idle, [&] { frame.fireTimers(); });
        }
        instance->clearEdits();
        if (clickX >= 0) {
            window->click(clickX, clickY, [&] { frame.fireTimers(); });
            window->pump(idle, [&] { frame.fireTimers(); });
        }
        for (const ViewKey& key : viewKeys(viewKeyList)) {
            if (view->onKeyDown(key.character, key.code, key.modifiers) != vst3::kResultTrue) {
                status = fail("the view did not take a key");
            }
            view->onKeyUp(key.character, key.code, key.modifiers);
            window->pump(60, [&] { frame.fireTimers(); });
        }
        if (!typed.empty()) {
            if (!window->type(typed, [&] { frame.fireTimers(); })) {
                return fail("cannot type here");
            }
            window->pump(idle, [&] { frame.fireTimers(); });
        }
        if (hostFocus) {
            std::printf("host focus window: %d keys\n", window->keysTaken());
        }
        for (const EditRecord& e : instance->edits()) {
            if (e.kind == 'p') {
                std::printf("edit %u %.6f\n", e.id, e.value);
            }
        }
        std::printf("editor: %d x %d, preset %d\n", width, height,
                    static_cast<int>(instance->controller()->getParamNormalized(0) * 3 + 0.5) + 1);
        if (!window->save(width, height, out)) {
            status = fail("cannot read the window");
        }
        view->removed();
        view->setFrame(nullptr);
        view->release();
        if (frame.timerCount() != 0) {
            status = fail("the view left a timer registered");
        }
    } else if (format == "clap") {
        auto module = ClapModule::load(plugin, error);
        if (!module || module->descriptors().empty()) {
            return fail(error.empty() ? "no plug-in" : error);
        }
        auto instance = ClapInstance::create(*module, module->descriptors()[0]->id, error, hostTimers);
        if (!instance) {
            return fail(error);
        }
        if (knownState) {
            std::vector<std::uint8_t> bank;
            if (!instance->saveState(bank) || !instance->loadState(withKnownNames(bank))) {
                return fail("the preset names did not take");
            }
            std::vector<ClapEvent> events;
            for (const auto& v : knownStateValues()) {
                clap::clap_param_info_t info{};
                instance->params()->get_info(instance->plugin(), static_cast<std::uint32_t>(v.first), &info);
                const bool steps = (info.flags & clap::CLAP_PARAM_IS_STEPPED) != 0;
                events.push_back(
                    clapParam(0, info.id, steps ? std::floor(v.second * info.max_value + 0.5) : v.second));
            }
            instance->flush(events);
        }
        if (preset > 0) {
            instance->flush({clapParam(0, 0, preset - 1)});
        }
        const auto* gui = instance->extension<clap::clap_plugin_gui_t>(clap::CLAP_EXT_GUI);
        if (gui == nullptr || !gui->is_api_supported(instance->plugin(), kClapApi, false) ||
            !gui->create(instance->plugin(), kClapApi, false)) {
            return fail(std::string("no embedded GUI for ") + kClapApi);
        }
        if (scale > 0 && !gui->set_scale(instance->plugin(), scale / 100.0)) {
            return fail("set_scale refused");
        }
        std::uint32_t width = 0, height = 0;
        gui->get_size(instance->plugin(), &width, &height);
        const std::unique_ptr<ShotWindow> window =
            ShotWindow::create(static_cast<int>(width), static_cast<int>(height), error);
        if (!window) {
            return fail(error);
        }
        clap::clap_window_t parent{};
        parent.api = kClapApi;
#if defined(_WIN32)
        parent.win32 = window->handle();
#else
        parent.x11 = reinterpret_cast<std::uintptr_t>(window->handle());
#endif
        if (!gui->set_parent(instance->plugin(), &parent) || !gui->show(instance->plugin())) {
            return fail("set_parent or show failed");
        }
        if (hostTimers && instance->timerCount() == 0) {
            status = fail("the GUI registered no timer");
        }
        if (sing) {
            std::vector<float> in(512, 0.7f), sung(512);
            const float* i[2] = {in.data(), in.data()};
            float* o[2] = {sung.data(), sung.data()};
            if (!instance->activate(44100.0, 512) || !instance->process(i, o, 512)) {
                return fail("the block did not run");
            }
        }
        window->pump(idle, [&] { instance->idle(); });
        if (clickX >= 0) {
            instance->clearOutEvents();
            window->click(clickX, clickY, [&] { instance->idle(); });
            window->pump(idle, [&] { instance->idle(); });
            const int requests = instance->flushRequests();
            instance->flush();
            for (const ClapOutEvent& e : instance->outEvents()) {
                if (e.type == clap::CLAP_EVENT_PARAM_VALUE) {
                    std::printf("edit %u %.6f\n", e.id, e.value);
                    if (requests == 0) {
                        status = fail("the GUI's edit asked for no flush");
                    }
                }
            }
        }
        std::printf("editor: %u x %u\n", width, height);
        if (!window->save(static_cast<int>(width), static_cast<int>(height), out)) {
            status = fail("cannot read the window");
        }
        gui->hide(instance->plugin());
        gui->destroy(instance->plugin());
        if (instance->timerCount() != 0) {
            status = fail("the GUI left a timer registered");
        }
        for (const std::string& v : instance->violations()) {
            status = fail(v);
        }
    } else {
        return fail("unknown format " + format);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--batch") == 0) {
        std::ifstream file(argv[2]);
        if (!file) {
            return fail(std::string("cannot read ") + argv[2]);
        }
        int failed = 0;
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string name;
            std::vector<std::string> args;
            if (!(words >> name)) {
                continue;
            }
            for (std::string w; words >> w;) {
                args.push_back(w);
            }
            std::printf("== %s\n", name.c_str());
            std::fflush(stdout);
            const int status =
                args.size() < 3 ? fail("a run needs a format, a plug-in and a picture") : runCase(args);
            std::printf("== %s: %s\n", name.c_str(), status == 0 ? "ok" : "failed");
            std::fflush(stdout);
            failed += status != 0;
        }
        return failed == 0 ? 0 : 1;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: format-editor-shot vst3|clap PLUGIN OUT.png [--preset N] [--hotkey N] [--idle "
                     "MS]\n       format-editor-shot --batch FILE\n");
        return 2;
    }
    return runCase(std::vector<std::string>(argv + 1, argv + argc));
}
