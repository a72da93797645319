// tolvane-live as a singer runs it, on a JACK server of the test's own: what it plays against the
// renderer, MIDI notes reaching the voices, and its errors.
#include "HostSettings.h"
#include "LiveRig.h"
#include "PluginHost.h"
#include "ProcessRunner.h"
#include "Render.h"
#include "SameMidi.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace tolvane::test {
namespace {

// Runs tolvane-live as a child process and judges it from outside: by its audio and MIDI on JACK,
// its output text, its exit status and the state file it leaves. A fixture starts a JACK server
// and an observing client, and startLive holds a test back until the child reports the JACK frame
// of its first period. The sound and MIDI tests use that frame to line up a recording with an
// offline render of the same input. State files are read back through the host program, not parsed
// here. Command-line failures, which may need no server, run through a separate parameterised
// test.
const std::string kLive = TOLVANE_LIVE_EXE;
const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kHost = TOLVANE_HOST_EXE;
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// tolvane-live on the test's server with a configuration folder of its own.
class LiveApp : public ::testing::Test {
protected:
    // The server must run before the client can open on it. A failed assertion here skips the test
    // body but still runs TearDown, which is why client starts as null and is checked there.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        // The name matters: the wiring table refers to a port of this client as
        // "observer:midi_out".
        client = openTestClient(server.name(), "observer");
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override {
        // Null when SetUp failed early, or when a test closed the client itself. Such a test must
        // set the pointer to null, or the client would be closed twice.
        if (client) {
            jack_client_close(client);
        }
    }

    std::vector<std::string> environment() const {
        // Moves the child's configuration below the test's temporary folder, so sessions start out
        // absent and none of the user's files are touched. sessionFile() has to name the same
        // place.
        return {server.environment(), "XDG_CONFIG_HOME=" + dir.file("config")};
    }

    // Starts it and waits for its ports and its first period; the frame of that period, or -1.
    long long startLive(std::vector<std::string> args, bool editor = false) {
        std::vector<std::string> argv{kLive, "--plugin", kPlugin};
        if (!editor) {
            argv.push_back("--no-editor");
        }
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = environment();
        if (editor) {
            env.push_back("DISPLAY="); // no display at all
        }
        // Standard output and standard error go to files, because the loop below reads the output
        // again and again while the child still runs.
        if (!live.start(argv, env, dir.file("live.out"), dir.file("live.err"))) {
            return -1;
        }
        const auto begun = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - begun < std::chrono::seconds(15)) {
            const std::string out = readText(dir.file("live.out"));
            const size_t at = out.find("first period at JACK frame ");
            // The newline is required as well as the text: without it a number only half written
            // to the file could be taken for the whole frame. The 27 is the length of the searched
            // text including its last space, so atoll starts at the first digit.
            if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
                return std::atoll(out.c_str() + at + 27);
            }
            // A child that ended before its first period will never print the line, so give up at
            // once instead of using up the 15 seconds. Its exit status can still be fetched with
            // live.wait afterwards.
            if (!live.running()) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // Both streams joined, output first and errors after, so that a search need not know which
    // stream a message went to. The order of the text is therefore not the order in time.
    std::string liveOutput() { return readText(dir.file("live.out")) + readText(dir.file("live.err")); }
    // One run from start to SIGTERM; its exit status.
    int runLive(const std::vector<std::string>& args) {
        // A child that never reached its first period gives -1 here without being waited for; a
        // test that expects this calls live.wait itself to learn the status.
        if (startLive(args) < 0) {
            return -1;
        }
        live.signal(SIGTERM);
        return live.wait(20.0);
    }
    std::string sessionFile() const { return dir.file("config/tolvane/live.fxb"); }

    // Members are destroyed in reverse order: the child's object goes first, then the server's,
    // and the folder that holds their files last. Keep the folder declared first.
    TempFolder dir{"live"};
    JackTestServer server;
    jack_client_t* client = nullptr;
    ChildProcess live;
};

std::vector<float> synthVoice() {
    signals::SyntheticVoiceOptions o;
    o.sampleRate = kTestRate;
    return signals::SyntheticVoice(o).samples();
}

TimedMidi noteOn(long frame, int channel, int note) {
    TimedMidi m;
    m.frame = frame;
    // Channels are counted from 1 here but from 0 in the status byte: channel 2 gives 0x90 | 1 =
    // 0x91. The size stays at TimedMidi's default; the two-byte program changes set theirs
    // explicitly.
    m.bytes[0] = static_cast<std::uint8_t>(0x90 | (channel - 1));
    m.bytes[1] = static_cast<std::uint8_t>(note);
    m.bytes[2] = 100;
    return m;
}

// What our host reads from a state file: the programs, the current one and every parameter.
std::string describeState(const std::string& path) {
    const RunResult r = runProgram({kHost, kPlugin, "--load-state", path, "--info", "--params"});
    // An EXPECT, since googletest's fatal assertions cannot be used in a function that returns a
    // value. A file the host refuses thus fails the calling test even though the function goes on.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string kept;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // Dropping the other lines leaves text that two state files can be compared by.
        if (line.rfind("program ", 0) == 0 || line.rfind("current program", 0) == 0 ||
            line.rfind("param ", 0) == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

// Records the live output, rebuilds the input the plug-in must have had since its first period,
// renders that offline with the same settings and block size, and compares the two bit for bit.
// There is no tolerance, so a MIDI event one frame off or a block border in another place may show
// as differing samples.
TEST_F(LiveApp, PlaysWhatTheRendererRendersSampleForSample) {
    // A third above, a voice on MIDI notes, the dual voice with random, and a program change near the end:
    // every path of the callback, MIDI at its sample offset included.
    const std::vector<std::string> settings = {"key=C",         "h1=on",        "h1 scale=High 3rd|Modal 1",
                                               "h1 pan=-30",    "h1 random=20", "h2=on",
                                               "h2 scale=MIDI", "h2 pan=30",    "dual=on",
                                               "dual random=30"};
    std::vector<std::string> args;
    for (const std::string& s : settings) {
        // Each setting is one argument of its own, so the spaces and the bar in a value need no
        // quoting.
        args.insert(args.end(), {"--set", s});
    }
    const long long first = startLive(args);
    ASSERT_GE(first, 0) << liveOutput();

    const std::vector<float> voice = synthVoice();
    // 72011 and 190001 are odd, so with a period of even length they fall inside a block and not
    // on its first frame; an event rounded to the block's start would be heard at the wrong
    // sample.
    std::vector<TimedMidi> midi = {noteOn(24000, 2, 67), noteOn(72011, 2, 72), noteOn(120300, 2, 64)};
    TimedMidi program;
    program.frame = 190001;
    program.bytes[0] = 0xC0;
    program.bytes[1] = 1;
    program.size = 2;
    midi.push_back(program);
    // Half a second more than the voice is recorded, so that what still sounds after the input
    // ends is compared too.
    PlayerAndRecorder rig(server.name(), voice, midi, static_cast<long>(voice.size()) + kTestRate / 2);
    ASSERT_TRUE(rig.ok());
    std::string error;
    ASSERT_TRUE(rig.connect("tolvane", error)) << error;
    rig.begin();
    ASSERT_TRUE(rig.waitFinished(30.0));
    live.signal(SIGTERM);
    ASSERT_EQ(live.wait(20.0), 0) << liveOutput();

    // What tolvane-live heard, from its first period: silence, then the voice from the player's start.
    const long lead = static_cast<long>(rig.playStart() - static_cast<std::uint64_t>(first));
    // Both values count from tolvane's first period. If that was frame 10000, the recorder began
    // at 11024 and the player at 12048, then skip is 1024 and lead is 2048: recorded frame k is
    // frame 1024 + k of the render. The subtraction is unsigned, but a start before the first
    // period wraps and turns negative in the cast to long, which the next check catches for lead.
    const long skip = static_cast<long>(rig.recordStart() - static_cast<std::uint64_t>(first));
    ASSERT_GE(lead, 0);
    // The render cuts its blocks from frame 0, the first live period. Only a voice that starts on
    // a block border there meets the same blocks as it did live.
    ASSERT_EQ(lead % kTestPeriod, 0);
    host::AudioData heard;
    heard.channels = 1;
    heard.sampleRate = kTestRate;
    // Long enough to reach the last recorded frame, and zero wherever the voice is not copied in,
    // which stands for the silence tolvane heard before and after it.
    heard.samples.assign(static_cast<size_t>(skip) + rig.recorded(0).size(), 0.0f);
    std::copy(voice.begin(), voice.end(), heard.samples.begin() + lead);
    saveAudio(dir.file("heard.wav"), heard);
    std::string script;
    for (const TimedMidi& m : midi) {
        const long frame = lead + m.frame;
        // MIDI frames count from the player's start and the render's from the first period, so
        // lead is added: with a lead of 2048 the first note becomes "26048 on 2 67 100". The size
        // tells the two kinds apart, and the channels written out here must match those of the
        // events above.
        script += m.size == 2 ? std::to_string(frame) + " program 1 " + std::to_string(m.bytes[1]) + "\n"
                              : std::to_string(frame) + " on 2 " + std::to_string(m.bytes[1]) + " 100\n";
    }
    writeText(dir.file("midi.txt"), script);
    // The block size must equal the server's period, and the settings added below must be those
    // given to the live run, for the exact comparison to hold.
    std::vector<std::string> render{kRender,
                                    dir.file("heard.wav"),
                                    dir.file("rendered.wav"),
                                    "--plugin",
                                    kPlugin,
                                    "--block",
                                    std::to_string(kTestPeriod),
                                    "--midi",
                                    dir.file("midi.txt"),
                                    "--quiet"};
    for (const std::string& s : settings) {
        render.insert(render.end(), {"--set", s});
    }
    const RunResult r = runProgram(render);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const host::AudioData rendered = loadAudio(dir.file("rendered.wav"));
    ASSERT_EQ(rendered.channels, 2);

    // Player, tolvane and recorder run in that order within a period: the ports add no latency.
    const long frames = static_cast<long>(rig.recorded(0).size());
    long differing = 0, firstDifference = -1;
    for (int c = 0; c < 2; ++c) {
        for (long k = 0; k < frames; ++k) {
            // The render is interleaved stereo while the recorder keeps one vector per channel.
            // With skip at 1024, the first recorded frame of the right channel is compared with
            // sample 1024 * 2 + 1 = 2049.
            const float expected =
                rendered.samples[static_cast<size_t>(skip + k) * 2 + static_cast<size_t>(c)];
            if (rig.recorded(c)[static_cast<size_t>(k)] != expected) {
                ++differing;
                // Differences are counted and only the first is kept, so a mismatch gives one
                // message and not one per sample. Channel 0 is searched first, so this is the
                // earliest frame of the first channel that differs.
                if (firstDifference < 0) {
                    firstDifference = k;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at recorded frame " << firstDifference;
    // Two silent signals would agree perfectly, so the recording must also have some level.
    EXPECT_GT(rms(rig.recorded(0)), 0.01) << "the recording is silent";
    // "midi out" is off (the default): midi_out is silent, and the start said how to turn it on.
    EXPECT_TRUE(rig.recordedMidi().empty());
    EXPECT_NE(liveOutput().find("\"midi out\" is Off"), std::string::npos) << liveOutput();
}

// "midi out" on: midi_out carries what the plug-in sends, at the frames our host captures it from the same
// input in blocks of the period; a JACK client of the test's own records it.
TEST_F(LiveApp, MidiOutLeavesOnItsPortAsOurHostCapturesItFromThePlugin) {
    // No MIDI goes in here: the notes expected on the port come from the sung voice and these
    // settings alone.
    const std::vector<std::string> settings = {"h1=on",       "h1 scale=High 3rd|Modal 1",
                                               "h2=on",       "h2 scale=Low 5th|Modal 1",
                                               "midi out=On", "midi out ch=4"};
    std::vector<std::string> args;
    for (const std::string& s : settings) {
        args.insert(args.end(), {"--set", s});
    }
    const long long first = startLive(args);
    ASSERT_GE(first, 0) << liveOutput();
    const std::vector<float> voice = synthVoice();
    PlayerAndRecorder rig(server.name(), voice, {}, static_cast<long>(voice.size()) + kTestRate / 2);
    ASSERT_TRUE(rig.ok());
    std::string error;
    ASSERT_TRUE(rig.connect("tolvane", error)) << error;
    rig.begin();
    ASSERT_TRUE(rig.waitFinished(30.0));
    live.signal(SIGTERM);
    ASSERT_EQ(live.wait(20.0), 0) << liveOutput();

    const long lead = static_cast<long>(rig.playStart() - static_cast<std::uint64_t>(first));
    const long skip = static_cast<long>(rig.recordStart() - static_cast<std::uint64_t>(first));
    ASSERT_GE(lead, 0);
    const long frames = static_cast<long>(rig.recorded(0).size());
    // The reference is the same plug-in loaded into the test process itself, given the same
    // settings, period and input, so its captured events can be read directly without a file in
    // between.
    host::PluginHost reference;
    ASSERT_TRUE(reference.load(kPlugin, "", error)) << error;
    std::vector<host::HostSetting> applied;
    for (const std::string& s : settings) {
        host::HostSetting h;
        // Splits at the first equals sign: "h1 scale=High 3rd|Modal 1" gives the name "h1 scale"
        // and the value "High 3rd|Modal 1".
        h.name = s.substr(0, s.find('='));
        h.value = s.substr(s.find('=') + 1);
        applied.push_back(h);
    }
    std::vector<std::string> names;
    ASSERT_TRUE(host::applySettings(reference, applied, names, error)) << error;
    reference.start(kTestRate, kTestPeriod);
    reference.setCaptureOutput(true);
    host::AudioData heard;
    heard.channels = 1;
    heard.sampleRate = kTestRate;
    heard.samples.assign(static_cast<size_t>(skip + frames), 0.0f);
    std::copy(voice.begin(), voice.end(), heard.samples.begin() + lead);
    host::RenderOptions options;
    options.blockSize = kTestPeriod;
    host::renderAudio(reference, heard, {}, options);
    std::vector<TimedMidi> want;
    for (const host::ScheduledMidi& m : reference.outputEvents()) {
        // The reference runs from the first period, the recorder only from skip on. Events outside
        // the recorded stretch are dropped and the others counted from its start: with skip at
        // 1024, an event at frame 5000 is expected at 3976.
        if (m.frame >= skip && m.frame < skip + frames) {
            TimedMidi t;
            t.frame = m.frame - skip;
            std::copy(m.bytes, m.bytes + 3, t.bytes);
            want.push_back(t);
        }
    }
    const std::vector<TimedMidi>& got = rig.recordedMidi();
    // Guards the comparison: two empty lists would match and prove nothing.
    ASSERT_GT(want.size(), 10u);
    expectSameMidi(got, want);
    bool lead4 = false;
    for (const TimedMidi& m : got) {
        EXPECT_EQ(m.size, 3);
        // 0x93 is a note-on on channel 4 (0x90 | 3), the channel chosen with "midi out ch=4".
        lead4 = lead4 || m.bytes[0] == 0x93;
    }
    EXPECT_TRUE(lead4) << "the lead's note-ons on channel 4";
}

// Plays a steady 220 Hz tone and sends three notes, then measures the pitch that comes out. 220 Hz
// is MIDI note 57, at least 300 cents from each of the notes asked for, so the input passing
// through unchanged could not meet the 20 cent tolerance.
TEST_F(LiveApp, MidiNotesMoveAVoiceInMidiMode) {
    ASSERT_GE(startLive({"--set", "direct=off", "--set", "h1=on", "--set", "h1 scale=MIDI"}), 0)
        << liveOutput();
    const host::AudioData tone = harmonicTone(220.0, 3.5, kTestRate, 1);
    const std::vector<int> notes = {60, 67, 64};
    std::vector<TimedMidi> midi;
    for (size_t i = 0; i < notes.size(); ++i) {
        // The notes start at 0.25, 1.25 and 2.25 seconds and are measured at 0.75, 1.75 and 2.75,
        // each half a second after its note-on and half a second before the next one is due.
        midi.push_back(noteOn(static_cast<long>(kTestRate * (0.25 + i)), 1, notes[i]));
    }
    PlayerAndRecorder rig(server.name(), tone.samples, midi, static_cast<long>(tone.samples.size()));
    ASSERT_TRUE(rig.ok());
    std::string error;
    ASSERT_TRUE(rig.connect("tolvane", error)) << error;
    rig.begin();
    ASSERT_TRUE(rig.waitFinished(30.0));
    // Turns a position in the tone into an index of the recording, which has a start of its own.
    // The measured 4096 frames must still lie inside the recording.
    const long offset = static_cast<long>(rig.playStart() - rig.recordStart());
    for (size_t i = 0; i < notes.size(); ++i) {
        // The middle of each note, well after the voice has moved.
        const long at = offset + static_cast<long>(kTestRate * (0.75 + i));
        const std::vector<float>& left = rig.recorded(0);
        const double hz = signals::estimatePitchHz(left.data() + at, 4096, kTestRate);
        EXPECT_NEAR(signals::centsBetween(hz, signals::midiToHz(notes[i])), 0.0, 20.0)
            << "note " << notes[i] << ": measured " << hz << " Hz";
    }
    live.signal(SIGTERM);
    EXPECT_EQ(live.wait(20.0), 0) << liveOutput();
}

// Stops the server under a running tolvane-live. It must end by itself, without a signal, with
// status 6, and still have written its session. "--preset" counts from 1 and the state from 0, so
// preset 3 is read back as program 2.
TEST_F(LiveApp, ServerGoingAwayIsReportedAndTheStateStillSaved) {
    ASSERT_GE(startLive({"--preset", "3"}), 0) << liveOutput();
    jack_client_close(client);
    // TearDown must not close this client again, least of all once its server is gone.
    client = nullptr;
    server.stop();
    EXPECT_EQ(live.wait(20.0), 6) << liveOutput();
    EXPECT_NE(liveOutput().find("the JACK server went away"), std::string::npos) << liveOutput();
    EXPECT_NE(describeState(sessionFile()).find("current program: 2 \"Init\""), std::string::npos)
        << liveOutput();
}

TEST_F(LiveApp, AFrozenServerDoesNotHoldTheExitAndTheStateIsSavedFirst) {
    ASSERT_GE(startLive({"--set", "key=E"}), 0) << liveOutput();
    // The app leaves without closing its client: a client of ours still there would wait long for it.
    jack_client_close(client);
    client = nullptr;
    // SIGSTOP leaves the server process in existence but unable to answer, which differs from a
    // server that has ended: a call that waits for its reply would wait without end.
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    live.signal(SIGTERM);
    // The status is kept and the server woken before anything is checked, so that the server is
    // running again when the fixture's members are destroyed.
    const int status = live.wait(20.0);
    kill(server.pid(), SIGCONT);
    EXPECT_EQ(status, 6) << liveOutput();
    EXPECT_NE(liveOutput().find("the JACK server does not answer"), std::string::npos) << liveOutput();
    EXPECT_NE(describeState(sessionFile()).find("\"key\" label \"\" display \"E\""), std::string::npos)
        << liveOutput();
}

TEST_F(LiveApp, ChangesAreSavedWhileRunningSoThatAKillWouldLoseNothing) {
    ASSERT_GE(startLive({"--set", "tune=442"}), 0) << liveOutput();
    // A recall of preset 3 by MIDI, made on the audio thread.
    TimedMidi recall;
    // A tenth of a second into half a second of silence: only the program change matters here. The
    // data byte 2 selects the third preset, since programs count from 0.
    recall.frame = kTestRate / 10;
    recall.bytes[0] = 0xC0;
    recall.bytes[1] = 2;
    recall.size = 2;
    {
        // The block ends the player and recorder before the wait for the file begins.
        PlayerAndRecorder rig(server.name(), std::vector<float>(kTestRate / 2, 0.0f), {recall},
                              kTestRate / 2);
        ASSERT_TRUE(rig.ok());
        std::string error;
        ASSERT_TRUE(rig.connect("tolvane", error)) << error;
        rig.begin();
        ASSERT_TRUE(rig.waitFinished(30.0));
    }
    const auto recalled = std::chrono::steady_clock::now();
    std::string state;
    while (std::chrono::steady_clock::now() - recalled < std::chrono::seconds(5)) {
        // The file may not have been written yet, and describeState reports a failure for a state
        // the host cannot load, so it is called only once the file exists. The same check makes
        // each of these reads expect a loadable file while the application may be saving.
        state = fileExists(sessionFile()) ? describeState(sessionFile()) : "";
        if (state.find("current program: 2") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Read while it runs: what a kill or a power cut at this moment would leave.
    live.signal(SIGTERM);
    EXPECT_EQ(live.wait(20.0), 0) << liveOutput();
    EXPECT_NE(state.find("current program: 2"), std::string::npos) << state << liveOutput();
    // The tuning came from the command line and the program from MIDI; both ways of changing the
    // state must reach the file.
    EXPECT_NE(state.find("\"tune\" label \"Hz\" display \"442\""), std::string::npos) << state;
}

TEST_F(LiveApp, ASecondInstanceKeepsAStateOfItsOwnAndSaysWhere) {
    ASSERT_GE(startLive({"--set", "key=E"}), 0) << liveOutput();
    const std::string second = dir.file("config/tolvane/live-2.fxb");
    // Runs another tolvane-live to its first period, ends it and returns its output, while the
    // fixture's own instance keeps running. The checks inside are EXPECTs because the lambda
    // returns a value.
    const auto runSecond = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{kLive, "--plugin", kPlugin, "--no-editor"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess other;
        EXPECT_TRUE(other.start(argv, environment(), dir.file("second.out"), dir.file("second.err")));
        // At most 750 waits of 20 ms, the same 15 seconds that startLive allows, and fewer if the
        // process ends early.
        for (int i = 0;
             i < 750 && readText(dir.file("second.out")).find("first period") == std::string::npos &&
             other.running();
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        other.signal(SIGTERM);
        EXPECT_EQ(other.wait(20.0), 0) << readText(dir.file("second.err"));
        return readText(dir.file("second.out"));
    };
    std::string out = runSecond({"--set", "key=D"});
    // JACK makes a client name unique when it is already taken, hence "tolvane-01" while the first
    // instance holds "tolvane".
    EXPECT_NE(out.find("this one is JACK client \"tolvane-01\" and keeps its state in " + second),
              std::string::npos)
        << out;
    // The next second instance finds its own state again.
    out = runSecond({});
    EXPECT_NE(out.find("restored the last session from " + second), std::string::npos) << out;
    live.signal(SIGTERM);
    EXPECT_EQ(live.wait(20.0), 0) << liveOutput();
    // The first instance saved last, yet each file holds its own key: E for the first, D for the
    // second, whose last run restored D without being told it again.
    EXPECT_NE(describeState(sessionFile()).find("\"key\" label \"\" display \"E\""), std::string::npos);
    EXPECT_NE(describeState(second).find("\"key\" label \"\" display \"D\""), std::string::npos);
}

TEST_F(LiveApp, ASessionFileThatIsNoRegularFileIsSetAsideUnread) {
    ASSERT_EQ(system(("mkdir -p " + dir.file("config/tolvane")).c_str()), 0);
    // A named pipe, because opening one for reading normally blocks until somebody opens it for
    // writing. An application that simply opened its session file would hang and never reach a
    // first period.
    ASSERT_EQ(mkfifo(sessionFile().c_str(), 0600), 0);
    ASSERT_EQ(runLive({}), 0) << liveOutput();
    EXPECT_NE(liveOutput().find("is not a regular file"), std::string::npos) << liveOutput();
    EXPECT_NE(liveOutput().find("it is set aside as "), std::string::npos) << liveOutput();
}

TEST_F(LiveApp, StateSavedAtSigtermComesBackAtTheNextStart) {
    // Names in every preset, values in two, preset 3 current; then changes made while running.
    const RunResult made = runProgram({kHost,
                                       kPlugin,
                                       "--program",
                                       "0",
                                       "--program-name",
                                       "Verse",
                                       "--set",
                                       "h1=on",
                                       "--program",
                                       "1",
                                       "--program-name",
                                       "Bridge with a long name",
                                       "--program",
                                       "2",
                                       "--program-name",
                                       "Chorus",
                                       "--set",
                                       "h2 level=-7",
                                       "--program",
                                       "3",
                                       "--program-name",
                                       "Outro",
                                       "--program",
                                       "2",
                                       "--save-bank",
                                       dir.file("start.fxb")});
    // The host takes its arguments in order: each "--program" selects the preset that the names
    // and values after it go to, and the last one makes preset 3 current before the bank is saved.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(runLive({"--state", dir.file("start.fxb"), "--set", "key=E", "--set", "tune=442"}), 0)
        << liveOutput();
    ASSERT_TRUE(fileExists(sessionFile())) << liveOutput();
    // Kept as bytes, not as a description: the second run restores this file and must write the
    // very same bytes back, so nothing that varies from run to run may go into it.
    const std::string first = readText(sessionFile());

    ASSERT_EQ(runLive({}), 0) << liveOutput();
    EXPECT_NE(liveOutput().find("restored the last session from " + sessionFile()), std::string::npos)
        << liveOutput();
    EXPECT_EQ(readText(sessionFile()), first) << "a run without changes saves what it restored";

    const std::string state = describeState(sessionFile());
    for (const char* line : {"program 0: \"Verse\"", "program 1: \"Bridge with a long name\"",
                             "program 2: \"Chorus\"", "program 3: \"Outro\"", "current program: 2 \"Chorus\"",
                             "\"h2 level\" label \"dB\" display \"-7.0\"", "\"key\" label \"\" display \"E\"",
                             "\"tune\" label \"Hz\" display \"442\""}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    // The start file must differ from the session. This would also fail if the changes had been
    // written back into the file given with "--state".
    EXPECT_NE(describeState(dir.file("start.fxb")), state) << "the changes made while running were kept";
}

// One way to damage a session file. Each case starts from a bank the host has just saved, so that
// a damaged file differs from a good one only in the way its case describes.
struct BadState {
    const char* what;
    std::function<std::string(const std::string& good)> make; // the file's bytes from a good bank
};

// googletest finds this overload by argument type and prints the case's name with it; otherwise it
// would show the raw bytes of the struct.
void PrintTo(const BadState& b, std::ostream* os) {
    *os << b.what;
}

// LiveApp already derives from testing::Test, so the parameter comes in through
// WithParamInterface, which does not, and there is a single Test base.
class LiveBadState : public LiveApp, public ::testing::WithParamInterface<BadState> {};

// The good bank names program 1 "Mine", and the session saved at the end must say "Init" there.
// That shows that no part of the damaged file found its way into the running state.
TEST_P(LiveBadState, IsSetAsideAndReportedAndTheDefaultsUsed) {
    const RunResult made = runProgram(
        {kHost, kPlugin, "--program", "1", "--program-name", "Mine", "--save-bank", dir.file("good.fxb")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string bad = GetParam().make(readText(dir.file("good.fxb")));
    // The application has not run yet, so its configuration folder does not exist and the file
    // could not be written.
    ASSERT_EQ(system(("mkdir -p " + dir.file("config/tolvane")).c_str()), 0);
    writeText(sessionFile(), bad);

    ASSERT_EQ(runLive({}), 0) << liveOutput();
    const std::string out = liveOutput();
    EXPECT_NE(out.find("the saved state " + sessionFile() + " cannot be used ("), std::string::npos) << out;
    const size_t at = out.find("it is set aside as ");
    ASSERT_NE(at, std::string::npos) << out;
    // Takes the path out of the message: 19 is the length of the searched text with its last
    // space, and the path runs to the next space. The temporary folder's path must therefore
    // contain none.
    const std::string aside = out.substr(at + 19, out.find(' ', at + 19) - at - 19);
    EXPECT_EQ(aside.rfind(sessionFile() + ".unreadable-", 0), 0u) << aside;
    EXPECT_EQ(readText(aside), bad) << "the file set aside is the one found";
    // The session saved at the end is the defaults'.
    const std::string state = describeState(sessionFile());
    EXPECT_NE(state.find("program 1: \"Init\""), std::string::npos) << state;
    EXPECT_NE(state.find("current program: 0"), std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LiveBadState,
    ::testing::Values(
        BadState{"not a state file", [](const std::string&) { return std::string("garbage, not a bank"); }},
        BadState{"empty", [](const std::string&) { return std::string(); }},
        BadState{"cut short", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        BadState{"another plug-in's",
                 [](const std::string& good) {
                     std::string other = good;
                     other[16] = 'X'; // the effect's identifier in the header
                     return other;
                 }},
        BadState{"values not numbers", [](const std::string& good) {
                     // Values of preset 1, after the file's header (160 bytes), the chunk's (24)
                     // and the name "Init" with its length: all bits set is not a number.
                     std::string damaged = good;
                     // Twenty bytes, 196 to 215, are overwritten. The offsets follow the layout of
                     // the saved bank and must move with it; the second condition keeps the loop
                     // inside a shorter file.
                     for (size_t i = 196; i < 216 && i < damaged.size(); ++i) {
                         damaged[i] = static_cast<char>(0xFF);
                     }
                     return damaged;
                 }}));

// Unlike a damaged session, a file named on the command line belongs to the user: it is neither
// renamed nor replaced by defaults. The application leaves before its first period, so runLive
// gives -1 and the status 2 comes from the wait after it. No session may be written either.
TEST_F(LiveApp, AStartStateThatCannotBeReadIsRefusedAndLeftAlone) {
    writeText(dir.file("given.fxb"), "garbage");
    EXPECT_EQ(runLive({"--state", dir.file("given.fxb")}), -1);
    EXPECT_EQ(live.wait(20.0), 2) << liveOutput();
    EXPECT_NE(liveOutput().find("cannot start from " + dir.file("given.fxb")), std::string::npos)
        << liveOutput();
    EXPECT_EQ(readText(dir.file("given.fxb")), "garbage");
    EXPECT_FALSE(fileExists(sessionFile()));
}

TEST_F(LiveApp, WithoutADisplayItSaysSoAndRunsHeadless) {
    ASSERT_GE(startLive({}, true), 0) << liveOutput();
    // The first period has already been reported; the pause gives a failed editor the time to take
    // the process down, which it must not do.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(live.running());
    live.signal(SIGTERM);
    EXPECT_EQ(live.wait(20.0), 0) << liveOutput();
    EXPECT_NE(liveOutput().find("no editor window: cannot open the X display"), std::string::npos)
        << liveOutput();
    EXPECT_NE(liveOutput().find("running headless"), std::string::npos) << liveOutput();
}

// The connections are the complete set expected, each written from the output port to the input
// port.
struct Wiring {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> connections;
};

void PrintTo(const Wiring& w, std::ostream* os) {
    *os << w.what;
}

class LiveWiring : public LiveApp, public ::testing::WithParamInterface<Wiring> {};

TEST_P(LiveWiring, ConnectsWhatItIsToldAndTellsJacksLatency) {
    // Static because the callback below is passed as a plain function pointer: a lambda can become
    // one only without captures, and it may use a static variable without capturing it. It is
    // assigned before the client is activated, when the callback starts to run.
    static jack_port_t* midiOut = nullptr;
    midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE(midiOut, nullptr);
    // A client upstream of tolvane must take part in every period, or the graph waits for it.
    jack_set_process_callback(
        client,
        [](jack_nframes_t frames, void*) {
            jack_midi_clear_buffer(jack_port_get_buffer(midiOut, frames));
            return 0;
        },
        nullptr);
    // JACK connects only ports of active clients, so this must come before tolvane-live tries to
    // connect "observer:midi_out".
    ASSERT_EQ(jack_activate(client), 0);
    ASSERT_GE(startLive(GetParam().args), 0) << liveOutput();
    size_t total = 0;
    for (const char* port :
         {"tolvane:in_1", "tolvane:in_2", "tolvane:out_1", "tolvane:out_2", "tolvane:midi_in"}) {
        // This call also works for ports of other clients. It returns null for a port without
        // connections, otherwise an array that ends in null and has to be released with jack_free;
        // the loop condition covers both.
        const char** linked = jack_port_get_all_connections(client, jack_port_by_name(client, port));
        for (const char** l = linked; l && *l; ++l) {
            ++total;
        }
        jack_free(linked);
    }
    for (const auto& [from, to] : GetParam().connections) {
        jack_port_t* port = jack_port_by_name(client, from.c_str());
        // The null check turns a port that does not exist into a failed expectation instead of a
        // crash.
        EXPECT_TRUE(port && jack_port_connected_to(port, to.c_str())) << from << " -> " << to;
    }
    // The loop above proves that each wanted connection exists, the total that there are no more
    // on the five ports counted. A connection in the table has one tolvane end and is counted
    // once: "connect" gives one for each input and output, 4 in all.
    EXPECT_EQ(total, GetParam().connections.size()) << "connections beyond those asked for";
    // SIGINT, as Ctrl+C sends it, must lead to the same orderly end with status 0 that the other
    // tests get with SIGTERM.
    live.signal(SIGINT);
    EXPECT_EQ(live.wait(20.0), 0) << liveOutput();
    EXPECT_NE(liveOutput().find("JACK latency: capture"), std::string::npos) << liveOutput();
    if (GetParam().connections.empty()) {
        EXPECT_NE(liveOutput().find("nothing is connected: run with --connect"), std::string::npos)
            << liveOutput();
    }
}

// A single input feeds both of tolvane's inputs and a single "--out" takes both of its outputs,
// while two "--out" options go to the first and second output in the order given. Without options
// nothing may be connected.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveWiring,
    ::testing::Values(
        Wiring{"connect",
               {"--connect"},
               {{"system:capture_1", "tolvane:in_1"},
                {"system:capture_1", "tolvane:in_2"},
                {"tolvane:out_1", "system:playback_1"},
                {"tolvane:out_2", "system:playback_2"}}},
        Wiring{"named ports, one output for both",
               {"--in", "system:capture_2", "--out", "system:playback_2", "--midi", "observer:midi_out"},
               {{"system:capture_2", "tolvane:in_1"},
                {"system:capture_2", "tolvane:in_2"},
                {"tolvane:out_1", "system:playback_2"},
                {"tolvane:out_2", "system:playback_2"},
                {"observer:midi_out", "tolvane:midi_in"}}},
        Wiring{"two outputs crossed",
               {"--out", "system:playback_2", "--out", "system:playback_1"},
               {{"tolvane:out_1", "system:playback_2"}, {"tolvane:out_2", "system:playback_1"}}},
        Wiring{"nothing", {}, {}}));

struct Failure {
    const char* what;
    std::vector<std::string> args;
    bool server; // whether a JACK server runs
    int status;
    const char* message;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.what;
}

// Not built on LiveApp, whose SetUp starts a server for each test: some of these cases must run
// without one.
class LiveFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(LiveFailures, SayWhyAndExitWithTheirStatus) {
    const Failure& f = GetParam();
    TempFolder dir("live-fail");
    writeText(dir.file("not-a-plugin.so"), "text, not a shared object");
    JackTestServer server;
    std::string error;
    if (f.server) {
        ASSERT_TRUE(server.start(error)) << error;
    }
    std::vector<std::string> argv{kLive, "--no-editor"};
    bool pluginGiven = false;
    for (const std::string& a : f.args) {
        // The table is built before the temporary folder exists, so "@bad" stands in it for the
        // path of the text file written above.
        argv.push_back(a == "@bad" ? dir.file("not-a-plugin.so") : a);
        pluginGiven = pluginGiven || a == "--plugin";
    }
    // A case that names its own plug-in keeps it; the others get the real one, so that they fail
    // for the reason under test.
    if (!pluginGiven) {
        argv.insert(argv.end(), {"--plugin", kPlugin});
    }
    ChildProcess p;
    ASSERT_TRUE(p.start(argv, {server.environment(), "XDG_CONFIG_HOME=" + dir.file("config")},
                        dir.file("out"), dir.file("err")));
    // No wait for a first period: the process has to end by itself, and within the 20 seconds. The
    // message is looked for on standard error alone.
    EXPECT_EQ(p.wait(20.0), f.status) << readText(dir.file("err"));
    EXPECT_NE(readText(dir.file("err")).find(f.message), std::string::npos) << readText(dir.file("err"));
}

// The statuses group the causes: 2 for arguments, 3 for no server, 4 for the plug-in and 5 for
// ports. Most argument errors are tested without a server and must still give 2, not 3, so they
// have to be found before JACK is tried.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveFailures,
    ::testing::Values(
        Failure{"no server",
                {},
                false,
                3,
                "no JACK server is running. Start one first, for example\n    jackd -d"},
        Failure{"plug-in missing",
                {"--plugin", "/nonexistent/Tolvane.so"},
                true,
                4,
                "cannot load the plug-in: cannot load /nonexistent/Tolvane.so"},
        Failure{"not a plug-in", {"--plugin", "@bad"}, true, 4, "cannot load the plug-in"},
        Failure{"input port missing",
                {"--in", "nowhere:capture_9"},
                true,
                5,
                "no JACK port \"nowhere:capture_9\""},
        Failure{"output port missing",
                {"--out", "system:playback_1", "--out", "system:playback_7"},
                true,
                5,
                "no JACK port \"system:playback_7\""},
        Failure{"input given as output",
                {"--out", "system:capture_1"},
                true,
                5,
                "\"system:capture_1\" is not an audio input port; --out takes one"},
        Failure{"audio port given as MIDI",
                {"--midi", "system:capture_1"},
                true,
                5,
                "\"system:capture_1\" is not a MIDI output port; --midi takes one"},
        Failure{"midi port missing", {"--midi", "keyboard:out"}, true, 5, "no JACK port \"keyboard:out\""},
        Failure{"unknown parameter", {"--set", "h1 scal=Unison"}, true, 2, "unknown parameter \"h1 scal\""},
        Failure{
            "preset number", {"--preset", "0"}, false, 2, "--preset takes a preset number 1..4, not \"0\""},
        Failure{"unknown option", {"--loud"}, false, 2, "unknown option \"--loud\""},
        Failure{
            "scale", {"--scale", "120"}, false, 2, "--scale takes 100, 150 or 200 (percent), not \"120\""},
        Failure{"connect and in",
                {"--connect", "--in", "system:capture_1"},
                false,
                2,
                "--connect chooses the physical ports"}));

TEST(LiveHelp, TellsTheHarmonysLatency) {
    const RunResult r = runProgram({kLive, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    // The sentence is looked for in two pieces, so a line break between them in the help text does
    // not matter. Neither a server nor a plug-in is given.
    EXPECT_NE(r.out.find("trail the singer by half to"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("one and a half periods of the sung pitch"), std::string::npos) << r.out;
}

} // namespace
} // namespace tolvane::test
