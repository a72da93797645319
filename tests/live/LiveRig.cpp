/*
 * Runs a JACK server of its own with the dummy driver, and in it two clients that feed a client
 * under test and record what it sends. ChildProcess starts and reaps programs, and the server
 * object uses it for jackd. The server must be up before the two clients open, and the tested
 * client's ports must exist before connect(). The callbacks run on JACK's threads and share atomic
 * flags with the caller: both begin once armed_ is set, and done_ tells waitFinished() that the
 * recording is full.
 */
#include "LiveRig.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tolvane::test {
namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Seconds on the steady clock, so a change of the system time cannot stretch or cut the timeouts
// below.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

// A child still running is killed, then waited for, so that it does not stay behind as a zombie.
// One that has ended is reaped by running() itself.
ChildProcess::~ChildProcess() {
    if (running()) {
        signal(SIGKILL);
        wait(5.0);
    }
}

// Starts argv[0], looked up in PATH, with our environment plus the given entries. Input comes from
// /dev/null and output goes to files that are emptied first; descriptor 3 is opened only when a
// path is given for it.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& outPath, const std::string& errPath, const std::string& fd3Path) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // An entry given replaces ours of the same name: the first of two is the one programs read.
        const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : environment) {
            replaced = replaced || given.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // These arrays only point into the strings of argv and env, so env must be complete before
    // this and stay unchanged until the spawn. Both need a null pointer at the end.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd3Path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 3, fd3Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // After a failed spawn pid holds nothing usable, so -1 marks that there is no child; signal()
    // and wait() check for it.
    pid_ = rc == 0 ? pid : -1;
    status_ = -1;
    return rc == 0;
}

// The check matters beyond a missing child: kill() with -1 would signal every process that we are
// allowed to reach.
void ChildProcess::signal(int sig) {
    if (pid_ > 0) {
        kill(pid_, sig);
    }
}

// Polls every 10 ms and returns the exit code, or 128 plus the signal number for a killed child,
// so SIGKILL gives 137. It returns -1 on timeout. Once the child is reaped, later calls return the
// stored status at once.
int ChildProcess::wait(double seconds) {
    const auto begun = Clock::now();
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                      : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                            : -1;
            // A reaped process number can be given to another program, so it is forgotten here and
            // cannot be signalled later.
            pid_ = -1;
            break;
        }
        if (r < 0 || since(begun) > seconds) {
            return -1;
        }
        sleepMs(10);
    }
    return status_;
}

bool ChildProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    // A timeout of zero makes wait() a quick look, which also reaps a child that has ended. The -1
    // alone could be a stored status, so pid_ must still be set as well.
    return wait(0.0) == -1 && pid_ > 0;
}

JackTestServer::JackTestServer() {
    std::random_device random;
    // Process number and random number together keep test runs at the same time from meeting in
    // one server or one log file.
    name_ = "tolvane-test-" + std::to_string(getpid()) + "-" + std::to_string(random() % 100000);
    const char* tmp = std::getenv("TMPDIR");
    log_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name_ + ".log";
}

JackTestServer::~JackTestServer() {
    stop();
    std::remove(log_.c_str());
}

bool JackTestServer::start(std::string& error) {
    jack_set_error_function([](const char*) {}); // the probes below fail until the server is up
    const std::string rate = std::to_string(kTestRate), period = std::to_string(kTestPeriod);
    // Options before -d belong to the server, those after it to the driver. The dummy driver needs
    // no sound card, and without realtime scheduling no special rights are needed.
    if (!process_.start({"jackd", "--no-realtime", "--sync", "--timeout", "5000", "-n", name_, "-d", "dummy",
                         "-r", rate, "-p", period},
                        {}, log_, log_)) {
        error = "cannot start jackd (is jackd2 installed?)";
        return false;
    }
    const auto begun = Clock::now();
    while (since(begun) < 15.0) {
        // A jackd that has ended can never answer, so this reports it at once instead of using up
        // the 15 seconds.
        if (!process_.running()) {
            error = "jackd ended at start";
            return false;
        }
        jack_status_t status{};
        // Opening a client is the test for readiness. JackNoStartServer matters: without it the
        // probe could start a server itself and then find that one.
        if (jack_client_t* probe =
                jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, name_.c_str())) {
            jack_client_close(probe);
            return true;
        }
        sleepMs(50);
    }
    error = "jackd did not answer within 15 s";
    return false;
}

void JackTestServer::stop() {
    if (!process_.running()) {
        return;
    }
    process_.signal(SIGTERM);
    if (process_.wait(12.0) != -1) {
        return;
    }
    // A client that left without closing (as one of a frozen server must) holds jackd's shutdown. A killed
    // jackd keeps its entry in the machine's table of eight servers, which jackd frees only when a server
    // of the same name starts and ends cleanly; so one does.
    process_.signal(SIGKILL);
    process_.wait(5.0);
    std::string error;
    // start() uses the same name_ again, which is what frees the entry. It also empties the log of
    // the first run. With all waits used up, stop() takes about 49 s: 12 + 5 + 15 + 12 + 5.
    if (start(error)) {
        process_.signal(SIGTERM);
        if (process_.wait(12.0) == -1) {
            process_.signal(SIGKILL);
            process_.wait(5.0);
        }
    }
}

// With JackUseExactName a taken name is a failure and gives null, instead of a client under a
// changed name. connect() relies on this, as it spells out "player:" and "recorder:". The caller
// closes the client.
jack_client_t* openTestClient(const std::string& server, const std::string& name) {
    jack_status_t status{};
    return jack_client_open(
        name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
        &status, server.c_str());
}

bool waitForPort(jack_client_t* client, const std::string& port, double seconds) {
    const auto begun = Clock::now();
    while (!jack_port_by_name(client, port.c_str())) {
        if (since(begun) > seconds) {
            return false;
        }
        sleepMs(20);
    }
    return true;
}

// All room for the recording is made here, so that the record callback never allocates on JACK's
// thread. If a client cannot be opened, the constructor returns before registering ports or
// activating anything.
PlayerAndRecorder::PlayerAndRecorder(const std::string& server, std::vector<float> signal,
                                     std::vector<TimedMidi> midi, long recordFrames)
    : signal_(std::move(signal)), midi_(std::move(midi)) {
    recorded_[0].assign(static_cast<size_t>(recordFrames), 0.0f);
    recorded_[1].assign(static_cast<size_t>(recordFrames), 0.0f);
    recordedMidi_.reserve(kMidiRoom);
    player_ = openTestClient(server, "player");
    recorder_ = openTestClient(server, "recorder");
    if (!player_ || !recorder_) {
        return;
    }
    playOut_[0] = jack_port_register(player_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    playOut_[1] = jack_port_register(player_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    playMidi_ = jack_port_register(player_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    recordIn_[0] = jack_port_register(recorder_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recordIn_[1] = jack_port_register(recorder_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recordMidi_ = jack_port_register(recorder_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Callbacks can run as soon as a client is active, so the ports they use and the callbacks
    // themselves are set before jack_activate().
    jack_set_process_callback(player_, &PlayerAndRecorder::playCallback, this);
    jack_set_process_callback(recorder_, &PlayerAndRecorder::recordCallback, this);
    jack_activate(player_);
    jack_activate(recorder_);
}

PlayerAndRecorder::~PlayerAndRecorder() {
    for (jack_client_t* c : {player_, recorder_}) {
        if (c) {
            // Deactivating first stops the callbacks, which use this object's members, before the
            // client is closed.
            jack_deactivate(c);
            jack_client_close(c);
        }
    }
}

bool PlayerAndRecorder::connect(const std::string& client, std::string& error) {
    const std::vector<std::pair<std::string, std::string>> links = {
        {"player:out_1", client + ":in_1"},       {"player:out_2", client + ":in_2"},
        {"player:midi_out", client + ":midi_in"}, {client + ":out_1", "recorder:in_1"},
        {client + ":out_2", "recorder:in_2"},
    };
    for (const auto& l : links) {
        if (jack_connect(player_, l.first.c_str(), l.second.c_str()) != 0) {
            error = "cannot connect " + l.first + " to " + l.second;
            return false;
        }
    }
    // MIDI output is optional: a client without this port is still connected successfully, and
    // recordedMidi_ then stays empty.
    const std::string sent = client + ":midi_out";
    if (jack_port_by_name(player_, sent.c_str()) != nullptr &&
        jack_connect(player_, sent.c_str(), "recorder:midi_in") != 0) {
        error = "cannot connect " + sent + " to recorder:midi_in";
        return false;
    }
    sleepMs(100); // the graph takes the connections at a later period
    return true;
}

bool PlayerAndRecorder::waitFinished(double seconds) {
    const auto begun = Clock::now();
    while (!done_.load()) {
        if (since(begun) > seconds) {
            return false;
        }
        sleepMs(20);
    }
    return true;
}

int PlayerAndRecorder::playCallback(std::uint32_t frames, void* self) {
    auto* me = static_cast<PlayerAndRecorder*>(self);
    float* out[2] = {static_cast<float*>(jack_port_get_buffer(me->playOut_[0], frames)),
                     static_cast<float*>(jack_port_get_buffer(me->playOut_[1], frames))};
    void* midi = jack_port_get_buffer(me->playMidi_, frames);
    // JACK wants an output MIDI buffer cleared in every cycle before anything is written, even
    // when there is nothing to send.
    jack_midi_clear_buffer(midi);
    if (!me->playing_.load() && me->armed_.load()) {
        // The start time is stored before the flag, so a thread that sees playing_ set can read a
        // valid playStart_.
        me->playStart_ = jack_last_frame_time(me->player_);
        me->playing_.store(true);
    }
    const long total = static_cast<long>(me->signal_.size());
    for (std::uint32_t i = 0; i < frames; ++i) {
        const long k = me->played_ + static_cast<long>(i);
        const float x = me->playing_.load() && k < total ? me->signal_[static_cast<size_t>(k)] : 0.0f;
        out[0][i] = x;
        out[1][i] = x;
    }
    if (me->playing_.load()) {
        // midi_ must be sorted by frame, as the loop stops at the first event beyond this period.
        // With played_ at 512 and 256 frames, an event at 600 is written at offset 88. Counting
        // goes on after the signal ends, so later events are still sent.
        while (me->nextMidi_ < me->midi_.size() &&
               me->midi_[me->nextMidi_].frame < me->played_ + static_cast<long>(frames)) {
            const TimedMidi& m = me->midi_[me->nextMidi_++];
            jack_midi_event_write(midi, static_cast<jack_nframes_t>(m.frame - me->played_), m.bytes, m.size);
        }
        me->played_ += static_cast<long>(frames);
    }
    return 0;
}

int PlayerAndRecorder::recordCallback(std::uint32_t frames, void* self) {
    auto* me = static_cast<PlayerAndRecorder*>(self);
    if (!me->recording_.load() && me->armed_.load()) {
        // The two clients may see armed_ in different cycles. Each notes its own start, so the
        // recording can be lined up with what was played.
        me->recordStart_ = jack_last_frame_time(me->recorder_);
        me->recording_.store(true);
    }
    if (!me->recording_.load() || me->done_.load()) {
        return 0;
    }
    const long room = static_cast<long>(me->recorded_[0].size());
    void* midi = jack_port_get_buffer(me->recordMidi_, frames);
    const std::uint32_t count = jack_midi_get_event_count(midi);
    for (std::uint32_t i = 0; i < count && me->recordedMidi_.size() < kMidiRoom; ++i) {
        jack_midi_event_t event;
        // Skips unreadable or empty events, those longer than three bytes, and those beyond the
        // end of the recording. The loop also stops at kMidiRoom, since going past the reserved
        // room would allocate.
        if (jack_midi_event_get(&event, midi, i) != 0 || event.size == 0 || event.size > 3 ||
            me->recordedCount_ + static_cast<long>(event.time) >= room) {
            continue;
        }
        TimedMidi m;
        m.frame = me->recordedCount_ + static_cast<long>(event.time);
        m.size = static_cast<std::uint8_t>(event.size);
        std::copy(event.buffer, event.buffer + event.size, m.bytes);
        me->recordedMidi_.push_back(m);
    }
    for (int c = 0; c < 2; ++c) {
        const float* in = static_cast<const float*>(jack_port_get_buffer(me->recordIn_[c], frames));
        // The last period is cut to the room left: with 900 of 1000 frames recorded and a period
        // of 256, only 100 are copied, though recordedCount_ goes on to 1156.
        for (std::uint32_t i = 0; i < frames && me->recordedCount_ + static_cast<long>(i) < room; ++i) {
            me->recorded_[c][static_cast<size_t>(me->recordedCount_ + static_cast<long>(i))] = in[i];
        }
    }
    me->recordedCount_ += static_cast<long>(frames);
    if (me->recordedCount_ >= room) {
        // Set only after the last samples and events are stored. From then on the callback returns
        // early and leaves them alone, so whoever sees done_ can read them without a lock.
        me->done_.store(true);
    }
    return 0;
}

} // namespace tolvane::test
