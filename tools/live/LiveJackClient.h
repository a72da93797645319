// The JACK side of the live harmonizer: the client, its six ports, the process callback that runs a
// LiveProcessor, connections and latencies, and the server's notifications (xruns, shutdown) as flags.
#pragma once

#include "LiveProcessor.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace tolvane::live {

class LiveJackClient {
public:
    LiveJackClient() = default;
    ~LiveJackClient();
    LiveJackClient(const LiveJackClient&) = delete;
    LiveJackClient& operator=(const LiveJackClient&) = delete;

    // Opens the client without starting a server. noServer tells a missing server from other failures.
    bool open(const std::string& name, bool& noServer, std::string& error);
    // Registers in_1, in_2, out_1, out_2, midi_in and midi_out (what the plug-in sends: "midi out").
    bool registerPorts(std::string& error);
    // The processor runs from the first period after this; it must outlive deactivate().
    bool activate(LiveProcessor& processor, std::string& error);
    // Leaves the graph, waiting at most `seconds` for a server that may be stopped (SIGSTOP, a debugger):
    // false when it did not answer in time, and then the client must not be used or closed again.
    bool deactivate(double seconds = 3.0);
    void close();

    std::string clientName() const;
    double sampleRate() const;
    int bufferSize() const;
    // Full names ("client:port") of our ports.
    std::string inputName(int i) const;
    std::string outputName(int i) const;
    std::string midiName() const;
    std::string midiOutName() const;

    enum class PortKind { none, audioOutput, audioInput, midiOutput, midiInput, other };
    PortKind portKind(const std::string& name) const;
    std::vector<std::string> physicalPorts(bool capture) const;
    bool connect(const std::string& source, const std::string& destination, std::string& error);

    // Frames from a physical capture port to our inputs, and from our outputs to a physical playback port.
    void latencies(std::uint32_t& captureMin, std::uint32_t& captureMax, std::uint32_t& playbackMin,
                   std::uint32_t& playbackMax) const;

    std::uint32_t xruns() const { return xruns_.load(std::memory_order_relaxed); }
    bool serverGone() const { return serverGone_.load(std::memory_order_acquire); }
    std::string shutdownReason() const;

private:
    static int processCallback(std::uint32_t frames, void* self);
    static int xrunCallback(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    jack_port_t* outputs_[2] = {nullptr, nullptr};
    jack_port_t* midi_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    std::atomic<LiveProcessor*> processor_{nullptr};
    RawMidi midiScratch_[LiveProcessor::kMaxMidiPerPeriod];
    bool active_ = false;
    bool unanswered_ = false; // a deactivate that timed out still waits inside libjack
    std::atomic<std::uint32_t> xruns_{0};
    std::atomic<bool> serverGone_{false};
    char shutdownReason_[256] = {};
};

} // namespace tolvane::live
