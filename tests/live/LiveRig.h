// What the live tests need around tolvane-live: a JACK server of their own (dummy backend, a unique
// name, stopped by its process id), programs run as child processes, and a player and a recorder client.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace tolvane::test {

constexpr int kTestRate = 48000;
constexpr int kTestPeriod = 256;

// A child process with its output in files; killed (by its id) if still running when destroyed.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // environment: NAME=VALUE entries added to ours, replacing ours of the same name; fd3Path: a file opened
    // for writing as descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& outPath, const std::string& errPath, const std::string& fd3Path = "");
    void signal(int sig);
    // The exit status (128 + signal when killed by one), or -1 when it has not ended within the time.
    int wait(double seconds);
    bool running();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int status_ = -1;
};

class JackTestServer {
public:
    JackTestServer();
    ~JackTestServer();
    // False (with the reason) when jackd did not come up.
    bool start(std::string& error);
    const std::string& name() const { return name_; }
    // What a child needs to find this server.
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + name_; }
    void stop();
    bool running() { return process_.running(); }
    int pid() const { return process_.pid(); }

private:
    std::string name_, log_;
    ChildProcess process_;
};

jack_client_t* openTestClient(const std::string& server, const std::string& name);
// Waits until the port exists; false after `seconds`.
bool waitForPort(jack_client_t* client, const std::string& port, double seconds);

struct TimedMidi {
    long frame = 0; // from the first played frame
    std::uint8_t bytes[3] = {0, 0, 0};
    std::uint8_t size = 3;
};

// Plays a mono signal into two audio outputs (the same samples on both) and MIDI events at their frames;
// records two audio inputs of another client and what its midi_out sends. Its own callbacks allocate
// nothing.
class PlayerAndRecorder {
public:
    PlayerAndRecorder(const std::string& server, std::vector<float> signal, std::vector<TimedMidi> midi,
                      long recordFrames);
    ~PlayerAndRecorder();
    bool ok() const { return player_ && recorder_; }
    // Connects player:out_1/2 -> target inputs, player:midi_out -> target MIDI, target outputs -> recorder,
    // and target:midi_out -> recorder where the target has one.
    bool connect(const std::string& client, std::string& error);
    // Recording starts at the next period, and the playing with it.
    void begin() { armed_.store(true); }
    bool finished() const { return done_.load(); }
    bool waitFinished(double seconds);

    // The JACK frame of the first played sample and of the first recorded one.
    std::uint64_t playStart() const { return playStart_; }
    std::uint64_t recordStart() const { return recordStart_; }
    const std::vector<float>& recorded(int channel) const { return recorded_[channel]; }
    // The MIDI recorded, frames from the first recorded one; at most kMidiRoom messages.
    static constexpr std::size_t kMidiRoom = 16384;
    const std::vector<TimedMidi>& recordedMidi() const { return recordedMidi_; }

private:
    static int playCallback(std::uint32_t frames, void* self);
    static int recordCallback(std::uint32_t frames, void* self);

    jack_client_t* player_ = nullptr;
    jack_client_t* recorder_ = nullptr;
    jack_port_t* playOut_[2] = {nullptr, nullptr};
    jack_port_t* playMidi_ = nullptr;
    jack_port_t* recordIn_[2] = {nullptr, nullptr};
    jack_port_t* recordMidi_ = nullptr;
    std::vector<float> signal_;
    std::vector<TimedMidi> midi_;
    std::vector<float> recorded_[2];
    std::vector<TimedMidi> recordedMidi_;
    std::atomic<bool> armed_{false}, playing_{false}, recording_{false}, done_{false};
    long played_ = 0, recordedCount_ = 0;
    std::size_t nextMidi_ = 0;
    std::uint64_t playStart_ = 0, recordStart_ = 0;
};

} // namespace tolvane::test
