// A small CLAP host of our own for the tests: loads a .clap through clap_entry, creates a plug-in with a
// host record that answers the params, state, GUI, timer, latency and thread-check extensions, and runs
// blocks with events on an audio thread of its own, so that the plug-in's calls can be checked against
// CLAP's thread rules (main-thread calls on the thread that made the instance).
#pragma once

#include "ClapExtensions.h"
#include "HostPlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {

// One input event of any kind we send; header.size tells the plug-in which.
union ClapEvent {
    clap::clap_event_header_t header;
    clap::clap_event_note_t note;
    clap::clap_event_param_value_t param;
    clap::clap_event_midi_t midi;
};

ClapEvent clapNoteOn(std::uint32_t time, int channel, int key, double velocity, int port = 0);
ClapEvent clapNoteOff(std::uint32_t time, int channel, int key, int port = 0);
ClapEvent clapMidi(std::uint32_t time, unsigned char status, unsigned char data1, unsigned char data2,
                   int port = 0);
ClapEvent clapParam(std::uint32_t time, clap::clap_id id, double plainValue);

// An event the plug-in sent out: parameter values and gestures.
struct ClapOutEvent {
    std::uint16_t type;
    std::uint32_t time;
    clap::clap_id id;
    double value;
    std::uint8_t midi[3] = {0, 0, 0}; // of a CLAP_EVENT_MIDI; id is then its port
};

class ClapModule {
public:
    static std::unique_ptr<ClapModule> load(const std::string& path, std::string& error);
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap::clap_plugin_factory_t* factory() const { return factory_; }
    std::vector<const clap::clap_plugin_descriptor_t*> descriptors() const;
    void* symbol(const char* name) const;

private:
    ClapModule() = default;
    void* handle_ = nullptr;
    const clap::clap_plugin_entry_t* entry_ = nullptr;
    const clap::clap_plugin_factory_t* factory_ = nullptr;
};

class ClapInstance {
public:
    // offerTimers false: a host without the timer extension, as hosts on Windows may be.
    static std::unique_ptr<ClapInstance> create(ClapModule& module, const std::string& id, std::string& error,
                                                bool offerTimers = true);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap::clap_plugin_t* plugin() const { return plugin_; }
    template <class E> const E* extension(const char* id) const {
        return static_cast<const E*>(plugin_->get_extension(plugin_, id));
    }
    const clap::clap_plugin_params_t* params() const { return params_; }

    bool activate(double rate, std::uint32_t maxBlock);
    void deactivate();
    // One block on the audio thread; the events must be sorted by time.
    bool process(const float* const in[2], float* const out[2], std::uint32_t frames,
                 const std::vector<ClapEvent>& events = {});
    // process() on the calling thread, with nothing of the host's allocated: for counting what the
    // plug-in's process alone allocates. Events sorted by time.
    bool processHere(const float* const in[2], float* const out[2], std::uint32_t frames,
                     const std::vector<ClapEvent>& events);
    // The whole input in blocks of `block` frames; event times are absolute frames.
    bool render(const std::vector<float> in[2], std::vector<float> out[2], std::uint32_t block,
                const std::vector<ClapEvent>& events = {});
    // Parameter events without audio, on the main thread (the instance is active or not).
    void flush(const std::vector<ClapEvent>& events = {});

    std::string paramName(std::uint32_t index);
    bool paramValue(clap::clap_id id, double& value);
    std::string valueText(clap::clap_id id, double value);

    bool saveState(std::vector<unsigned char>& bytes);
    // The stream delivers at most `chunk` bytes a read, as hosts may.
    bool loadState(const std::vector<unsigned char>& bytes, std::size_t chunk = 1u << 20);

    // From now on the input lists tell the plug-in they hold `count` events (0: the truth); the calls the
    // plug-in made for an event, over every list since.
    void claimEventCount(std::uint32_t count) { claimedEvents_ = count; }
    std::uint64_t eventsRead() const { return eventsRead_; }

    const std::vector<ClapOutEvent>& outEvents() const { return outEvents_; }
    void clearOutEvents() { outEvents_.clear(); }
    // Host calls made on the wrong thread, and other misuse the host saw.
    const std::vector<std::string>& violations() const { return violations_; }
    // The main thread's idle: on_main_thread when asked for, the timers that are due (all of them here).
    void idle();
    std::size_t timerCount() const { return timers_.size(); }
    int flushRequests() const { return flushRequests_; }
    int dirtyMarks() const { return dirtyMarks_; }
    // params.rescan calls that asked the host to read the values again.
    int valueRescans() const { return valueRescans_; }
    struct GuiRequests {
        int resize = 0, show = 0, hide = 0, closed = 0;
    };
    const GuiRequests& guiRequests() const { return gui_; }

private:
    ClapInstance();
    void onAudioThread(const std::function<void()>& work);
    bool onMainThread(const char* call);
    static const void* TOLVANE_CLAP_CALL hostExtension(const clap::clap_host_t* host, const char* id);
    static ClapInstance& self(const clap::clap_host_t* host);

    clap::clap_host_t host_{};
    const clap::clap_plugin_t* plugin_ = nullptr;
    const clap::clap_plugin_params_t* params_ = nullptr;
    ThreadToken mainThread_;
    // The audio thread: one worker that runs what process() hands it.
    std::unique_ptr<WorkerThread> audio_;
    HostLock lock_;
    bool active_ = false;
    bool processing_ = false;
    bool callbackRequested_ = false;
    bool offerTimers_ = true;
    std::uint32_t claimedEvents_ = 0;
    std::uint64_t eventsRead_ = 0;
    int flushRequests_ = 0;
    int dirtyMarks_ = 0;
    int valueRescans_ = 0;
    GuiRequests gui_;
    std::vector<std::pair<clap::clap_id, std::uint32_t>> timers_;
    clap::clap_id nextTimer_ = 1;
    std::vector<ClapOutEvent> outEvents_;
    std::vector<std::string> violations_;
};

} // namespace tolvane::test
