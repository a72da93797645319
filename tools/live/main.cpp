// tolvane-live: the built plug-in as a standalone JACK client, for singing into a microphone on stage.
#include "EditorSession.h"
#include "HostSettings.h"
#include "LiveJackClient.h"
#include "LiveProcessor.h"
#include "LiveStateFolder.h"
#include "LiveStatus.h"
#include "ParameterText.h"
#include "PluginHost.h"
#include "PluginLocation.h"
#include "StateFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#ifndef TOLVANE_BUILT_PLUGIN
// Passed to defaultPluginPath() when --plugin is not given. The guard lets the build define the
// path itself.
#define TOLVANE_BUILT_PLUGIN ""
#endif

using namespace tolvane;
using namespace tolvane::host;
using namespace tolvane::live;

namespace {

// Repeats facts that are kept in code elsewhere: the statuses of Exit, the limits checked in
// parseOptions() and the save timing of Session::poll(). A change there needs one here.
const char* const kUsage =
    "usage: tolvane-live [options]\n"
    "Harmonizes a microphone on JACK: client \"tolvane\" with inputs in_1, in_2 (a mono microphone feeds\n"
    "both), outputs out_1, out_2, the MIDI input midi_in for the voices in MIDI mode and chord mode, and "
    "the\n"
    "MIDI output midi_out: with \"midi out\" on, the sung lead and each harmony voice as notes.\n"
    "  --connect          connect the first physical capture port to both inputs and the outputs to the\n"
    "                     first two physical playback ports\n"
    "  --in PORT          connect this capture or client port to both inputs\n"
    "  --out PORT         connect out_1 to this port; a second --out takes out_2 (one alone takes both)\n"
    "  --midi PORT        connect this MIDI port to midi_in\n"
    "  --midi-out PORT    connect midi_out to this MIDI port (a synth, a recorder)\n"
    "  --no-editor        run without the editor window (headless)\n"
    "  --scale PERCENT    the editor at 100, 150 or 200 %, kept with the session like a choice in its\n"
    "                     title's menu (right click on the title)\n"
    "  --state FILE       start from a bank (.fxb) or program (.fxp) file instead of the last session, or\n"
    "                     from a shipped bank by its name (\"Octave doubling\"; tolvane-render --help)\n"
    "  --preset N         recall preset N (1..4) at start (after --state)\n"
    "  --set NAME=VALUE   a parameter by its name (or symbol, \"h1_scale\") and displayed value, e.g.\n"
    "                     \"h1 scale=High 3rd|Modal 1\",\n"
    "                     \"key=E\", \"tune=442\" (applied in order, after --preset; midi ch, tune, input\n"
    "                     gain, Preset hotkey and link hold for every preset)\n"
    "  --plugin PATH      the plug-in to load (default: the one built or installed beside this program)\n"
    "The terminal shows the input level, the sung note with its cents, the key of the last seconds of\n"
    "singing, JACK's xruns and the load: the callback's CPU time as a share of the period (time it waited\n"
    "for the processor does not count). The note and the key are what the plug-in hears, read from its MIDI\n"
    "out: with \"midi out\" off the note is estimated here and no key is shown (--set \"midi out=On\").\n"
    "Latency: the direct voice passes without delay; the harmony and dual voices trail the singer by half "
    "to\n"
    "one and a half periods of the sung pitch (about 2 to 14 ms at 110 Hz, 1 to 3.5 ms at 440 Hz) plus "
    "their\n"
    "random delay, on top of JACK's own latency, which is shown at start.\n"
    "The whole state (all four presets, their names, the current one) is saved to\n"
    "$XDG_CONFIG_HOME/tolvane/live.fxb (~/.config/tolvane/live.fxb) within 5 seconds of every change and\n"
    "at the end, and restored at the next start; a file there that cannot be read is set aside under\n"
    "another name and the defaults are used. A second instance running at the same time is JACK client\n"
    "\"tolvane-01\" and keeps its own state in live-2.fxb (the third live-3.fxb, and so on).\n"
    "Ends with Ctrl+C, SIGTERM or by closing the window. Exit status: 0 done, 1 the state could not be "
    "saved,\n"
    "2 bad arguments, 3 no JACK server, 4 plug-in not loadable, 5 a named port missing, 6 the JACK server\n"
    "went away or stopped answering (the state is saved first), 7 the X display went away (the state is\n"
    "saved first).\n";

// The numbers are spelled out because the usage text documents them for scripts. Some cover more
// than their name: kUsageError is also returned for a --state file that does not load or a setting
// that cannot be applied, kNoServer also when ports or activation fail.
enum Exit {
    kOk = 0,
    kNotSaved = 1,
    kUsageError = 2,
    kNoServer = 3,
    kNoPlugin = 4,
    kNoPort = 5,
    kServerGone = 6,
    kDisplayGone = 7
};

// The session file, written whenever the state differs from what it holds: in the background within
// seconds of a change, and at the end.
class Session {
public:
    // Keeps a reference, so the host must outlive the session. An empty path is accepted here and
    // reported by cannotSave().
    Session(PluginHost& host, std::string path) : host_(host), path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    // Holds for the rest of the run and stops both the background saves and the final one.
    void forbidReplacing() { mayReplace_ = false; }
    // Why nothing can be saved, or empty.
    std::string cannotSave() const {
        if (path_.empty()) {
            return "no configuration folder (neither XDG_CONFIG_HOME nor HOME)";
        }
        return mayReplace_ ? "" : "so as not to replace " + path_;
    }

    // Called from the main loop: saves once the state changed and then held for a poll, or after a few
    // seconds of constant change, so that a knob turned for a minute is still saved every few seconds.
    void poll() {
        const auto now = std::chrono::steady_clock::now();
        // The main loop calls this about every 20 ms, and the state is fetched at most twice a
        // second. When saving is impossible it returns silently; the reason is printed once, by
        // the final save.
        if (now < nextPoll_ || !cannotSave().empty()) {
            return;
        }
        nextPoll_ = now + std::chrono::milliseconds(500);
        std::vector<std::uint8_t> bytes;
        std::string error;
        // saved_ starts empty, so even an untouched state is written shortly after the start. A
        // change that is undone before it was saved matches saved_ again and clears the timer.
        if (!stateFileBytes(host_, StateKind::bank, bytes, error) || bytes == saved_) {
            dirtySince_.reset();
            return;
        }
        if (!dirtySince_) {
            dirtySince_ = now;
        }
        // A knob moved once and first seen at 0.5 s is unchanged at the 1.0 s poll and is written
        // then. A knob that keeps turning differs at each poll, so the 3 second limit forces the
        // write; the usage text promises 5.
        const bool settled = bytes == lastPolled_;
        lastPolled_ = bytes;
        if (settled || now - *dirtySince_ >= std::chrono::seconds(3)) {
            write(bytes, error);
        }
    }

    // The final save; false with the reason.
    bool saveNow(std::string& error) {
        // Unlike poll(), this does not compare with saved_: the final save writes the file even
        // when nothing changed since the last one.
        if (const std::string why = cannotSave(); !why.empty()) {
            error = why;
            return false;
        }
        std::vector<std::uint8_t> bytes;
        return stateFileBytes(host_, StateKind::bank, bytes, error) && write(bytes, error);
    }

private:
    bool write(const std::vector<std::uint8_t>& bytes, std::string& error) {
        // The folder is made first because the file cannot be created without it. When that fails
        // the write is not tried, and error holds the reason of the step that failed.
        if (!makeFolderFor(path_, error) || !writeStateFile(path_, bytes, error)) {
            // After a failure poll() tries again every half second, so the message is printed once
            // until a save succeeds. Its leading newline moves off the status line, which has no
            // line end of its own.
            if (!reported_) {
                std::fprintf(stderr, "\ntolvane-live: the state could not be saved: %s\n", error.c_str());
                reported_ = true;
            }
            return false;
        }
        // Updated after a successful write only, so that a failed one still counts as unsaved and
        // is tried again.
        saved_ = bytes;
        dirtySince_.reset();
        reported_ = false;
        return true;
    }

    PluginHost& host_;
    std::string path_;
    bool mayReplace_ = true, reported_ = false;
    // saved_ is what this run last wrote to the file, lastPolled_ the unsaved state seen at the
    // previous poll.
    std::vector<std::uint8_t> saved_, lastPolled_;
    // When the unsaved change was first seen; empty while the state matches saved_.
    std::optional<std::chrono::steady_clock::time_point> dirtySince_;
    std::chrono::steady_clock::time_point nextPoll_{};
};

// The final save and its report; the exit status it leaves.
int saveAtEnd(Session& session, int status) {
    std::string error;
    if (session.saveNow(error)) {
        std::printf("tolvane-live: state saved to %s\n", session.path().c_str());
        return status;
    }
    std::fprintf(stderr, "tolvane-live: the state is not saved: %s\n", error.c_str());
    // An earlier cause, such as kServerGone, stays the exit status; a failed save shows in the
    // status only if the run was otherwise fine.
    return status == kOk ? kNotSaved : status;
}

// The display-lost action takes a single pointer, so this bundles what it needs. Both point at
// locals of main, which are still alive because main has not returned.
struct DisplayLostContext {
    Session* session = nullptr;
    LiveJackClient* jack = nullptr;
};

// The X server ended: Xlib would end the process at once, so save first.
[[noreturn]] void onDisplayLost(void* context) {
    auto* c = static_cast<DisplayLostContext*>(context);
    std::fprintf(stderr, "\ntolvane-live: the X display went away\n");
    // The returned status is dropped: the process ends with kDisplayGone whether or not the save
    // worked, and a failure is still printed.
    saveAtEnd(*c->session, kOk);
    // Takes the audio callback out of the graph before the process ends. A timeout makes no
    // difference here, since nothing uses the client afterwards.
    c->jack->deactivate(2.0);
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors, so the window is not torn down on a display that is gone. It need
    // not flush stdio either, hence the two flushes before it.
    std::_Exit(kDisplayGone);
}

// A signal handler may do very little, so it sets this flag and the main loop does the saving and
// leaving. volatile makes the loop read it afresh on each pass.
volatile std::sig_atomic_t stopRequested = 0;
void onStopSignal(int) {
    stopRequested = 1;
}

// Returns the status it was given, so that a caller can report and leave in one statement.
int fail(int status, const std::string& message) {
    std::fprintf(stderr, "tolvane-live: %s\n", message.c_str());
    return status;
}

struct Options {
    bool connect = false, editor = true;
    std::string in, midi, midiOut, plugin, state;
    // Empty, one or two ports; a single one takes both outputs.
    std::vector<std::string> out;
    std::vector<HostSetting> settings;
    int preset = 0; // 1..4, 0 none
    int scale = 0;  // the editor's, in percent; 0 the one the session kept
};

// 0 and the options filled, or an exit status for main.
int parseOptions(int argc, char** argv, Options& o, bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after --help are not checked, while a bad one before
            // it is still an error.
            help = true;
            return 0;
        } else if (arg == "--connect") {
            o.connect = true;
        } else if (arg == "--no-editor") {
            o.editor = false;
        } else if (arg == "--in" || arg == "--out" || arg == "--midi" || arg == "--midi-out" ||
                   arg == "--set" || arg == "--preset" || arg == "--plugin" || arg == "--state" ||
                   arg == "--scale") {
            if (i + 1 >= argc) {
                return fail(kUsageError, arg + " needs a value");
            }
            // The next argument is taken as it stands, even when it starts with dashes: "--in
            // --connect" asks for a port named "--connect".
            const std::string v = argv[++i];
            if (arg == "--in") {
                o.in = v;
            } else if (arg == "--out") {
                if (o.out.size() == 2) {
                    return fail(kUsageError, "--out goes at most twice, once for each output");
                }
                o.out.push_back(v);
            } else if (arg == "--midi") {
                o.midi = v;
            } else if (arg == "--midi-out") {
                o.midiOut = v;
            } else if (arg == "--plugin") {
                o.plugin = v;
            } else if (arg == "--state") {
                o.state = v;
            } else if (arg == "--scale") {
                if (v != "100" && v != "150" && v != "200") {
                    return fail(kUsageError, "--scale takes 100, 150 or 200 (percent), not \"" + v + "\"");
                }
                o.scale = std::stoi(v);
            } else if (arg == "--set") {
                // Splits at the first '=', so the value may contain further ones. "key=" passes
                // with an empty value and is left to applySettings(); "=E" has no name and is
                // refused.
                const size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0) {
                    return fail(kUsageError, "--set takes NAME=VALUE, not \"" + v + "\"");
                }
                HostSetting s;
                s.name = v.substr(0, eq);
                s.value = v.substr(eq + 1);
                o.settings.push_back(s);
            } else {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                // *end is the first character strtol did not use, so "2x" is refused instead of
                // being read as 2.
                if (v.empty() || *end || n < 1 || n > 4) {
                    return fail(kUsageError, "--preset takes a preset number 1..4, not \"" + v + "\"");
                }
                o.preset = static_cast<int>(n);
            }
        } else {
            return fail(kUsageError, "unknown option \"" + arg + "\" (see --help)");
        }
    }
    // Checked after the loop so that the order of the options does not matter. planConnections()
    // relies on it: --connect appends up to two playback ports to the --out list, which must not
    // grow past our two outputs.
    if (o.connect && (!o.in.empty() || !o.out.empty())) {
        return fail(kUsageError,
                    "--connect chooses the physical ports itself: give it or --in/--out, not both");
    }
    return 0;
}

// In JACK's direction: the source is the port that delivers the signal, the destination the one
// that receives it.
struct Connection {
    std::string source, destination;
};

// The plug-in's "midi out" rows, found once by name (-1 for a plug-in without them).
struct MidiOutRows {
    explicit MidiOutRows(PluginHost& host) {
        std::string absent;
        on = findParameter(host, "midi out", absent);
        channel = findParameter(host, "midi out ch", absent);
    }
    // Compares the displayed text, so this depends on the plug-in's wording of the value.
    bool isOn(PluginHost& host) const { return on >= 0 && host.parameterDisplay(on) == "On"; }
    // The lead's channel, 0..15.
    int leadChannel(PluginHost& host) const {
        // The display counts from 1: "10" gives 9. Text that is not a number reads as 0, and the
        // clamp makes that channel 1, so the result stays within 0..15. Without the row it is 0.
        return channel >= 0 ? std::clamp(std::atoi(host.parameterDisplay(channel).c_str()), 1, 16) - 1 : 0;
    }
    int on, channel;
};

// Every connection asked for, each port checked first, so that nothing is connected when one is missing.
int planConnections(LiveJackClient& jack, const Options& o, std::vector<Connection>& plan) {
    using Kind = LiveJackClient::PortKind;
    // 0 when the port is there and of the kind the option takes.
    const auto check = [&jack](const std::string& port, Kind kind, const char* option, const char* what) {
        const Kind found = jack.portKind(port);
        if (found == Kind::none) {
            return fail(kNoPort, "no JACK port \"" + port + "\" (given with " + option +
                                     "); jack_lsp lists the ports there are");
        }
        if (found != kind) {
            return fail(kNoPort, "\"" + port + "\" is not " + what + "; " + option + " takes one");
        }
        return 0;
    };
    // Copies, so that --connect can fill in ports without changing the options.
    std::string in = o.in;
    std::vector<std::string> out = o.out;
    if (o.connect) {
        const std::vector<std::string> capture = jack.physicalPorts(true);
        const std::vector<std::string> playback = jack.physicalPorts(false);
        if (capture.empty()) {
            std::fprintf(
                stderr,
                "tolvane-live: note: JACK has no physical capture port; the inputs stay unconnected\n");
        } else {
            in = capture[0];
        }
        // At most two, one for each output. With a single playback port the list has one entry,
        // and both outputs go to it as with a single --out.
        for (size_t i = 0; i < playback.size() && i < 2; ++i) {
            out.push_back(playback[i]);
        }
        if (playback.empty()) {
            std::fprintf(
                stderr,
                "tolvane-live: note: JACK has no physical playback port; the outputs stay unconnected\n");
        }
    }
    if (!in.empty()) {
        // Kinds are seen from JACK's side: a microphone's capture port is an output, because it
        // delivers samples into the graph. For the same reason --out wants an input port.
        if (const int rc = check(in, Kind::audioOutput, "--in", "an audio output port"); rc != 0) {
            return rc;
        }
        plan.push_back({in, jack.inputName(0)});
        // The same source feeds both inputs, so a mono microphone reaches both channels.
        plan.push_back({in, jack.inputName(1)});
    }
    for (size_t i = 0; i < out.size(); ++i) {
        if (const int rc = check(out[i], Kind::audioInput, "--out", "an audio input port"); rc != 0) {
            return rc;
        }
        plan.push_back({jack.outputName(static_cast<int>(i)), out[i]});
        // With one port named, the loop runs once and out_2 is added here. With two, each pass
        // pairs one output with its own port.
        if (out.size() == 1) {
            plan.push_back({jack.outputName(1), out[i]});
        }
    }
    if (!o.midi.empty()) {
        if (const int rc = check(o.midi, Kind::midiOutput, "--midi", "a MIDI output port"); rc != 0) {
            return rc;
        }
        plan.push_back({o.midi, jack.midiName()});
    }
    if (!o.midiOut.empty()) {
        if (const int rc = check(o.midiOut, Kind::midiInput, "--midi-out", "a MIDI input port"); rc != 0) {
            return rc;
        }
        plan.push_back({jack.midiOutName(), o.midiOut});
    }
    return 0;
}

} // namespace

// Opens JACK first, because the plug-in needs its rate and period; then loads the plug-in, its
// state and the settings, and checks the ports asked for before audio starts. The main thread then
// serves the window, the queues and the session file until a signal, a closed window or a lost
// server ends the loop. Leaving goes in a fixed order: save, stop the audio, close the editor,
// stop the plug-in, close the client.
int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (const int rc = parseOptions(argc, argv, options, help); rc != 0 || help) {
        if (help) {
            std::fputs(kUsage, stdout);
        }
        return rc;
    }

    LiveJackClient jack;
    std::string error;
    bool noServer = false;
    if (!jack.open("tolvane", noServer, error)) {
        if (noServer) {
            return fail(kNoServer, "no JACK server is running. Start one first, for example\n"
                                   "    jackd -d alsa -d hw:0 -r 48000 -p 128 &\n"
                                   "(or use PipeWire's JACK service: pw-jack tolvane-live ...)");
        }
        return fail(kNoServer, error);
    }
    // Read once and used for the whole run: the plug-in, the processor's slices and the times
    // printed below are based on these two.
    const double rate = jack.sampleRate();
    const int period = jack.bufferSize();

    const std::string pluginPath =
        options.plugin.empty() ? defaultPluginPath(TOLVANE_BUILT_PLUGIN) : options.plugin;
    if (pluginPath.empty()) {
        return fail(kNoPlugin, "no plug-in found; give one with --plugin PATH");
    }
    PluginHost host;
    // LiveProcessor requires a host with automation recording off.
    host.setRecordAutomation(false);
    if (!host.load(pluginPath, "", error)) {
        return fail(kNoPlugin,
                    "cannot load the plug-in: " + error + "\n(give the plug-in's path with --plugin PATH)");
    }
    if (host.effect()->numInputs < 1 || host.effect()->numOutputs < 2) {
        return fail(kNoPlugin, pluginPath + " is not a stereo effect");
    }
    // VST takes the sample rate in the float argument and the block size in the integer one.
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    host.dispatch(effSetBlockSize, 0, period);
    // JACK names a second client "tolvane-01": that instance keeps a state of its own.
    const std::string clientName = jack.clientName();
    const std::string sessionPath = liveStatePath(clientName);
    Session session(host, sessionPath);
    if (clientName != "tolvane" && !sessionPath.empty()) {
        std::printf("tolvane-live: another instance is running; this one is JACK client \"%s\" and keeps its "
                    "state in %s\n",
                    clientName.c_str(), sessionPath.c_str());
    }
    // A file named by the user must load, or the start ends here; a broken last session below
    // falls back to the defaults. With --state the session file is not read, and the first save
    // replaces its contents with the state started from.
    if (!options.state.empty()) {
        options.state = stateFileOrShippedBank(options.state);
        if (!loadStateFile(host, options.state, error)) {
            return fail(kUsageError, "cannot start from " + options.state + ": " + error);
        }
        std::printf("tolvane-live: started from %s\n", options.state.c_str());
    } else if (!sessionPath.empty() && fileExists(sessionPath)) {
        if (loadStateFile(host, sessionPath, error)) {
            std::printf("tolvane-live: restored the last session from %s\n", sessionPath.c_str());
        } else {
            // The plug-in refuses a bad state whole: it keeps its defaults.
            std::string aside, why;
            // Once the file is renamed its old name is free, and later saves write a new session
            // there.
            if (setAside(sessionPath, aside, why)) {
                std::fprintf(stderr,
                             "tolvane-live: the saved state %s cannot be used (%s); it is set aside as %s "
                             "and the defaults are used\n",
                             sessionPath.c_str(), error.c_str(), aside.c_str());
            } else {
                std::fprintf(stderr,
                             "tolvane-live: the saved state %s cannot be used (%s) nor set aside (%s); the "
                             "defaults are used and it is left as it is\n",
                             sessionPath.c_str(), error.c_str(), why.c_str());
                // The unreadable file still has its name, and a save would overwrite what may be
                // the sole copy. Saving stays off, so a run that is otherwise fine ends with
                // kNotSaved.
                session.forbidReplacing();
            }
        }
    }
    std::vector<HostSetting> settings = options.settings;
    if (options.preset > 0 || !settings.empty()) {
        // The option counts presets from 1 and the host from 0: --preset 3 is passed as 2. With
        // settings alone, the current program is passed instead.
        insertPresetRecall(settings, options.preset > 0 ? options.preset - 1 : host.program(),
                           host.program());
    }
    std::vector<std::string> applied;
    // Applied after the state is loaded, so that --set overrides what the file holds. A setting
    // that fails ends the start before a port is registered.
    if (!applySettings(host, settings, applied, error)) {
        return fail(kUsageError, error);
    }

    if (!jack.registerPorts(error)) {
        return fail(kNoServer, error);
    }
    std::vector<Connection> plan;
    // Runs after registerPorts(), since the plan holds our own ports' full names, and before
    // activation, so a missing port ends the start with nothing connected.
    if (const int rc = planConnections(jack, options, plan); rc != 0) {
        return rc;
    }

    // The host must be started at this block size before the LiveProcessor is built on it.
    host.start(rate, period);
    // Declared after jack and therefore destroyed before it. The callback uses this object, so
    // once activated the client must leave the graph before main returns.
    LiveProcessor processor(host, period);
    LiveMonitor monitor(processor, rate);
    const MidiOutRows midiOut(host);
    monitor.setLeadChannel(midiOut.leadChannel(host));
    if (!jack.activate(processor, error)) {
        return fail(kNoServer, error);
    }
    // A closed terminal ends the run as Ctrl+C does, and the state is saved either way.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(sig, onStopSignal);
    }
    // Without this, printing into a pipe whose reader has gone would end the process before the
    // state is saved; now the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("tolvane-live: JACK client \"%s\" at %.0f Hz, %d frames a period (%.1f ms)\n",
                jack.clientName().c_str(), rate, period, 1000.0 * period / rate);
    // JACK connects the ports of an active client only, so the plan waited for activate(). A
    // connection that fails here is reported and the run goes on, since the user can still make it
    // by hand.
    for (const Connection& c : plan) {
        if (!jack.connect(c.source, c.destination, error)) {
            std::fprintf(stderr, "tolvane-live: %s\n", error.c_str());
        } else {
            std::printf("connected %s -> %s\n", c.source.c_str(), c.destination.c_str());
        }
    }
    if (plan.empty()) {
        std::printf("nothing is connected: run with --connect, or connect the ports yourself, e.g.\n"
                    "    jack_connect system:capture_1 %s; jack_connect system:capture_1 %s\n"
                    "    jack_connect %s system:playback_1; jack_connect %s system:playback_2\n",
                    jack.inputName(0).c_str(), jack.inputName(1).c_str(), jack.outputName(0).c_str(),
                    jack.outputName(1).c_str());
    }

    // JACK settles the latencies of new connections on its own thread: wait for the first periods.
    const auto started = std::chrono::steady_clock::now();
    // started() turns true when poll() reads the first period's meter. The 3 second limit keeps a
    // server that runs no periods from holding up the start.
    while (!monitor.started() && !jack.serverGone() &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        monitor.poll();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::uint32_t cMin = 0, cMax = 0, pMin = 0, pMax = 0;
    jack.latencies(cMin, cMax, pMin, pMax);
    // The largest values of both directions added up: 128 + 256 frames at 48000 Hz would print 8.0
    // ms. The plug-in's own delay is not part of it.
    std::printf("JACK latency: capture %u..%u frames, playback %u..%u frames (%.1f ms in to out at most)\n",
                cMin, cMax, pMin, pMax, 1000.0 * (cMax + pMax) / rate);
    if (monitor.started()) {
        std::printf("first period at JACK frame %lld\n", static_cast<long long>(monitor.firstFrame()));
    }
    if (midiOut.on >= 0 && !midiOut.isOn(host)) {
        std::printf("\"midi out\" is Off: midi_out stays silent and the status line shows no key "
                    "(--set \"midi out=On\")\n");
    }

    DisplayLostContext lost{&session, &jack};
    // Set before the window opens, so that a display lost during opening saves the state too.
    EditorWindow::setDisplayLostAction(&onDisplayLost, &lost);
    EditorWindow window;
    if (options.editor && options.scale != 0) {
        tellEditorScale(host, options.scale);
    }
    if (options.editor && !window.open(host, "Tolvane live", error)) {
        std::fprintf(stderr, "tolvane-live: no editor window: %s; running headless\n", error.c_str());
        // The run goes on without a window; clearing the option keeps the loop below from pumping
        // one that is not there.
        options.editor = false;
    }
    std::fflush(stdout);

    // Output sent to a file or a pipe gets the messages but no status lines.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    auto nextStatus = std::chrono::steady_clock::now();
    int status = kOk;
    while (!stopRequested) {
        // Tested at the top of each pass, and the reason is kept as the exit status. The save
        // after the loop still happens.
        if (jack.serverGone()) {
            std::fprintf(stderr, "\ntolvane-live: the JACK server went away (%s)\n",
                         jack.shutdownReason().c_str());
            status = kServerGone;
            break;
        }
        if (options.editor && !window.pump()) {
            break; // the window was closed
        }
        // Called on each pass, far more often than the status is printed, because the queues are
        // finite: 16384 input samples are about a third of a second at 48 kHz.
        monitor.poll();
        session.poll();
        if (std::chrono::steady_clock::now() >= nextStatus) {
            // Advances by a fixed step rather than from the present time, which keeps the average
            // at four lines a second; after a stall the missed ones follow on successive passes.
            nextStatus += std::chrono::milliseconds(250);
            // Read again each time because the channel can be changed in the editor while running.
            monitor.setLeadChannel(midiOut.leadChannel(host));
            const StatusValues values = monitor.take(jack.xruns());
            if (terminal) {
                // The carriage return makes each line overwrite the previous one, which works
                // because formatStatus() keeps one width.
                std::printf("\r%s ", formatStatus(values).c_str());
                std::fflush(stdout);
            }
        }
        // Sets the pace of the loop, and with it how soon a stop signal or a window event is
        // noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (terminal) {
        std::printf("\n");
    }

    // Everything the singer set, also when the server went away or stopped answering: saved first,
    // because leaving JACK waits for a server that may never answer.
    status = saveAtEnd(session, status);
    // The audio thread stops before the editor closes: no block may reach a closing editor.
    if (!jack.deactivate(3.0)) {
        std::fprintf(stderr,
                     "tolvane-live: the JACK server does not answer (stopped?); leaving without it\n");
        std::fflush(stdout);
        std::fflush(stderr);
        // After a timeout the client may be neither used nor closed, and the callback may still
        // hold the processor, so no destructor may run. The state was saved above.
        std::_Exit(kServerGone);
    }
    window.close();
    // Comes after deactivate(), so no process call can be under way in the plug-in when it is
    // stopped.
    host.stop();
    // Reported at the end because the callback itself must not print; it just counts.
    if (processor.droppedMidi() > 0) {
        std::fprintf(stderr, "tolvane-live: %llu MIDI events beyond %d a period were dropped\n",
                     static_cast<unsigned long long>(processor.droppedMidi()),
                     LiveProcessor::kMaxMidiPerPeriod);
    }
    jack.close();
    // Both counters live in our own objects, so they can still be read after the client is closed.
    std::printf("tolvane-live: stopped after %llu periods, %u xruns\n",
                static_cast<unsigned long long>(processor.periods()), jack.xruns());
    return status;
}
