/*
 * Connects a `LiveProcessor` to a JACK server through two audio inputs, two audio outputs and a
 * MIDI port each way. The calls go in order: `open`, `registerPorts`, `activate`, then `connect`;
 * `close` undoes them all and also runs from the destructor. From activation on, JACK calls
 * `processCallback` on its own real-time thread, which finds the processor through an atomic
 * pointer. A server shutdown is likewise reported from a JACK thread, through a flag that the
 * teardown checks before it calls the server again.
 */
#include "LiveJackClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace tolvane::live {
namespace {

// Ports by type and direction, owned by JACK until jack_free.
std::vector<std::string> listPorts(jack_client_t* client, const char* type, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, type, flags);
    // JACK returns null instead of an empty list when no port matches, and otherwise ends the
    // array with a null pointer.
    for (const char** p = ports; p && *p; ++p) {
        names.push_back(*p);
    }
    if (ports) {
        jack_free(ports);
    }
    return names;
}

} // namespace

LiveJackClient::~LiveJackClient() {
    close();
}

bool LiveJackClient::open(const std::string& name, bool& noServer, std::string& error) {
    close();
    // Cleared after `close`, which still needs the old value to decide whether the old client can
    // be closed through the server.
    serverGone_.store(false, std::memory_order_release);
    jack_status_t status{};
    // libjack's own lines about a missing server would only repeat what we say more plainly.
    void (*printError)(const char*) = jack_error_callback;
    // The error function belongs to the whole process, not to one client, so the previous one is
    // put back straight after the attempt.
    jack_set_error_function([](const char*) {});
    // `JackNoStartServer` makes a missing server a plain failure instead of letting libjack launch
    // one. The server may alter a name already in use, so `clientName` asks for the one actually
    // given.
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    jack_set_error_function(printError);
    noServer = false;
    if (!client_) {
        noServer = (status & JackServerFailed) != 0;
        char text[64];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(status));
        error = noServer ? "no JACK server is running"
                         : std::string("JACK refused the client (status ") + text + ")";
        return false;
    }
    // Callbacks have to be set while the client is inactive. `this` is handed to JACK, so the
    // object must stay at its address while the client is open.
    jack_set_process_callback(client_, &LiveJackClient::processCallback, this);
    jack_set_xrun_callback(client_, &LiveJackClient::xrunCallback, this);
    jack_on_info_shutdown(
        client_,
        [](jack_status_t, const char* reason, void* self) {
            auto* me = static_cast<LiveJackClient*>(self);
            // The text is written before the flag goes up, and `shutdownReason` checks the flag
            // before it reads the text.
            std::snprintf(me->shutdownReason_, sizeof me->shutdownReason_, "%s", reason ? reason : "");
            me->serverGone_.store(true, std::memory_order_release);
        },
        this);
    return true;
}

bool LiveJackClient::registerPorts(std::string& error) {
    const char* const inNames[2] = {"in_1", "in_2"};
    const char* const outNames[2] = {"out_1", "out_2"};
    for (int i = 0; i < 2; ++i) {
        // `processCallback` uses all six ports without testing them, so activation must wait until
        // this method has returned true.
        inputs_[i] = jack_port_register(client_, inNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs_[i] = jack_port_register(client_, outNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!inputs_[i] || !outputs_[i]) {
            error = "JACK refused to register the audio ports";
            return false;
        }
    }
    midi_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!midi_ || !midiOut_) {
        error = "JACK refused to register the MIDI ports";
        return false;
    }
    return true;
}

bool LiveJackClient::activate(LiveProcessor& processor, std::string& error) {
    // Stored before activation because the first period may run before `jack_activate` returns; it
    // would otherwise find no processor and play silence.
    processor_.store(&processor, std::memory_order_release);
    if (jack_activate(client_) != 0) {
        processor_.store(nullptr, std::memory_order_release);
        error = "JACK refused to activate the client";
        return false;
    }
    active_ = true;
    return true;
}

// True means the callback no longer runs and the processor may be destroyed. After false it may
// still be in use, because `processor_` is left set.
bool LiveJackClient::deactivate(double seconds) {
    // Once a call has gone unanswered the client counts as stuck, and later calls fail at once
    // instead of waiting again.
    if (unanswered_) {
        return false;
    }
    if (client_ && active_ && !serverGone()) {
        // A frozen server never answers: the call waits on a thread of its own, which is left behind
        // (and the process ends soon after) when the time is up.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        jack_client_t* client = client_;
        // The thread holds copies of the client pointer and of the shared promise, not `this`, so
        // an answer that comes after the time is up touches nothing of this object.
        std::thread([client, done] {
            jack_deactivate(client);
            done->set_value();
        }).detach();
        if (finished.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
            unanswered_ = true;
            return false;
        }
    }
    active_ = false;
    processor_.store(nullptr, std::memory_order_release);
    return true;
}

void LiveJackClient::close() {
    // With a stuck client nothing is closed or cleared, since closing would wait for the same
    // silent server.
    if (!deactivate() || unanswered_) {
        return;
    }
    if (client_ && !serverGone()) {
        jack_client_close(client_);
    }
    // After a shutdown, jack_client_close cancels libjack's notification thread, which may still be
    // handling the server's last notices while it holds a lock that the close then waits for forever.
    // The client is dead by then; what it holds goes with the process.
    client_ = nullptr;
    inputs_[0] = inputs_[1] = outputs_[0] = outputs_[1] = midi_ = midiOut_ = nullptr;
}

std::string LiveJackClient::clientName() const {
    return client_ ? jack_get_client_name(client_) : std::string();
}
double LiveJackClient::sampleRate() const {
    return client_ ? static_cast<double>(jack_get_sample_rate(client_)) : 0.0;
}
int LiveJackClient::bufferSize() const {
    return client_ ? static_cast<int>(jack_get_buffer_size(client_)) : 0;
}
std::string LiveJackClient::inputName(int i) const {
    return jack_port_name(inputs_[i]);
}
std::string LiveJackClient::outputName(int i) const {
    return jack_port_name(outputs_[i]);
}
std::string LiveJackClient::midiName() const {
    return jack_port_name(midi_);
}
std::string LiveJackClient::midiOutName() const {
    return jack_port_name(midiOut_);
}

// The direction is the port's own: `audioInput` is a port that takes sound in, and so a
// destination for `connect`. A name the server does not know, or no open client, gives `none`.
LiveJackClient::PortKind LiveJackClient::portKind(const std::string& name) const {
    jack_port_t* port = client_ ? jack_port_by_name(client_, name.c_str()) : nullptr;
    if (!port) {
        return PortKind::none;
    }
    const bool input = (jack_port_flags(port) & JackPortIsInput) != 0;
    const char* type = jack_port_type(port);
    if (type && std::strcmp(type, JACK_DEFAULT_AUDIO_TYPE) == 0) {
        return input ? PortKind::audioInput : PortKind::audioOutput;
    }
    if (type && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0) {
        return input ? PortKind::midiInput : PortKind::midiOutput;
    }
    return PortKind::other;
}

std::vector<std::string> LiveJackClient::physicalPorts(bool capture) const {
    // A capture port is an output of the system client: it is where our inputs read from.
    return client_ ? listPorts(client_, JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput))
                   : std::vector<std::string>();
}

bool LiveJackClient::connect(const std::string& source, const std::string& destination, std::string& error) {
    const int rc = jack_connect(client_, source.c_str(), destination.c_str());
    // `EEXIST` means the two ports are already connected, which is the state asked for, so it
    // counts as success.
    if (rc != 0 && rc != EEXIST) {
        error = "cannot connect " + source + " to " + destination;
        return false;
    }
    return true;
}

void LiveJackClient::latencies(std::uint32_t& captureMin, std::uint32_t& captureMax,
                               std::uint32_t& playbackMin, std::uint32_t& playbackMax) const {
    // The ranges stay zero without a client. The first port of each direction stands for its pair,
    // and the values are in frames.
    jack_latency_range_t capture{0, 0}, playback{0, 0};
    if (client_) {
        jack_port_get_latency_range(inputs_[0], JackCaptureLatency, &capture);
        jack_port_get_latency_range(outputs_[0], JackPlaybackLatency, &playback);
    }
    captureMin = capture.min;
    captureMax = capture.max;
    playbackMin = playback.min;
    playbackMax = playback.max;
}

std::string LiveJackClient::shutdownReason() const {
    return serverGone() ? shutdownReason_ : "";
}

// Runs on JACK's real-time thread, where waiting or allocating can cause a dropout. Hence the MIDI
// events go into a fixed array of the object, and the processor is read from an atomic without a
// lock.
int LiveJackClient::processCallback(std::uint32_t frames, void* self) {
    auto* me = static_cast<LiveJackClient*>(self);
    LiveProcessor* processor = me->processor_.load(std::memory_order_acquire);
    const float* in[2];
    float* out[2];
    for (int i = 0; i < 2; ++i) {
        // Buffers are fetched anew each period, as JACK may hand out other addresses next time.
        in[i] = static_cast<const float*>(jack_port_get_buffer(me->inputs_[i], frames));
        out[i] = static_cast<float*>(jack_port_get_buffer(me->outputs_[i], frames));
    }
    void* sentBuffer = jack_port_get_buffer(me->midiOut_, frames);
    // The MIDI output has to be cleared in each period before anything is written, also when there
    // is no processor, or old events could be sent again.
    jack_midi_clear_buffer(sentBuffer);
    if (!processor) {
        // JACK does not clear audio outputs, so silence has to be written.
        std::fill(out[0], out[0] + frames, 0.0f);
        std::fill(out[1], out[1] + frames, 0.0f);
        return 0;
    }
    void* midiBuffer = jack_port_get_buffer(me->midi_, frames);
    const std::uint32_t available = jack_midi_get_event_count(midiBuffer);
    int count = 0;
    std::uint32_t i = 0;
    for (; i < available && count < LiveProcessor::kMaxMidiPerPeriod; ++i) {
        jack_midi_event_t event;
        // System exclusive and other long messages are no channel message: they take no room.
        if (jack_midi_event_get(&event, midiBuffer, i) != 0 || event.size == 0 || event.size > 3) {
            continue;
        }
        RawMidi& m = me->midiScratch_[count++];
        m.frame = event.time;
        m.size = static_cast<std::uint8_t>(event.size);
        std::memset(m.bytes, 0, sizeof m.bytes);
        std::memcpy(m.bytes, event.buffer, m.size);
    }
    if (i < available) {
        // `i` stands at the first event not read. If 10 are available and the array fills with the
        // one at index 6, `i` is 7 and 3 count as dropped, long messages among them.
        processor->countDroppedMidi(available - i);
    }
    processor->process(in, out, static_cast<int>(frames), me->midiScratch_, count,
                       jack_last_frame_time(me->client_));
    // In time order, as JACK requires; what does not fit the port's buffer is lost.
    for (const host::ScheduledMidi& m : processor->sent()) {
        // Masking off the channel leaves the kind of message. 0xC5 becomes 0xC0, a program change
        // of 2 bytes, as channel pressure (0xD0) is; 0x93 becomes 0x90, a note-on of 3.
        const std::uint8_t kind = m.bytes[0] & 0xF0;
        const std::size_t size = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
        jack_midi_event_write(sentBuffer, static_cast<jack_nframes_t>(m.frame), m.bytes, size);
    }
    return 0;
}

int LiveJackClient::xrunCallback(void* self) {
    // A lone counter that guards no other data, so relaxed order is enough.
    static_cast<LiveJackClient*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

} // namespace tolvane::live
