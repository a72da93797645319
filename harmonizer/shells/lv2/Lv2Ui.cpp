// The editor as an LV2 UI: an X11 window of ours inside the host's parent, the two-page editor in it, driven
// by the host's idle calls. The editor talks to a HarmonizerControl that keeps the values the plug-in last
// sent (snapshots on the notify port) and turns the editor's commands into messages on the control port,
// plus port writes for the host parameters so that the host sees and records them.
#include "CorinPlugin.h"
#include "EditorSize.h"
#include "HarmonizerEditorLink.h"
#include "Lv2Ports.h"
#include "Lv2Snapshot.h"
#include "ToolkitEditorView.h"

#include "toolkit/AEffGUIEditor.h"
#include "toolkit/X11Keys.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
// After the LV2 headers: Xlib defines Bool, a member name of the atom forge.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tolvane::lv2 {
namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;

// X errors on one connection of ours, caught while the guard lives instead of going to the process's
// handler (Xlib's default one ends the process); errors on other connections go on to that handler.
// Made and ended on the host's UI thread.
class XErrorGuard {
public:
    explicit XErrorGuard(Display* d) {
        guarded = d;
        failed = false;
        outer = XSetErrorHandler(handler);
    }
    ~XErrorGuard() {
        XSync(guarded, False);
        XSetErrorHandler(outer);
        guarded = nullptr;
        outer = nullptr;
    }
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

    // Waits for the server's answers to every request so far: true when none was an error.
    bool clean() {
        XSync(guarded, False);
        return !failed;
    }

private:
    using Handler = int (*)(Display*, XErrorEvent*);
    static int handler(Display* d, XErrorEvent* event) {
        if (d == guarded) {
            failed = true;
            return 0;
        }
        return outer != nullptr ? outer(d, event) : 0;
    }

    static inline Display* guarded = nullptr;
    static inline bool failed = false;
    static inline Handler outer = nullptr;
};

class Lv2Ui final : public HarmonizerControl {
public:
    Lv2Ui(LV2UI_Write_Function writeFunction, LV2UI_Controller host, LV2_URID_Map& map,
          const LV2UI_Touch* touch)
        : write(writeFunction), controller(host), touchFeature(touch) {
        lv2_atom_forge_init(&forge, &map);
        eventTransfer = map.map(map.handle, LV2_ATOM__eventTransfer);
        commandType = map.map(map.handle, kCommandUri);
        editorCommandType = map.map(map.handle, kEditorCommandUri);
        kindKey = map.map(map.handle, kKindUri);
        targetKey = map.map(map.handle, kTargetUri);
        requestType = map.map(map.handle, kRequestUri);
        indexKey = map.map(map.handle, kIndexUri);
        valueKey = map.map(map.handle, kValueUri);
        automateKey = map.map(map.handle, kAutomateUri);
        snapshotUrids = mapSnapshotUrids(map);
        for (int i = 0; i < kNumCorinParams; ++i) {
            values[i] = i == kParamPreset ? 0.0f : static_cast<float>(corinParamTable[i].defaultValue());
        }
        for (std::string& name : names) {
            name = "Init";
        }
    }

    ~Lv2Ui() override { close(); }

    // `scale` in percent (the host's ui:scaleFactor), `resize` the host's, if it has one.
    bool open(Window parent, int scale, const LV2UI_Resize* resize) {
        hostResize = resize;
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        link = createHarmonizerEditor(*this);
        editor = dynamic_cast<AEffGUIEditor*>(link);
        if (editor == nullptr) {
            close();
            return false;
        }
        attachToolkitEditor(shown, editor);
        editor->setScale(scale);
        const int width = editor->getWidth() > 0 ? editor->getWidth() : kWidth;
        const int height = editor->getHeight() > 0 ? editor->getHeight() : kHeight;
        {
            // A parent that does not exist must not reach Xlib's default handler, which ends the host.
            XErrorGuard guard(display);
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, parent, &attributes) != 0 && guard.clean()) {
                window =
                    XCreateSimpleWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
                // Keys a host sends to the widget it was given (suil's GTK wrapper does) come to this
                // connection, as do keys typed while the focus is on this window itself.
                XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
                XMapWindow(display, window);
                if (!guard.clean()) {
                    window = 0;
                }
            }
        }
        if (window == 0 || !shown.open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)))) {
            close();
            return false;
        }
        tellSize();
        // The plug-in answers with a snapshot of everything.
        send(requestType, 0, 0.0f, false);
        return true;
    }

    void close() {
        if (editor != nullptr) {
            editor->close();
            delete editor;
            editor = nullptr;
            attachToolkitEditor(shown, nullptr);
            link = nullptr;
        }
        if (display != nullptr) {
            if (window != 0) {
                // The host may have destroyed its parent, and with it our window, already.
                XErrorGuard guard(display);
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
            display = nullptr;
            window = 0;
        }
    }

    Window widget() const { return window; }

    int idle() {
        if (editor != nullptr) {
            takeKeys();
        }
        // The editor opens again at a scale chosen in it or brought by the plug-in's snapshot.
        if (shown.idle()) {
            tellSize();
        }
        return 0;
    }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        SnapshotView snapshot;
        if (port == kPortNotify && format == eventTransfer && buffer != nullptr &&
            readSnapshot(buffer, size, snapshotUrids, snapshot)) {
            takeSnapshot(snapshot);
        } else if (format == 0 && size == sizeof(float) && buffer != nullptr && paramOfPort(port) >= 0) {
            float portValue = 0.0f;
            std::memcpy(&portValue, buffer, sizeof portValue);
            takePortValue(paramOfPort(port), portValue);
        }
    }

    // HarmonizerControl
    float parameter(int index) override {
        return index >= 0 && index < kNumCorinParams ? values[index] : 0.0f;
    }
    int currentPreset() override { return preset; }
    bool presetName(int p, char* text, std::size_t capacity) override {
        if (p < 0 || p >= kNumCorinPrograms || text == nullptr || capacity == 0) {
            return false;
        }
        const std::size_t n = names[p].size() < capacity - 1 ? names[p].size() : capacity - 1;
        names[p].copy(text, n);
        text[n] = '\0';
        return true;
    }
    void automate(int index, float value) override {
        send(commandType, index, value, true);
        if (index >= 0 && index < kNumCorinParams) {
            if (index != kParamPreset) {
                values[index] = clampNormalized(value);
            }
            // The host's view of the port follows, and the host records it as automation.
            const float portValue = static_cast<float>(portValueOf(corinParamTable[index], value));
            write(controller, portOfParam(index), sizeof(float), 0, &portValue);
            showOwnEdit(index);
        }
    }
    void setValue(int index, float value) override {
        send(commandType, index, value, false);
        if (index > kParamPreset && index < kNumCorinParams) {
            values[index] = clampNormalized(value);
            showOwnEdit(index);
        }
    }
    void setGlobal(int parameter, float value, bool) override {
        if (CorinPlugin::isGlobalSetting(parameter)) {
            sendEditorCommand(EditorCommand::globalSetting, parameter, value, 0);
        }
    }
    void solo(int slot) override { sendEditorCommand(EditorCommand::solo, slot, 0.0f, 0); }
    void chooseCopySource(int p) override { sendEditorCommand(EditorCommand::copySource, p, 0.0f, 0); }
    void copy(int fromItem, int toItem) override {
        sendEditorCommand(EditorCommand::copy, fromItem, 0.0f, toItem);
    }
    void beginEdit(int index) override { touch(index, true); }
    void endEdit(int index) override { touch(index, false); }
    int chosenEditorScale() override { return chosenScale; }
    float trackedNote() override { return note; }
    int heardKey() override { return key; }
    void chooseEditorScale(int percent) override {
        if (percent > 0) {
            chosenScale = CorinPlugin::snapEditorScale(percent);
            sendEditorCommand(EditorCommand::editorScale, chosenScale, 0.0f, 0);
        }
    }

private:
    // The editor's own edit comes back to it as a VST 2.x effect hands it back: controls that show
    // a caption the editor derives from the value (the scale menus) are redrawn only then. The
    // plug-in's snapshot and the host's echo of the port carry the same value, so neither would.
    void showOwnEdit(int index) {
        if (link != nullptr && index != kParamPreset) {
            link->setParameter(index, values[index]);
        }
    }

    // Key events on our own connection, in the order they came.
    void takeKeys() {
        while (display != nullptr && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            char text[8] = {};
            KeySym sym = 0;
            const int n = XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
            tolvane::KeyCode pressed{};
            if (editor != nullptr && keyCodeOfX11(sym, text, n, event.xkey.state, pressed)) {
                if (event.type == KeyPress) {
                    editor->onKeyDown(pressed);
                } else {
                    editor->onKeyUp(pressed);
                }
            }
        }
    }

    // Our window and the host's follow the editor's size.
    void tellSize() {
        toldWidth = editor->getWidth();
        toldHeight = editor->getHeight();
        if (window != 0 && display != nullptr) {
            // The host may have destroyed its parent, and with it our window, already.
            XErrorGuard guard(display);
            XResizeWindow(display, window, unsigned(toldWidth), unsigned(toldHeight));
        }
        if (hostResize != nullptr && hostResize->ui_resize != nullptr) {
            hostResize->ui_resize(hostResize->handle, toldWidth, toldHeight);
        }
    }

    void touch(int index, bool grabbed) {
        if (touchFeature != nullptr && index >= 0 && index < kNumCorinParams) {
            touchFeature->touch(touchFeature->handle, portOfParam(index), grabbed);
        }
    }

    // An object of `type` on the control port, its properties written by `body`.
    template <class Body> void sendObject(LV2_URID type, Body body) {
        alignas(8) std::uint8_t buffer[256];
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        auto* message = reinterpret_cast<LV2_Atom*>(lv2_atom_forge_object(&forge, &frame, 0, type));
        body();
        lv2_atom_forge_pop(&forge, &frame);
        write(controller, kPortControl, lv2_atom_total_size(message), eventTransfer, message);
    }

    void send(LV2_URID type, int index, float value, bool tellHost) {
        sendObject(type, [&] {
            if (type == commandType) {
                lv2_atom_forge_key(&forge, indexKey);
                lv2_atom_forge_int(&forge, index);
                lv2_atom_forge_key(&forge, valueKey);
                lv2_atom_forge_float(&forge, value);
                lv2_atom_forge_key(&forge, automateKey);
                lv2_atom_forge_bool(&forge, tellHost);
            }
        });
    }

    void sendEditorCommand(EditorCommand kind, int index, float value, int target) {
        sendObject(editorCommandType, [&] {
            lv2_atom_forge_key(&forge, kindKey);
            lv2_atom_forge_int(&forge, static_cast<std::int32_t>(kind));
            lv2_atom_forge_key(&forge, indexKey);
            lv2_atom_forge_int(&forge, index);
            lv2_atom_forge_key(&forge, valueKey);
            lv2_atom_forge_float(&forge, value);
            lv2_atom_forge_key(&forge, targetKey);
            lv2_atom_forge_int(&forge, target);
        });
    }

    // The host sends its control ports' values when the UI opens, before the plug-in may have run and
    // answered with a snapshot (hosts that stop running the plug-in with the transport); the snapshot,
    // when it comes, says the rest (names, presets the ports do not show).
    void takePortValue(int index, float portValue) {
        if (!std::isfinite(portValue)) {
            return;
        }
        const float v = normalizedOfPort(corinParamTable[index], portValue);
        if (index == kParamPreset) {
            const int p = static_cast<int>(std::lround(corinParamTable[index].plainValue(v)));
            if (p != preset && p >= 0 && p < kNumCorinPrograms) {
                preset = p;
                if (link != nullptr) {
                    link->setParameter(kParamPreset, 0.0f);
                    if (link->presetChanged()) {
                        link->postUpdate();
                    }
                }
            }
            return;
        }
        if (v != values[index]) {
            values[index] = v;
            if (link != nullptr) {
                link->setParameter(index, v);
            }
        }
    }

    void takeSnapshot(const SnapshotView& snapshot) {
        if (snapshot.preset != nullptr) {
            const int p = *snapshot.preset;
            if (p != preset && p >= 0 && p < kNumCorinPrograms) {
                preset = p;
                // As a recall through the preset parameter reaches the VST 2.x editor first.
                if (link != nullptr) {
                    link->setParameter(kParamPreset, 0.0f);
                }
                presetMoved = true;
            }
        }
        if (snapshot.values != nullptr) {
            const float* incoming = snapshot.values;
            for (int i = 0; i < kNumCorinParams; ++i) {
                if (incoming[i] != values[i] || presetMoved) {
                    values[i] = incoming[i];
                    if (link != nullptr) {
                        link->setParameter(i, values[i]);
                    }
                }
            }
        }
        for (int p = 0; p < snapshot.nameCount; ++p) {
            if (snapshot.names[p].text != nullptr) {
                const std::string incoming(snapshot.names[p].text, snapshot.names[p].length);
                if (incoming != names[p]) {
                    names[p] = incoming;
                    if (link != nullptr && link->presetNameChanged(p)) {
                        link->postUpdate();
                    }
                }
            }
        }
        if (presetMoved && link != nullptr) {
            presetMoved = false;
            if (link->presetChanged()) {
                link->postUpdate();
            }
        }
        if (snapshot.trackedNote != nullptr && std::isfinite(*snapshot.trackedNote)) {
            note = *snapshot.trackedNote;
        }
        if (snapshot.heardKey != nullptr) {
            key = *snapshot.heardKey >= 0 && *snapshot.heardKey < 24 ? *snapshot.heardKey : -1;
        }
        if (snapshot.editorScale != nullptr) {
            chosenScale = *snapshot.editorScale > 0 ? CorinPlugin::snapEditorScale(*snapshot.editorScale) : 0;
        }
        if (snapshot.level != nullptr && link != nullptr) {
            link->showInputLevel(*snapshot.level);
        }
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touchFeature;
    LV2_Atom_Forge forge;
    LV2_URID eventTransfer, commandType, requestType;
    LV2_URID indexKey, valueKey, automateKey;
    SnapshotUrids snapshotUrids;
    LV2_URID editorCommandType, kindKey, targetKey;

    float values[kNumCorinParams];
    std::string names[kNumCorinPrograms];
    int preset = 0;
    bool presetMoved = false;
    int chosenScale = 0;
    float note = 0.0f;
    int key = -1;
    const LV2UI_Resize* hostResize = nullptr;
    int toldWidth = 0, toldHeight = 0;
    Display* display = nullptr;
    Window window = 0;
    HarmonizerEditorLink* link = nullptr;
    AEffGUIEditor* editor = nullptr;
    EditorWindow shown;
};

// Null stands for an absent feature as well as for one that comes without data.
const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) {
            return (*f)->data;
        }
    }
    return nullptr;
}

// The host's ui:scaleFactor among its options, in percent; 100 when it gives none.
int hostScale(const LV2_Feature* const* features, LV2_URID_Map& map) {
    const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (options == nullptr) {
        return 100;
    }
    const LV2_URID key = map.map(map.handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map.map(map.handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value != nullptr) {
            const float factor = *static_cast<const float*>(o->value);
            if (factor > 0.0f && factor < 100.0f) {
                return static_cast<int>(factor * 100.0f + 0.5f);
            }
        }
    }
    return 100;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    const void* parent = feature(features, LV2_UI__parent);
    if (map == nullptr || parent == nullptr || write == nullptr || pluginUri == nullptr ||
        std::strcmp(pluginUri, kPluginUri) != 0) {
        return nullptr;
    }
    try {
        auto ui = std::make_unique<Lv2Ui>(write, controller, *map,
                                          static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch)));
        if (!ui->open(static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)),
                      hostScale(features, *map),
                      static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)))) {
            return nullptr;
        }
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->widget()));
        return ui.release();
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<Lv2Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    static_cast<Lv2Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
    return static_cast<Lv2Ui*>(handle)->idle();
}

// The idle interface must be offered here, since the editor is driven by nothing but the host's
// idle calls.
const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor descriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace
} // namespace tolvane::lv2

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &tolvane::lv2::descriptor : nullptr;
}
