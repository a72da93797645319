// The harmonizer as a CLAP plug-in: the plug-in record and its extensions (audio and note ports, params,
// state, latency, GUI, timer support), each a translation to ShellCore. Parameter ids are the parameter
// indices. Values are plain in CLAP: stepped rows count their steps from 0 (the "preset" row its four
// presets), the others keep the normalised value. Edits made in the editor travel to the host as
// parameter events of the next process() or flush(), as CLAP's thread rules want.
#pragma once

#include "ClapExtensions.h"
#include "ShellCore.h"
#include "ThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tolvane::clap {

extern const clap_plugin_descriptor_t kHarmonizerDescriptor;

class ClapHarmonizer final : public ShellListener {
public:
    explicit ClapHarmonizer(const clap_host_t* host);
    ~ClapHarmonizer() override;
    ClapHarmonizer(const ClapHarmonizer&) = delete;
    ClapHarmonizer& operator=(const ClapHarmonizer&) = delete;

    const clap_plugin_t* plugin() const { return &plugin_; }
    static ClapHarmonizer& of(const clap_plugin_t* plugin);

    bool init();
    bool activate(double rate, std::uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process(const clap_process_t* process);
    const void* extension(const char* id) const;

    // params
    int paramCount() const { return core_.paramCount(); }
    bool paramInfo(std::uint32_t index, clap_param_info_t* info) const;
    bool paramValue(clap_id id, double* value) const;
    bool valueToText(clap_id id, double value, char* out, std::uint32_t capacity) const;
    bool textToValue(clap_id id, const char* text, double* value) const;
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);
    // state
    bool saveState(const clap_ostream_t* stream);
    bool loadState(const clap_istream_t* stream);
    // gui
    bool guiSupported(const char* api, bool floating) const;
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSetScale(double scale);
    bool guiSize(std::uint32_t* width, std::uint32_t* height) const;
    bool guiSetParent(const clap_window_t* window);
    void onTimer(clap_id timer);
    // The host's main-thread callback, asked for by process() when an engine switch waits for one.
    void onMainThread();
    // The editor's idle: from the host's timer, or on Windows from a thread timer of ours.
    void idleGui();

    // ShellListener: the editor's edits, kept for the host.
    void edited(const ShellEdit& edit) override;
    void displayChanged() override;
    // The slice's MIDI out, gathered for the block.
    void sliceDone(int start) override;

private:
    // A row's plain value: its step (the preset row: the current preset, whatever the value).
    double plainOf(int index, double normalized) const;
    // The normalised value of a plain one, on the nearest step if asked; not a number for an unknown id
    // or a value that is not finite.
    double normalizedOf(clap_id id, double plain, bool nearestStep) const;
    bool applyParam(clap_id id, double plain);
    void sendEdits(const clap_output_events_t* out);

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    const clap_host_params_t* hostParams_ = nullptr;
    const clap_host_state_t* hostState_ = nullptr;
    const clap_host_timer_support_t* hostTimers_ = nullptr;
    const clap_host_gui_t* hostGui_ = nullptr;
    ShellCore core_;
    ShellEditQueue toHost_;
    bool active_ = false;
    std::atomic<bool> callbackAsked_{false};
    std::uint32_t maxFrames_ = 0;
    bool guiCreated_ = false;
    bool editorOpen_ = false;
    clap_id timer_ = CLAP_INVALID_ID;
    ThreadTimer threadTimer_; // Windows, where the host offers no timer
    // Reserved at construction: the audio thread never allocates. The block's MIDI out, gathered over its
    // slices and sent after the parameter values.
    std::vector<clap_event_midi_t> midiOut_;
    std::vector<ShellEdit> blockEdits_;
};

} // namespace tolvane::clap
