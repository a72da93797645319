// A small LV2 host with a window: the plug-in through our lilv host, its X11 UI embedded in a top-level
// window of ours, the two joined as a host joins them (port writes and atom messages into the next run,
// the notify port's atoms to the UI), idle at about 50 Hz. A click goes through the X server (XTest),
// the screenshot is the window's pixels, its children included.
//   tolvane-lv2-ui-host BUNDLE [--golden] [--level X] [--click X,Y] [--key CHAR] [--screenshot FILE.png]
//                       [--type KEY] [--host-key KEY] [--echo-ports] [--cycles N]
//                       [--port SYMBOL=VALUE] [--stopped] [--right-click X,Y] [--load-state FILE]
//                       [--save-state FILE] [--idle MS] [--bad-parent] [--hostile-snapshots] [--parent-gone]
//                       [--scale FACTOR]
// --scale gives the UI ui:scaleFactor among the host's options (the UI sizes the parent through ui:resize).
// --port sets a control port before the UI opens; --stopped never runs the plug-in, as a host with its
// transport stopped (the UI sees only the port values the host sends it when it opens).
// --golden sets up the state of the editor's golden images (names restored as state, the settings as the
// editor's messages); --level feeds a constant input of that level.
// A key is typed with the pointer over the window's centre, where X gives it to the UI's window. --type
// types a key by its X name ("Tab", "Right", "Return", "2"; "Shift+Tab") the same way; --host-key sends
// it as suil's GTK wrapper (Ardour's) passes on the keys its socket gets: an XSendEvent of
// the key to the widget the UI gave, with no event mask, so only the connection that made that window
// receives it. Clicks (--click, --right-click) and keys come in the order given, from a thread and a
// connection of their own, while the main loop goes on idling the UI: a click that opens a pop-up menu holds
// the idle call in the menu's loop until a later click ends it (Escape closes a menu still open after the
// last one).
// --echo-ports sends each port the UI wrote back to it at the next idle, as Ardour 7 does (its
// LV2PluginUI queues every port written from the UI and sends the control's value at its next update).
// --cycles N opens and closes the UI N more times before the clicks, the plug-in running meanwhile, and
// prints the heap in use after the first, the middle and the last cycle ("heap after cycle N: BYTES").
// --save-state writes the plug-in's saved bank (its state property) to FILE at the end and prints the
// editor's scale it holds ("editor_scale N", or "none"); --load-state restores such a bank first.
// --bad-parent first offers the UI a parent window that does not exist (it must refuse, and the host live
// on); --hostile-snapshots gives the UI malformed snapshots on its notify port, each against an unreadable
// page and in an exactly sized heap block; --parent-gone destroys the parent before the UI's cleanup.
// Prints each port the UI writes ("port SYMBOL VALUE"), the current preset the plug-in reports and each
// change of a global setting the plug-in reports ("global NAME VALUE", normalised).
#include "BankState.h"
#include "CorinParams.h"
#include "GoldenState.h"
#include "GuardedBytes.h"
#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "Lv2TestHost.h"
#include "WindowShot.h"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
// After the LV2 headers: Xlib defines Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tolvane::test::Lv2Atom;
using tolvane::test::Lv2TestHost;

constexpr int kBlock = 256;

struct Session {
    Lv2TestHost host;
    std::vector<Lv2Atom> pending; // the UI's atoms for the next run
    int reportedPreset = -1;
    std::vector<float> reportedValues; // the last snapshot's, none before the first
    float inputLevel = 0.0f;
    bool stopped = false; // a host that does not run the plug-in while its transport is stopped
    bool echoPorts = false;
    std::vector<int> written; // ports the UI wrote since the last idle, for --echo-ports
};

void writeFromUi(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                 const void* buffer) {
    auto* session = static_cast<Session*>(controller);
    Lv2TestHost& host = session->host;
    if (protocol == 0 && size == sizeof(float) && static_cast<int>(port) < host.portCount()) {
        float value;
        std::memcpy(&value, buffer, sizeof value);
        host.setPort(static_cast<int>(port), value);
        std::printf("port %s %g\n", host.portSymbol(static_cast<int>(port)).c_str(),
                    static_cast<double>(value));
        if (session->echoPorts) {
            session->written.push_back(static_cast<int>(port));
        }
    } else if (protocol == host.urids().map(LV2_ATOM__eventTransfer) && size >= sizeof(LV2_Atom)) {
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        Lv2Atom copy;
        copy.type = atom->type;
        const auto* body = reinterpret_cast<const std::uint8_t*>(atom + 1);
        copy.body.assign(body, body + atom->size);
        session->pending.push_back(std::move(copy));
    }
}

// Under AddressSanitizer its allocator counts the bytes in use; elsewhere glibc's arena does.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

std::size_t heapInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return __sanitizer_get_current_allocated_bytes();
    }
    return mallinfo2().uordblks;
}

// A click at X,Y in the host's window, a key typed (by its X name), or a key the host sends to the UI's
// widget as suil does.
struct Action {
    enum Kind { click, type, hostKey } kind;
    int x, y;
    std::string key;
    int button = 1; // of a click: 1, or 3 for a right click
};

struct Ui {
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

// One run of silence with the UI's messages; what the plug-in notifies goes to the UI.
void step(Session& session, Ui& ui) {
    std::vector<float> silence(kBlock, session.inputLevel), left(kBlock), right(kBlock);
    std::vector<Lv2Atom> atoms;
    atoms.swap(session.pending);
    session.host.run(silence.data(), silence.data(), left.data(), right.data(), kBlock, {}, atoms);
    tolvane::test::UridMap& urids = session.host.urids();
    for (const Lv2Atom& atom : session.host.notified()) {
        std::vector<std::uint8_t> whole(sizeof(LV2_Atom) + atom.body.size());
        auto* header = reinterpret_cast<LV2_Atom*>(whole.data());
        header->size = static_cast<uint32_t>(atom.body.size());
        header->type = atom.type;
        std::memcpy(header + 1, atom.body.data(), atom.body.size());
        ui.descriptor->port_event(ui.handle, tolvane::lv2::kPortNotify, static_cast<uint32_t>(whole.size()),
                                  urids.map(LV2_ATOM__eventTransfer), whole.data());
        if (atom.type == urids.map(LV2_ATOM__Object)) {
            const LV2_Atom* preset = nullptr;
            lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object*>(header),
                                urids.map(tolvane::lv2::kPresetUri), &preset, 0);
            const LV2_Atom* values = nullptr;
            lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object*>(header),
                                urids.map(tolvane::lv2::kValuesUri), &values, 0);
            if (values != nullptr && values->type == urids.map(LV2_ATOM__Vector) &&
                values->size >= sizeof(LV2_Atom_Vector_Body) + tolvane::kNumCorinParams * sizeof(float)) {
                const auto* v =
                    reinterpret_cast<const float*>(reinterpret_cast<const LV2_Atom_Vector*>(values) + 1);
                const bool first = session.reportedValues.empty();
                session.reportedValues.resize(tolvane::kNumCorinParams);
                for (int i = 0; i < tolvane::kNumCorinParams; ++i) {
                    if (!first && tolvane::isGlobalParam(i) && v[i] != session.reportedValues[i]) {
                        std::printf("global %s %g\n", tolvane::corinParamTable[i].name,
                                    static_cast<double>(v[i]));
                    }
                    session.reportedValues[i] = v[i];
                }
            }
            if (preset != nullptr && preset->type == urids.map(LV2_ATOM__Int)) {
                const int p = reinterpret_cast<const LV2_Atom_Int*>(preset)->body;
                if (p != session.reportedPreset) {
                    session.reportedPreset = p;
                    std::printf("current preset %d\n", p + 1);
                }
            }
        }
    }
}

void pump(Session& session, Ui& ui, Display* display, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (!session.stopped) {
            step(session, ui);
        }
        if (ui.idle != nullptr && ui.idle->idle(ui.handle) != 0) {
            return;
        }
        std::vector<int> echo;
        echo.swap(session.written);
        for (int port : echo) {
            const float value = session.host.port(port);
            ui.descriptor->port_event(ui.handle, static_cast<uint32_t>(port), sizeof value, 0, &value);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
}

template <class T> void put(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Snapshots whose inner sizes do not fit, each whole atom as the notify port would carry it.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> hostileSnapshots(tolvane::test::UridMap& u) {
    using namespace tolvane::lv2;
    const LV2_URID object = u.map(LV2_ATOM__Object);
    const LV2_Atom_Object_Body snapshot{0, u.map(kSnapshotUri)};
    auto property = [&](const char* key, std::uint32_t size, const char* type) {
        return LV2_Atom_Property_Body{u.map(key), 0, {size, u.map(type)}};
    };
    // Sets the object's own size to what follows its header.
    auto sized = [](std::vector<std::uint8_t> bytes) {
        reinterpret_cast<LV2_Atom*>(bytes.data())->size =
            static_cast<std::uint32_t>(bytes.size() - sizeof(LV2_Atom));
        return bytes;
    };
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases;
    std::vector<std::uint8_t> b;
    put(b, LV2_Atom{0, object});
    put(b, snapshot);
    put(b, property(kValuesUri, sizeof(LV2_Atom_Vector_Body) + 96 * sizeof(float), LV2_ATOM__Vector));
    put(b, LV2_Atom_Vector_Body{sizeof(float), u.map(LV2_ATOM__Float)});
    cases.emplace_back("a values vector claiming 96 floats after a 40-byte object", sized(b));
    b.clear();
    put(b, LV2_Atom{0, object});
    put(b, snapshot);
    put(b, property(kNamesUri, 4000, LV2_ATOM__Tuple));
    put(b, LV2_Atom{4, u.map(LV2_ATOM__String)});
    put(b, std::uint64_t{0x74696e49}); // "Init"
    cases.emplace_back("a names tuple claiming 4 000 bytes", sized(b));
    b.clear();
    put(b, LV2_Atom{0, object});
    put(b, snapshot);
    put(b, property(kNamesUri, sizeof(LV2_Atom) + 8, LV2_ATOM__Tuple));
    put(b, LV2_Atom{1000, u.map(LV2_ATOM__String)});
    put(b, std::uint64_t{0x4141414141414141}); // no end within the buffer
    cases.emplace_back("a name string running past the buffer", sized(b));
    b.clear();
    put(b, LV2_Atom{0, object});
    put(b, snapshot);
    put(b, property(kPresetUri, 0, LV2_ATOM__Int));
    cases.emplace_back("an Int of size 0", sized(b));
    b.clear();
    put(b, LV2_Atom{18, object});
    put(b, snapshot);
    put(b, property(kLevelUri, 4, LV2_ATOM__Int));
    b.resize(sizeof(LV2_Atom) + 18);
    cases.emplace_back("an object of size 18", b);
    b.clear();
    put(b, LV2_Atom{4, object});
    put(b, std::uint32_t{0});
    cases.emplace_back("an object too small for its own header", b);
    return cases;
}

// Each case to the UI's notify port: against an unreadable page (a read past faults in every build),
// then in a heap block of exactly its size (watched to the byte under AddressSanitizer).
void feedHostileSnapshots(Session& session, Ui& ui) {
    const uint32_t transfer = session.host.urids().map(LV2_ATOM__eventTransfer);
    for (const auto& c : hostileSnapshots(session.host.urids())) {
        std::printf("hostile snapshot: %s\n", c.first);
        std::fflush(stdout);
        tolvane::test::GuardedBytes guarded(c.second);
        ui.descriptor->port_event(ui.handle, tolvane::lv2::kPortNotify,
                                  static_cast<uint32_t>(c.second.size()), transfer, guarded.data());
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[c.second.size()]);
        std::memcpy(exact.get(), c.second.data(), c.second.size());
        ui.descriptor->port_event(ui.handle, tolvane::lv2::kPortNotify,
                                  static_cast<uint32_t>(c.second.size()), transfer, exact.get());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s BUNDLE [--golden] [--level X] [--click X,Y] [--key CHAR] [--screenshot FILE] "
                     "[--idle MS]\n",
                     argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    Session session;
    std::vector<Action> actions;
    int cycles = 0;
    std::string loadState, saveState;
    bool golden = false;
    bool badParent = false, hostile = false, parentGone = false, stopped = false;
    std::vector<std::pair<std::string, float>> ports;
    float level = 0.0f, scale = 0.0f;
    std::string shotPath;
    int idleMs = 300;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--golden") {
            golden = true;
            continue;
        }
        if (option == "--stopped") {
            stopped = true;
            continue;
        }
        if (option == "--echo-ports") {
            session.echoPorts = true;
            continue;
        }
        if (option == "--bad-parent" || option == "--hostile-snapshots" || option == "--parent-gone") {
            (option == "--bad-parent" ? badParent : option == "--parent-gone" ? parentGone : hostile) = true;
            continue;
        }
        ++i;
        if (option == "--click" || option == "--right-click") {
            int x = 0, y = 0;
            if (std::sscanf(value, "%d,%d", &x, &y) == 2) {
                actions.push_back({Action::click, x, y, {}, option == "--click" ? 1 : 3});
            }
        } else if (option == "--load-state") {
            loadState = value;
        } else if (option == "--save-state") {
            saveState = value;
        } else if (option == "--port") {
            const char* equals = std::strchr(value, '=');
            if (equals != nullptr) {
                ports.emplace_back(std::string(value, equals), std::strtof(equals + 1, nullptr));
            }
        } else if (option == "--level") {
            level = std::strtof(value, nullptr);
        } else if (option == "--key") {
            for (const char* c = value; *c != '\0'; ++c) {
                actions.push_back({Action::type, 0, 0, std::string(1, *c)});
            }
        } else if (option == "--type" || option == "--host-key") {
            actions.push_back({option == "--type" ? Action::type : Action::hostKey, 0, 0, value});
        } else if (option == "--cycles") {
            cycles = std::atoi(value);
        } else if (option == "--screenshot") {
            shotPath = value;
        } else if (option == "--scale") {
            scale = static_cast<float>(std::atof(value));
        } else if (option == "--idle") {
            idleMs = std::atoi(value);
        }
    }

    std::string error;
    if (!session.host.load(bundle, tolvane::lv2::kPluginUri, error) ||
        !session.host.instantiate(44100.0, kBlock, error)) {
        std::fprintf(stderr, "plug-in: %s\n", error.c_str());
        return 1;
    }
    session.inputLevel = level;
    session.stopped = stopped;
    for (const auto& [symbol, value] : ports) {
        if (session.host.portIndex(symbol) < 0) {
            std::fprintf(stderr, "no port %s\n", symbol.c_str());
            return 2;
        }
        session.host.setPort(symbol, value);
    }
    if (golden) {
        tolvane::BankState bank;
        for (const char* name : tolvane::test::kGoldenPresetNames) {
            tolvane::PresetState preset;
            preset.name = name;
            for (int i = 0; i < tolvane::kNumCorinParams; ++i) {
                preset.values.push_back(static_cast<float>(tolvane::corinParamTable[i].defaultValue()));
            }
            bank.presets.push_back(std::move(preset));
        }
        Lv2TestHost::Property state;
        state.key = session.host.urids().map(tolvane::lv2::kBankStateUri);
        state.type = session.host.urids().map(LV2_ATOM__Chunk);
        state.value = tolvane::encodeBank(bank, tolvane::corinStateRows);
        if (session.host.restoreProperties({state}) != 0) {
            std::fprintf(stderr, "the plug-in refused the golden state\n");
            return 1;
        }
        for (const tolvane::test::GoldenSetting& setting : tolvane::test::goldenSettings()) {
            session.pending.push_back(
                tolvane::test::uiCommand(session.host.urids(), setting.index, setting.value));
        }
    }
    const LV2_URID bankKey = session.host.urids().map(tolvane::lv2::kBankStateUri);
    if (!loadState.empty()) {
        std::ifstream in(loadState, std::ios::binary);
        Lv2TestHost::Property state;
        state.key = bankKey;
        state.type = session.host.urids().map(LV2_ATOM__Chunk);
        state.value.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (state.value.empty() || session.host.restoreProperties({state}) != 0) {
            std::fprintf(stderr, "the plug-in refused the state in %s\n", loadState.c_str());
            return 1;
        }
    }
    Ui ui;
    const std::string uiPath = bundle + "/Tolvane_ui.so";
    ui.module = dlopen(uiPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = ui.module ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(ui.module, "lv2ui_descriptor"))
                            : nullptr;
    ui.descriptor = entry ? entry(0) : nullptr;
    if (ui.descriptor == nullptr) {
        std::fprintf(stderr, "no UI in %s: %s\n", uiPath.c_str(), dlerror());
        return 1;
    }

    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    // The UI asks for its size through ui:resize; the parent follows.
    int width = 564, height = 556;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window parent = XCreateSimpleWindow(display, root, 0, 0, width, height, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, parent, "tolvane-lv2-ui-host");
    XSelectInput(display, parent, StructureNotifyMask | ExposureMask);
    XMapRaised(display, parent);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == parent) {
            break;
        }
    }

    LV2_Feature mapFeature = {LV2_URID__map, session.host.urids().mapFeature()};
    if (badParent) {
        // A window that existed once: its id is surely free now.
        const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(display, gone);
        XSync(display, False);
        LV2_Feature goneFeature = {LV2_UI__parent,
                                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(gone))};
        const LV2_Feature* goneFeatures[] = {&mapFeature, &goneFeature, nullptr};
        LV2UI_Widget none = nullptr;
        LV2UI_Handle refused =
            ui.descriptor->instantiate(ui.descriptor, tolvane::lv2::kPluginUri, bundle.c_str(), writeFromUi,
                                       &session, &none, goneFeatures);
        std::printf("bad parent: %s\n", refused == nullptr ? "refused" : "accepted");
        if (refused != nullptr) {
            ui.descriptor->cleanup(refused);
            return 1;
        }
    }
    LV2_Feature parentFeature = {LV2_UI__parent,
                                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))};
    LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
    struct ResizeTarget {
        Display* display;
        Window window;
        int* width;
        int* height;
    } resizeTarget{display, parent, &width, &height};
    LV2UI_Resize resize{&resizeTarget, [](LV2UI_Feature_Handle handle, int w, int h) {
                            auto* target = static_cast<ResizeTarget*>(handle);
                            if (w <= 0 || h <= 0) {
                                return 1;
                            }
                            XResizeWindow(target->display, target->window, unsigned(w), unsigned(h));
                            XSync(target->display, False);
                            *target->width = w;
                            *target->height = h;
                            std::printf("resize: %d x %d\n", w, h);
                            return 0;
                        }};
    LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
    // ui:scaleFactor among the host's options, as hosts on a scaled screen give it.
    const float scaleFactor = scale;
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0,
                                           session.host.urids().map(LV2_UI__scaleFactor), sizeof(float),
                                           session.host.urids().map(LV2_ATOM__Float), &scaleFactor},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature optionsFeature = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {
        &mapFeature, &parentFeature, &idleFeature, &resizeFeature, scale > 0.0f ? &optionsFeature : nullptr,
        nullptr};
    LV2UI_Widget widget = nullptr;
    // As hosts open a UI: instantiate, then every control input's value, before the plug-in may have run.
    auto openUi = [&]() {
        widget = nullptr;
        ui.handle = ui.descriptor->instantiate(ui.descriptor, tolvane::lv2::kPluginUri, bundle.c_str(),
                                               writeFromUi, &session, &widget, features);
        if (ui.handle == nullptr || widget == nullptr) {
            return false;
        }
        ui.idle = ui.descriptor->extension_data ? static_cast<const LV2UI_Idle_Interface*>(
                                                      ui.descriptor->extension_data(LV2_UI__idleInterface))
                                                : nullptr;
        for (int port = 0; port < session.host.portCount(); ++port) {
            if (tolvane::lv2::paramOfPort(static_cast<std::uint32_t>(port)) >= 0) {
                const float value = session.host.port(port);
                ui.descriptor->port_event(ui.handle, static_cast<uint32_t>(port), sizeof value, 0, &value);
            }
        }
        return true;
    };
    if (!openUi()) {
        std::fprintf(stderr, "the UI did not instantiate\n");
        return 1;
    }
    std::printf("ui: %d x %d\n", width, height);
    pump(session, ui, display, idleMs);
    if (hostile) {
        feedHostileSnapshots(session, ui);
        pump(session, ui, display, idleMs);
        std::printf("hostile snapshots: survived\n");
    }
    // Closed and opened again while the plug-in runs, as a musician opens and closes the editor.
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        ui.descriptor->cleanup(ui.handle);
        ui.handle = nullptr;
        if (!openUi()) {
            std::fprintf(stderr, "the UI did not instantiate again (cycle %d)\n", cycle);
            return 1;
        }
        pump(session, ui, display, 20);
        if (cycle == 1 || cycle == cycles / 2 || cycle == cycles) {
            std::printf("heap after cycle %d: %zu\n", cycle, heapInUse());
        }
    }
    if (cycles > 0) {
        pump(session, ui, display, idleMs);
    }

    int x0 = 0, y0 = 0;
    Window child = 0;
    XTranslateCoordinates(display, parent, root, 0, 0, &x0, &y0, &child);
    std::atomic<bool> handDone{false}, idleBack{false};
    bool closedPopup = false;
    const Window uiWindow = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget));
    std::thread hand([&] {
        Display* own = XOpenDisplay(nullptr);
        if (own == nullptr) {
            handDone = true;
            return;
        }
        for (const Action& action : actions) {
            if (action.kind == Action::click) {
                std::printf("%s %d,%d\n", action.button == 3 ? "right click" : "click", action.x, action.y);
                std::fflush(stdout);
                // Press and release reach the server before the UI looks: a control that follows the drag
                // asks the server for the buttons.
                XTestFakeMotionEvent(own, screen, x0 + action.x, y0 + action.y, CurrentTime);
                XTestFakeButtonEvent(own, static_cast<unsigned>(action.button), True, CurrentTime);
                XTestFakeButtonEvent(own, static_cast<unsigned>(action.button), False, 60);
                XSync(own, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
                continue;
            }
            unsigned int state = 0;
            std::string name = action.key;
            if (name.rfind("Shift+", 0) == 0 && name.size() > 6) {
                state = ShiftMask;
                name = name.substr(6);
            }
            const KeyCode code = XKeysymToKeycode(own, XStringToKeysym(name.c_str()));
            std::printf("%s %s\n", action.kind == Action::type ? "key" : "host key", action.key.c_str());
            std::fflush(stdout);
            if (code == 0) {
                std::printf("no key %s\n", action.key.c_str());
                continue;
            }
            if (action.kind == Action::type) {
                XTestFakeMotionEvent(own, screen, x0 + width / 2, y0 + height / 2, CurrentTime);
                XSetInputFocus(own, parent, RevertToParent, CurrentTime);
                const KeyCode shift = XKeysymToKeycode(own, XK_Shift_L);
                if (state != 0) {
                    XTestFakeKeyEvent(own, shift, True, CurrentTime);
                }
                XTestFakeKeyEvent(own, code, True, CurrentTime);
                XTestFakeKeyEvent(own, code, False, CurrentTime);
                if (state != 0) {
                    XTestFakeKeyEvent(own, shift, False, CurrentTime);
                }
            } else {
                for (const int type : {KeyPress, KeyRelease}) {
                    XKeyEvent key{};
                    key.type = type;
                    key.root = root;
                    key.window = uiWindow;
                    key.subwindow = None;
                    key.time = CurrentTime;
                    key.state = state;
                    key.keycode = code;
                    XSendEvent(own, uiWindow, False, NoEventMask, reinterpret_cast<XEvent*>(&key));
                }
            }
            XSync(own, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        }
        handDone = true;
        // The idle call did not come back: a pop-up is still open. Escape closes it without a choice.
        for (int attempt = 0; attempt < 3 && !idleBack; ++attempt) {
            for (int waited = 0; waited < 50 && !idleBack; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!idleBack) {
                const KeyCode escape = XKeysymToKeycode(own, XK_Escape);
                XTestFakeKeyEvent(own, escape, True, CurrentTime);
                XTestFakeKeyEvent(own, escape, False, CurrentTime);
                XSync(own, False);
                closedPopup = true;
            }
        }
        XCloseDisplay(own);
    });
    while (!handDone) {
        pump(session, ui, display, 20);
    }
    idleBack = true;
    hand.join();
    if (closedPopup) {
        std::printf("a pop-up menu was still open after the last click: closed with Escape\n");
    }
    if (!actions.empty()) {
        pump(session, ui, display, idleMs);
    }
    int status = 0;
    if (!shotPath.empty()) {
        if (tolvane::test::writeWindowPng(display, parent, width, height, shotPath)) {
            std::printf("screenshot: %s\n", shotPath.c_str());
        } else {
            std::fprintf(stderr, "cannot read the window's pixels\n");
            status = 1;
        }
    }
    if (!saveState.empty()) {
        // The plug-in's state as a host saves it, after a run has taken the UI's last messages.
        if (!session.stopped) {
            step(session, ui);
        }
        const std::vector<Lv2TestHost::Property> saved = session.host.saveProperties();
        const auto bank = std::find_if(saved.begin(), saved.end(), [bankKey](const Lv2TestHost::Property& p) {
            return p.key == bankKey;
        });
        tolvane::BankState decoded;
        std::string reason;
        if (bank == saved.end() ||
            !tolvane::decodeBank(bank->value.data(), bank->value.size(), tolvane::kNumCorinPrograms,
                                 tolvane::corinStateRows, decoded, reason)) {
            std::fprintf(stderr, "no bank in the saved state %s\n", reason.c_str());
            status = 1;
        } else {
            std::ofstream(saveState, std::ios::binary)
                .write(reinterpret_cast<const char*>(bank->value.data()),
                       static_cast<std::streamsize>(bank->value.size()));
            std::int32_t scaleKept = 0;
            if (decoded.settings.getInteger("editor_scale", scaleKept)) {
                std::printf("editor_scale %d\n", static_cast<int>(scaleKept));
            } else {
                std::printf("editor_scale none\n");
            }
        }
    }
    if (parentGone) {
        // As hosts that close their window before the UI's cleanup: the UI's windows went with it.
        XDestroyWindow(display, parent);
        XSync(display, False);
    }
    ui.descriptor->cleanup(ui.handle);
    ui.handle = nullptr;
    if (parentGone) {
        std::printf("parent gone: cleaned up\n");
    } else {
        XDestroyWindow(display, parent);
    }
    XCloseDisplay(display);
    dlclose(ui.module);
    return status;
}
