// tolvane-render and tolvane-host as a user runs them, on the built plug-in.
#include "ProcessRunner.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sndfile.h>

namespace tolvane::test {
namespace {

// Starts the built command-line tools as child processes and judges them from outside, by exit
// code, captured output and the sound files they leave behind. A test writes a synthetic voice or
// tone and perhaps a note list to a temporary folder, runs a tool on it with the plug-in and loads
// the result. Two renders that ought to agree are compared sample for sample; where the sound
// itself matters, level and pitch are measured over a window. The renderer takes its files by
// position and the plug-in by option, the host tool the reverse, so the argument lists differ in
// shape. The three paths below come from macros that the build must define.
const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kHost = TOLVANE_HOST_EXE;
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// GoogleTest builds a new fixture for every test, so a file written by one test is not found by
// the next.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.wav");
        // The output is named here but not created, so a test can take its existence as proof that
        // the renderer wrote it.
        output = dir.file("out.wav");
        // Half a second of a mono 220 Hz tone; tests that need another length, rate or voice
        // overwrite it under the same name.
        saveAudio(input, harmonicTone(220.0, 0.5, 44100.0, 1));
    }
    TempFolder dir{"render"};
    std::string input, output;
};

// One row is one faulty command line. The message is looked for as a substring of the error text,
// so it may leave out a path in front or advice behind.
struct BadArguments {
    const char* what;
    // The first entry also decides the layout: if it begins with "--" the test adds both files
    // itself, otherwise the row supplies its own. "@outx", "@bad" and "@badmid" are replaced in
    // the same way.
    std::vector<std::string> args; // after IN OUT; "@in"/"@out" stand for the files
    const char* message;           // a part of the error that names what was wrong
};

// Joins the temporary folder and file names of the fixture with GetParam(), which hands the test
// its row.
class RendererArgumentErrors : public RendererTest, public ::testing::WithParamInterface<BadArguments> {};

// Builds the command line from the row, runs it once, and expects a failing exit code, the message
// on stderr, nothing on stdout and no output file under the names checked.
TEST_P(RendererArgumentErrors, NamesTheFaultAndWritesNothing) {
    const BadArguments& c = GetParam();
    // The first line is valid and the second misspells the event type, so the reported line number
    // has to be 2. The MIDI file written next is 25 bytes long, which is the position its error
    // must name; its explicit length keeps the zero bytes that would otherwise end the string.
    writeText(dir.file("bad.txt"), "0 on 1 60 100\n10 of 1 60\n");
    // A MIDI file whose one track ends inside a note-on.
    writeText(dir.file("bad.mid"), std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\3\0\x90\x3C", 25));
    // These three entries fix the insertion point used further down: whatever goes in at index 3
    // stands right behind the plug-in path.
    std::vector<std::string> argv{kRender, "--plugin", kPlugin};
    // Cases that start with an option get the usual IN OUT in front.
    const bool placed = !c.args.empty() && c.args[0].rfind("--", 0) != 0;
    for (const std::string& a : c.args) {
        // A name that is not a placeholder passes through unchanged, as "nothing.wav" does, and is
        // then a path that does not exist. "@outx" becomes out.wav.xyz, which has an extension no
        // format belongs to.
        argv.push_back(a == "@in"       ? input
                       : a == "@out"    ? output
                       : a == "@outx"   ? output + ".xyz"
                       : a == "@bad"    ? dir.file("bad.txt")
                       : a == "@badmid" ? dir.file("bad.mid")
                                        : a);
    }
    if (!placed) {
        // For the row {"--set", "key=H"} this gives: renderer, --plugin, its path, IN, OUT, --set,
        // key=H. The row {"@in"} does not come here, so it really has one file.
        argv.insert(argv.begin() + 3, {input, output});
    }
    const RunResult r = runProgram(argv);
    // Expectations rather than assertions, so that one run shows every point in which a row fails.
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fileExists(output)) << c.what;
    EXPECT_FALSE(fileExists(output + ".xyz")) << c.what;
    // A partial file left beside the output counts as something written too.
    EXPECT_FALSE(fileExists(output + ".part")) << c.what;
    // The complaint belongs on stderr; a script that reads stdout must get nothing from a failed
    // run.
    EXPECT_EQ(r.out, "") << c.what;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadArguments. Without it a failing row would be shown as a dump of its bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RendererArgumentErrors,
    ::testing::Values(
        BadArguments{"unknown name",
                     {"--set", "h1 scal=Unison"},
                     "unknown parameter \"h1 scal\"; nearest: \"h1 scale\""},
        BadArguments{"unknown list value",
                     {"--set", "h1 scale=High 3rd"},
                     "h1 scale: no value \"High 3rd\"; nearest: \"High 3rd|Modal 1\""},
        BadArguments{"unknown key", {"--set", "key=H"}, "key: no value \"H\""},
        BadArguments{"switch value", {"--set", "h1=yes"}, "h1: no value \"yes\"; nearest:"},
        BadArguments{"number out of range", {"--set", "tune=500"}, "tune: 500 is out of range (427 .. 453)"},
        BadArguments{"text for a number",
                     {"--set", "tune=high"},
                     "tune: \"high\" is not a number; it takes values from 427 to 453"},
        BadArguments{
            "level below its range", {"--set", "h1 level=+3"}, "h1 level: +3 is out of range (-inf .. 0)"},
        BadArguments{"setting without value", {"--set", "key"}, "--set takes NAME=VALUE"},
        BadArguments{"preset number", {"--preset", "5"}, "--preset takes a preset number 1..4, not \"5\""},
        BadArguments{
            "block size", {"--block", "0"}, "--block takes a block size of 1..65536 frames, not \"0\""},
        BadArguments{
            "rate", {"--rate", "fast"}, "--rate takes a sample rate of 8000..384000 Hz, not \"fast\""},
        BadArguments{"format", {"--format", "mp3"}, "--format takes float or input, not \"mp3\""},
        BadArguments{"unknown option", {"--loud"}, "unknown option \"--loud\""},
        BadArguments{"missing value", {"--midi"}, "--midi needs a value"},
        BadArguments{"missing input", {"nothing.wav", "@out"}, "cannot read nothing.wav"},
        BadArguments{"one file only", {"@in"}, "give an input and an output file"},
        BadArguments{"midi file line", {"--midi", "@bad"}, "bad.txt, line 2: unknown event type \"of\""},
        BadArguments{
            "broken midi file", {"--midi", "@badmid"}, "bad.mid, byte 25: the track ends inside a note-on"},
        BadArguments{"missing midi file", {"--midi", "none.txt"}, "cannot open none.txt"},
        BadArguments{"output type", {"@in", "@outx"}, "no sound file type is known for the extension .xyz"},
        BadArguments{"missing plug-in",
                     {"--plugin", "/nonexistent/Tolvane.so"},
                     "cannot load /nonexistent/Tolvane.so"}),
    [](const ::testing::TestParamInfo<BadArguments>& param) {
        // GoogleTest accepts letters, digits and underscores in a test name and needs the names to
        // be unique. "missing plug-in" becomes missing_plug_in, so two rows must not have
        // descriptions that differ in punctuation alone.
        std::string name = param.param.what;
        for (char& c : name) {
            // The cast is needed because std::isalnum is undefined for negative values, which a
            // plain char can hold.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Flags and values lie flat in one list so that it can be appended to the command line of either
// tool. With the direct voice off, what is heard is h1, so level checks measure the harmony alone.
const std::vector<std::string> kSettings{
    "--set", "direct=off", "--set", "h1=on",    "--set", "h1 scale=High 3rd|Modal 1",
    "--set", "key=E",      "--set", "tune=442", "--set", "h1 level=-6"};

TEST_F(RendererTest, OutputEqualsTheHostToolsRenderOfTheSameSettings) {
    // The sung phrase replaces the fixture's tone as input for both tools.
    const host::AudioData sung = sungVoiceMono();
    saveAudio(input, sung);

    // Both command lines fix the block at 300 frames, so a difference in the samples cannot come
    // from different block sizes.
    std::vector<std::string> render{kRender, input, output, "--plugin", kPlugin, "--block", "300", "--quiet"};
    std::vector<std::string> hostRun{kHost,     kPlugin, "--in", input, "--out", dir.file("host.wav"),
                                     "--block", "300"};
    render.insert(render.end(), kSettings.begin(), kSettings.end());
    hostRun.insert(hostRun.end(), kSettings.begin(), kSettings.end());
    const RunResult r = runProgram(render);
    // An assertion, because without a finished render there is no file to load below.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RunResult h = runProgram(hostRun);
    ASSERT_EQ(h.exitCode, 0) << h.err;
    // The host reports what the displayed values resolved to.
    EXPECT_NE(h.out.find("set h1 scale = High 3rd|Modal 1 (0.555556)"), std::string::npos) << h.out;
    // The number in brackets is the normalised value. E is at index 4 of 12 keys counted from C,
    // so 4 / 11 = 0.363636.
    EXPECT_NE(h.out.find("set key = E (0.363636)"), std::string::npos) << h.out;
    // The range 427 to 453 has 26 steps: (442 - 427) / 26 = 0.576923.
    EXPECT_NE(h.out.find("set tune = 442 (0.576923)"), std::string::npos) << h.out;
    // The text stops after three decimals, so the remaining digits of this value are not pinned.
    EXPECT_NE(h.out.find("set h1 level = -6.0 (0.775"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("set direct = off (0.000000)"), std::string::npos) << h.out;

    const host::AudioData a = loadAudio(output), b = loadAudio(dir.file("host.wav"));
    ASSERT_EQ(a.channels, 2);
    // The output has to be as long as the input, with no frames added or lost.
    ASSERT_EQ(a.frames(), sung.frames());
    // Exact equality of floats, with no tolerance: both tools must drive the plug-in in the same
    // way.
    EXPECT_EQ(a.samples, b.samples);
    // Two silent files would be equal as well; this makes sure that the comparison was about
    // sound.
    EXPECT_GT(rms(channelSlice(a, 0, 0, a.frames())), 0.01) << "the harmony voice sounds";
}

// "engine" picks the way voices are tracked and shifted: "Classic", the default, is today's sound sample for
// sample, and so is any "unvoiced" setting with it; "Refined" is another sound, and its "unvoiced" decides
// whether a breath after the note reaches the harmony ("Pass") or not ("Fade").
TEST_F(RendererTest, EngineSettingSwitchesTheSoundAndClassicIsTheDefault) {
    host::AudioData sung = sungVoiceMono();
    // Must be taken before the noise is appended, since afterwards sung.frames() counts the breath
    // too.
    const long noteEnd = sung.frames();
    // Half a second of breath after the phrase: noise without a pitch.
    std::mt19937 random(5);
    // Uniform noise of ±0.05 has an RMS of 0.05 / √3 = 0.029, the figure the last check starts
    // from.
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (long i = 0; i < 22050; ++i) {
        // One value is one frame because the phrase is mono; 22050 of them are half a second at
        // 44.1 kHz.
        sung.samples.push_back(noise(random));
    }
    saveAudio(input, sung);
    // Renders the same input with the shared settings plus the extra ones. Inside the lambda a
    // failure can only be an EXPECT: an ASSERT returns without a value, which does not compile in
    // a function that returns audio.
    const auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> argv{kRender, input, dir.file(name), "--plugin", kPlugin, "--quiet"};
        argv.insert(argv.end(), kSettings.begin(), kSettings.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        const RunResult r = runProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return loadAudio(dir.file(name));
    };
    const host::AudioData plain = render("plain.wav", {});
    ASSERT_EQ(plain.frames(), sung.frames());
    // The default and the explicit choice must agree to the last bit.
    EXPECT_EQ(plain.samples, render("classic.wav", {"--set", "engine=Classic"}).samples);
    EXPECT_EQ(plain.samples,
              render("classic-pass.wav", {"--set", "engine=Classic", "--set", "unvoiced=Pass"}).samples);

    // "unvoiced" is left unset here, so the level check at the end also pins that its default
    // fades the breath.
    const host::AudioData fade = render("refined.wav", {"--set", "engine=Refined"});
    const host::AudioData pass =
        render("refined-pass.wav", {"--set", "engine=Refined", "--set", "unvoiced=Pass"});
    ASSERT_EQ(fade.frames(), sung.frames());
    // Shows that the engine setting reaches the sound at all; the equalities above would hold even
    // if it were ignored.
    EXPECT_NE(plain.samples, fade.samples);
    // h1 sings in both modes while the phrase is sung.
    const double classicNote = rms(channelSlice(plain, 0, 0, noteEnd));
    const double refinedNote = rms(channelSlice(fade, 0, 0, noteEnd));
    // Together with the next line this allows a factor of two either way, about 6 dB. The engines
    // may differ in sound, but neither may drop the note.
    EXPECT_GT(refinedNote, 0.5 * classicNote);
    EXPECT_LT(refinedNote, 2.0 * classicNote);
    // Over the breath (its first 50 ms left out, where the voice lets go): faded against passed.
    const long breath = noteEnd + 2205, breathFrames = sung.frames() - breath;
    // The window starts 2205 frames after the note and covers the remaining 19845 frames, about
    // 0.45 s.
    const double faded = rms(channelSlice(fade, 0, breath, breathFrames));
    const double passed = rms(channelSlice(pass, 0, breath, breathFrames));
    // Passed: the breath at h1's level (-6 dB) and centre pan, as the input's 0.029 RMS gives 0.010.
    EXPECT_GT(passed, 0.005);
    // A tenth of the passed level is 20 dB down. The limit is relative, so it means something only
    // because the line above requires the passed breath to be audible.
    EXPECT_LT(faded, 0.1 * passed) << "passed " << passed;
}

// Renders one tone as a mono and as a stereo file, first with no settings and then with dual on,
// and expects identical output from both.
TEST_F(RendererTest, MonoInputFeedsBothInputsAndTheOutputKeepsRateAndLength) {
    host::AudioData mono = harmonicTone(196.0, 0.4, 48000.0, 1);
    host::AudioData stereo = harmonicTone(196.0, 0.4, 48000.0, 2);
    saveAudio(dir.file("mono.wav"), mono);
    saveAudio(dir.file("stereo.wav"), stereo);
    // The empty string stands for no --set at all, which leaves the plug-in's first preset as it
    // is.
    for (const char* settings : {"", "dual=on"}) {
        for (const char* name : {"mono", "stereo"}) {
            std::vector<std::string> argv{kRender, dir.file(std::string(name) + ".wav"),
                                          dir.file(std::string(name) + "-out.wav"), "--plugin", kPlugin};
            if (*settings) {
                argv.insert(argv.end(), {"--set", settings});
            }
            const RunResult r = runProgram(argv);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        // Both settings write to the same two output names, so the files have to be read before
        // the next round overwrites them.
        const host::AudioData a = loadAudio(dir.file("mono-out.wav")),
                              b = loadAudio(dir.file("stereo-out.wav"));
        // 48 kHz differs from the 44.1 kHz used in most tests, so an output rate fixed at 44.1 kHz
        // would show up here.
        EXPECT_EQ(a.sampleRate, 48000.0);
        EXPECT_EQ(a.frames(), mono.frames());
        EXPECT_EQ(a.samples, b.samples) << settings;
        // The comparison with the input holds just for the untouched preset; with dual on there is
        // more than the direct voice.
        if (!*settings) {
            // The first preset: the direct voice alone at 0 dB in the centre, 0.7071 of the input on each
            // side.
            double worst = 0.0;
            for (long i = 0; i < a.frames(); ++i) {
                for (int c = 0; c < 2; ++c) {
                    // The output is interleaved stereo, so frame i of side c lies at 2 * i + c,
                    // while the mono input has it at i. The largest deviation is kept and checked
                    // once, instead of reporting thousands of samples.
                    worst = std::fmax(worst, std::fabs(a.samples[static_cast<size_t>(2 * i + c)] -
                                                       0.70710678 * mono.samples[static_cast<size_t>(i)]));
                }
            }
            EXPECT_LT(worst, 1e-6);
        }
    }
}

TEST_F(RendererTest, GlobalSettingsHoldWhateverPresetIsRecalled) {
    // The plug-in keeps a host's write of a global setting only while preset 1 is current.
    saveAudio(input, harmonicTone(220.0, 1.0, 44100.0, 1));
    // The h1 settings are the same in all three renders, so these differ only in preset and tune.
    const auto render = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> argv{kRender,
                                      input,
                                      dir.file(name),
                                      "--plugin",
                                      kPlugin,
                                      "--set",
                                      "direct=off",
                                      "--set",
                                      "h1=on",
                                      "--set",
                                      "h1 scale=High 5th|Modal 1",
                                      "--set",
                                      "h1 quantise=100"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const RunResult r = runProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return loadAudio(dir.file(name));
    };
    const host::AudioData tuned = render("tuned.wav", {"--set", "tune=450"});
    // The options name preset 3 and a tune together; the tune has to survive the recall of that
    // preset.
    const host::AudioData recalled = render("recalled.wav", {"--preset", "3", "--set", "tune=450"});
    const host::AudioData plain = render("plain.wav", {"--preset", "3"});
    // This needs presets 1 and 3 to sound alike once the shared settings are applied, so that the
    // tune is the one thing that could differ.
    EXPECT_EQ(recalled.samples, tuned.samples);
    // Without this check the test would also pass if the tune were dropped in both renders.
    EXPECT_NE(recalled.samples, plain.samples);
}

TEST_F(RendererTest, KeepsTheInputsSampleFormatOnRequest) {
    // For writing, libsndfile needs the rate, channel count and format filled in before sf_open.
    // The test opens the file itself in order to choose 16-bit samples.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const host::AudioData tone = harmonicTone(300.0, 0.2, 22050.0, 1);
    // The count is in frames, not samples; libsndfile converts the floats to 16 bits as it writes.
    sf_writef_float(f, tone.samples.data(), tone.frames());
    // The file has to be closed before the renderer starts, because the header and buffered data
    // are complete only then.
    sf_close(f);
    ASSERT_EQ(runProgram({kRender, input, output, "--plugin", kPlugin, "--format", "input"}).exitCode, 0);
    // The same render without the option shows the default, which is float whatever the input
    // holds.
    ASSERT_EQ(runProgram({kRender, input, dir.file("float.wav"), "--plugin", kPlugin}).exitCode, 0);
    // Container and sample type are compared as one value, so a change in either fails.
    EXPECT_EQ(loadAudio(output).sourceFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(loadAudio(dir.file("float.wav")).sourceFormat, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(loadAudio(output).sampleRate, 22050.0);
}

// The plug-in runs at 96 kHz while the file stays at 44.1 kHz, so the sound is resampled on the
// way in and on the way out. Length, pitch and level must survive both.
TEST_F(RendererTest, ProcessingRateConvertsBackToTheInputsRate) {
    saveAudio(input, harmonicTone(220.0, 0.5, 44100.0, 1));
    const RunResult r = runProgram({kRender, input, output, "--plugin", kPlugin, "--rate", "96000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const host::AudioData out = loadAudio(output);
    EXPECT_EQ(out.sampleRate, 44100.0);
    // 0.5 s × 44100 Hz = 22050 frames: resampling may not lengthen or shorten the file, not even
    // by rounding.
    EXPECT_EQ(out.frames(), 22050);
    // Starts about 90 ms in, past the onset of the tone, and takes some 93 ms.
    const std::vector<float> left = channelSlice(out, 0, 4000, 4096);
    // A mistake in the rate would move the pitch: a tone processed at 96 kHz but written as 44.1
    // kHz would sound at about 101 Hz.
    EXPECT_NEAR(signals::estimatePitchHz(left.data(), static_cast<int>(left.size()), 44100.0), 220.0, 1.0);
    // 0.7071 is the centre-pan gain of the direct voice; the same window of the input is used so
    // that like is compared with like.
    EXPECT_NEAR(rms(left), 0.7071 * rms(channelSlice(loadAudio(input), 0, 4000, 4096)), 0.01);
}

TEST_F(RendererTest, MidiModeHarmonyFollowsTheNotesOfTheEventsFile) {
    // A singer holding A3 (220 Hz); h1 alone, in MIDI mode on channel 1, told C4, E4, then G3.
    saveAudio(input, harmonicTone(220.0, 3.0, 44100.0, 1));
    // A bare number is a frame and a number with "s" is seconds. E4 is never released, so at 2 s
    // the new G3 has to win over a note that is still held.
    writeText(dir.file("notes.txt"), "# frame type channel note velocity\n"
                                     "0 on 1 60 100\n"
                                     "1s off 1 60\n"
                                     "1s on 1 64 100\n"
                                     "2s on 1 55 90\n"
                                     "2.5s on 1 72 0   # velocity 0 changes nothing\n");
    const RunResult r =
        runProgram({kRender, input, output, "--plugin", kPlugin, "--midi", dir.file("notes.txt"), "--set",
                    "direct=off", "--set", "h1=on", "--set", "h1 scale=MIDI"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const host::AudioData out = loadAudio(output);
    // The windows are 4096 frames long, about 93 ms, and end before the next event: the one at 2.3
    // s is over by 2.4 s, ahead of the event at 2.5 s. The last row expects G3 again, after the
    // note-on with velocity 0.
    const struct {
        double second;
        double note;
    } expected[] = {{0.5, 60}, {1.5, 64}, {2.3, 55}, {2.8, 55}};
    for (const auto& e : expected) {
        const std::vector<float> window = channelSlice(out, 0, std::lround(e.second * 44100.0), 4096);
        const double hz = signals::estimatePitchHz(window.data(), static_cast<int>(window.size()), 44100.0);
        // Cents make the tolerance equal for high and low notes: 15 cents are 0.15 of a semitone,
        // or about 2.3 Hz at C4.
        EXPECT_NEAR(signals::centsBetween(hz, signals::midiToHz(e.note)), 0.0, 15.0)
            << "at " << e.second << " s: " << hz << " Hz";
    }
}

TEST_F(RendererTest, ChordModeVoicesTheChordOfTheEventsFileWithVoiceLeading) {
    // A singer holding A3; h1 panned left and h2 right, both in MIDI mode, take the chord on channel 1.
    saveAudio(input, harmonicTone(220.0, 3.0, 44100.0, 1));
    // The first two chords list their higher note first, so a plug-in that hands out notes in
    // order of arrival would give h1 the wrong one.
    writeText(dir.file("chords.txt"), "0 on 1 64 100\n"
                                      "0 on 1 60 100\n"
                                      "1s off 1 60\n"
                                      "1s off 1 64\n"
                                      "1s on 1 65 100\n"
                                      "1s on 1 59 100\n"
                                      "2s off 1 59\n"
                                      "2s off 1 65\n");
    // Panning h1 and h2 to opposite sides puts one voice in each channel; a pitch estimate on a
    // mixture of both would prove nothing.
    const RunResult r = runProgram({kRender,
                                    input,
                                    output,
                                    "--plugin",
                                    kPlugin,
                                    "--midi",
                                    dir.file("chords.txt"),
                                    "--set",
                                    "midi mode=Chord",
                                    "--set",
                                    "direct=off",
                                    "--set",
                                    "h1=on",
                                    "--set",
                                    "h1 scale=MIDI",
                                    "--set",
                                    "h1 pan=-50",
                                    "--set",
                                    "h2=on",
                                    "--set",
                                    "h2 scale=MIDI",
                                    "--set",
                                    "h2 pan=50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const host::AudioData out = loadAudio(output);
    // The lower voice takes the lower note; each moves a semitone to the next chord; released, they hold.
    const struct {
        double second;
        double left;
        double right;
    } expected[] = {{0.5, 60, 64}, {1.5, 59, 65}, {2.5, 59, 65}};
    for (const auto& e : expected) {
        for (int channel : {0, 1}) {
            const std::vector<float> window =
                channelSlice(out, channel, std::lround(e.second * 44100.0), 4096);
            const double hz =
                signals::estimatePitchHz(window.data(), static_cast<int>(window.size()), 44100.0);
            const double note = channel == 0 ? e.left : e.right;
            EXPECT_NEAR(signals::centsBetween(hz, signals::midiToHz(note)), 0.0, 15.0)
                << "channel " << channel << " at " << e.second << " s: " << hz << " Hz";
        }
    }
}

// Renders one note sequence twice, from a text list and from a MIDI file, and expects the same
// samples. An error in timing would shift a note and break the equality.
TEST_F(RendererTest, AMidiFileRendersAsTheEventsFileOfTheSameNotes) {
    saveAudio(input, harmonicTone(220.0, 2.5, 44100.0, 1));
    writeText(dir.file("notes.txt"), "0 on 1 60 100\n1s off 1 60\n1s on 1 64 100\n2s on 1 55 90\n");
    // The same notes in a format-1 file at 480 ticks a quarter: 120 BPM for the first second, then 60 BPM,
    // the last note-on in running status.
    const unsigned char tempo[] = {0,    0xFF, 0x51, 3,    0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF,
                                   0x51, 3,    0x0F, 0x42, 0x40, 0,    0xFF, 0x2F, 0};
    // The tempo changes sit in the other track, so the reader has to apply them across tracks. At
    // 480 ticks a quarter, the first second at 120 BPM is 960 ticks, and the next at 60 BPM is
    // 480.
    const unsigned char notes[] = {0,  0x90, 60,   100,  0x87, 0x40, 0x80, 60,   0,    0, 0x90,
                                   64, 100,  0x83, 0x60, 55,   90,   0,    0xFF, 0x2F, 0};
    // The explicit length is needed because the header contains zero bytes, at the first of which
    // a plain literal would end.
    std::string file("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
    for (const auto& track :
         {std::string(tempo, tempo + sizeof tempo), std::string(notes, notes + sizeof notes)}) {
        file += "MTrk";
        // The chunk length is four bytes, high byte first. Three zeros and one byte reach up to
        // 255, enough for these tracks of 19 and 21 bytes; a longer track would need the higher
        // bytes as well.
        file += std::string("\0\0\0", 3) + static_cast<char>(track.size());
        file += track;
    }
    writeText(dir.file("notes.mid"), file);
    const std::vector<std::string> settings{"--set", "direct=off", "--set",
                                            "h1=on", "--set",      "h1 scale=MIDI"};
    std::vector<float> renders[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<std::string> argv{kRender,
                                      input,
                                      output,
                                      "--plugin",
                                      kPlugin,
                                      "--midi",
                                      dir.file(k == 0 ? "notes.txt" : "notes.mid")};
        argv.insert(argv.end(), settings.begin(), settings.end());
        const RunResult r = runProgram(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Both rounds write to the same output file, so its samples are kept here before the
        // second run replaces them.
        renders[k] = loadAudio(output).samples;
    }
    // Two empty results would compare equal, so this has to come first.
    ASSERT_FALSE(renders[0].empty());
    // The events file's notes are heard as written (MidiModeHarmonyFollowsTheNotesOfTheEventsFile).
    EXPECT_TRUE(renders[0] == renders[1]);
}

TEST_F(RendererTest, DemoWritesTheHarmonizedPhraseAndTheDryOneBesideIt) {
    const RunResult r = runProgram({kRender, "--demo", output, "--plugin", kPlugin});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("harmonized:  " + output), std::string::npos) << r.out;
    // The name of the dry file is derived from the output: out.wav gives out-dry.wav in the same
    // folder.
    EXPECT_NE(r.out.find("dry phrase:  " + dir.file("out-dry.wav")), std::string::npos) << r.out;
    const host::AudioData wet = loadAudio(output), dry = loadAudio(dir.file("out-dry.wav"));
    EXPECT_EQ(dry.channels, 1);
    EXPECT_EQ(wet.channels, 2);
    // Equal length lets a listener play the two files side by side.
    EXPECT_EQ(wet.frames(), dry.frames());
    // Harmony panned apart: the sides differ, and each carries more than the centred dry voice alone.
    const std::vector<float> left = channelSlice(wet, 0, 0, wet.frames()),
                             right = channelSlice(wet, 1, 0, wet.frames());
    const double dryRms = rms(channelSlice(dry, 0, 0, dry.frames()));
    // The centred dry voice alone would give 0.7071 of its level on a side; the factor 1.1 asks
    // for at least 10% more, which must come from a harmony voice.
    EXPECT_GT(rms(left), 0.7071 * dryRms * 1.1);
    EXPECT_GT(rms(right), 0.7071 * dryRms * 1.1);
    // Rules out a harmony placed in the centre, which would pass both level checks.
    EXPECT_NE(left, right);
}

TEST_F(RendererTest, ProgressBarOnlyOnATerminalForLongFiles) {
    // The shell looks the tool up, since "command" is a shell builtin and not a program that could
    // be started directly.
    if (runProgram({"sh", "-c", "command -v script"}).exitCode != 0) {
        GTEST_SKIP() << "script (bsdutils) is missing: no terminal to run the renderer on";
    }
    // Six seconds is long enough for a bar to appear, unlike the fixture's half second.
    saveAudio(dir.file("long.wav"), harmonicTone(220.0, 6.0, 44100.0, 1));
    const auto onTerminal = [&](const std::string& in, const std::string& extra) {
        const std::string command = kRender + " " + in + " " + output + " --plugin " + kPlugin + extra;
        // script runs the command on a pseudo-terminal and copies what appears there to its own
        // stdout, so the bar is found in out even if the renderer writes it to stderr. The
        // typescript itself goes to /dev/null.
        return runProgram({"script", "-qec", command, "/dev/null"}).out;
    };
    const std::string longRun = onTerminal(dir.file("long.wav"), "");
    EXPECT_NE(longRun.find("] 100%  6.0 / 6.0 s"), std::string::npos) << longRun;
    // The half-way state has to be seen too, which shows that the bar is drawn during the render
    // and not just at its end.
    EXPECT_NE(longRun.find("[####################....................]  50%"), std::string::npos) << longRun;
    // A percent sign serves as the mark of a bar, so its absence means that no bar was drawn.
    EXPECT_EQ(onTerminal(dir.file("long.wav"), " --quiet").find('%'), std::string::npos);
    EXPECT_EQ(onTerminal(input, "").find('%'), std::string::npos) << "half a second needs no bar";
    // Not a terminal: no bar either.
    const RunResult piped = runProgram({kRender, dir.file("long.wav"), output, "--plugin", kPlugin});
    // With both streams captured there is no terminal, and stderr has to stay completely empty.
    EXPECT_EQ(piped.err, "");
}

TEST_F(RendererTest, ScaleNamesAsTheEditorShowsThemRenderAsTheHostsNames) {
    const auto renderWith = [&](const std::string& name, const std::string& scale) {
        // The odd capitals and the double blank are deliberate: parameter names have to match
        // regardless of case and spacing.
        const RunResult r = runProgram({kRender, input, dir.file(name), "--plugin", kPlugin, "--set", "H1=On",
                                        "--set", "h1  scale=" + scale});
        EXPECT_EQ(r.exitCode, 0) << scale << ": " << r.err;
        return loadAudio(dir.file(name)).samples;
    };
    // The exact spelling with the bar is the reference for the looser ones below.
    const std::vector<float> host = renderWith("host.wav", "High 3rd|Modal 1");
    EXPECT_EQ(renderWith("caption.wav", "High 3rd Modal 1"), host);
    // Differs from the reference in case and also lacks the blank before the number.
    EXPECT_EQ(renderWith("typed.wav", "high 3RD modal1"), host);
    // Guards against matching so loose that any scale name ends up as the same one.
    EXPECT_NE(renderWith("other.wav", "High 5th Modal 1"), host);
    const RunResult wrong =
        runProgram({kRender, input, output, "--plugin", kPlugin, "--set", "h1 scale=High Third"});
    // The suggestions are pinned in their order, and in the exact spelling that can be typed back.
    EXPECT_NE(wrong.err.find("no value \"High Third\"; nearest: \"High 3rd|Modal 1\", \"High 3rd|Modal 2\""),
              std::string::npos)
        << wrong.err;
}

TEST(HostTool, PrintsIdentityPinsAndParametersOfThePlugin) {
    const RunResult r = runProgram({kHost, kPlugin, "--info", "--params"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Most entries end in a newline, which pins the whole rest of the line; their order in the
    // output is not checked. The display values can be recomputed: 440 is (440 - 427) / 26 = 0.5,
    // and Unison is index 19 of 37 scales, 19 / 36 = 0.527778.
    for (const char* line :
         {"effect: \"Tolvane\"\n", "vendor: \"Orlenk\"\n",
          "product: \"Tolvane Multivoice Vocal Transposer\"\n", "unique id: 0x71377732 'q7w2'\n",
          "programs: 4\n", "parameters: 104\n", "inputs: 2\n", "outputs: 2\n",
          "input 0: \"Tolvane 1 In\" flags 0x3 active stereo\n", "canDo \"2in2out\": 1\n",
          "canDo \"receiveVstMidiEvent\": 1\n", "program 3: \"Init\"\n",
          "param 17 \"h1 scale\" label \"\" display \"Unison\" value 0.527778\n",
          "param 3 \"tune\" label \"Hz\" display \"440\" value 0.500000\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
}

TEST(HostTool, PresetsCountFromOneAsInTheRendererAndProgramsFromZero) {
    // Preset 3 and program 2 name the same entry, so both runs must print the same text.
    const RunResult preset = runProgram({kHost, kPlugin, "--preset", "3", "--info", "--params"});
    const RunResult program = runProgram({kHost, kPlugin, "--program", "2", "--info", "--params"});
    // The "preset" parameter shows the preset's number and name, so its number sets it too.
    const RunResult set = runProgram({kHost, kPlugin, "--set", "preset=3", "--info", "--params"});
    // With --set the tool first reports the setting, so the comparison starts at "entry:", where
    // the output of the other run begins. If that word were missing, substr would throw and fail
    // the test.
    EXPECT_EQ(set.out.substr(set.out.find("entry:")), program.out);
    EXPECT_NE(program.out.find("param 0 \"preset\" label \"\" display \"3 Init\" value 0.000000"),
              std::string::npos)
        << program.out;
    ASSERT_EQ(preset.exitCode, 0) << preset.err;
    EXPECT_EQ(preset.out, program.out);
    EXPECT_NE(preset.out.find("current program: 2"), std::string::npos) << preset.out;
    // One number just below and one just above the valid range 1..4.
    const std::pair<const char*, const char*> refused[] = {
        {"0", "--preset takes a preset number from 1, not \"0\""},
        {"5", "no preset 5: the plug-in has 4 (1..4)"},
    };
    for (const auto& [n, message] : refused) {
        const RunResult r = runProgram({kHost, kPlugin, "--preset", n, "--params"});
        // Exit code 2 is also what the renderer gives for a bad setting, so scripts can treat both
        // tools alike.
        EXPECT_EQ(r.exitCode, 2) << n;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST(HostTool, KeysNamesAndValuesAsMusiciansWriteThem) {
    // The blank at the end of an expected text closes the value: "= 20 " does not accept 200, and
    // "= B " does not accept a longer name. A lower-case b alone means B natural, not a flat.
    const std::pair<const char*, const char*> cases[] = {
        {"key=Bb", "set key = A# "},
        {"key=Db", "set key = C# "},
        {"key=B flat", "set key = A# "},
        {"key=F# major", "set key = F# "},
        {"key=b", "set key = B "},
        {"input level=3", "set input gain = 3 "},
        {"harmony 1=on", "set h1 = on "},
        {"Harmony 2 Scale=High 3rd Modal 1", "set h2 scale = High 3rd|Modal 1 "},
        {"harmony 4 dual=on", "set h4 dual = on "},
        {"unison=on", "set dual = on "},
        {"unison random=20", "set dual random = 20 "},
        {"harmony 3 quantize=100", "set h3 quantise = 100 "},
        {"h1 formant=M20", "set h1 formant = -20 "},
        {"dual formant=F 30", "set dual formant = 30 "},
        {"Preset hotkey=Z X C V", "set Preset hotkey = Z - X - C - V "},
        {"hotkeys=NUM 1 2 3 4", "set Preset hotkey = NUM 1 - 2 - 3 - 4 "},
        {"midi channel=5", "set midi ch = 5 "},
    };
    for (const auto& [setting, line] : cases) {
        const RunResult r = runProgram({kHost, kPlugin, "--set", setting, "--params"});
        EXPECT_EQ(r.exitCode, 0) << setting << ": " << r.err;
        // rfind with position 0 can match at the very start only, so this is a "starts with" test:
        // the setting must be the first thing printed.
        EXPECT_EQ(r.out.rfind(line, 0), 0u) << setting << ": " << r.out.substr(0, r.out.find('\n'));
    }
    // A minor key: which key and scales give it, not a near name that sounds wrong.
    const std::pair<const char*, const char*> minors[] = {
        {"key=Em", "key=G with the Modal scales"},
        {"key=E minor", "key=E with the Harmonic Minor or Melodic Minor scales"},
        {"key=Ebm", "key=F# with the Modal scales"},
        {"key=a min", "key=C with the Modal scales"},
    };
    TempFolder dir("keys");
    for (const auto& [setting, advice] : minors) {
        // --demo brings its own phrase, so no input file is needed to reach the check of the
        // setting.
        const RunResult r =
            runProgram({kRender, "--demo", dir.file("x.wav"), "--plugin", kPlugin, "--set", setting});
        EXPECT_EQ(r.exitCode, 2) << setting;
        EXPECT_NE(r.err.find(advice), std::string::npos) << setting << ": " << r.err;
    }
}

TEST(RendererValues, ListEveryValueOfAParameterByItsNameOrAlias) {
    // The count includes the heading: 12 keys make 13 lines, and a numeric range takes 2. It
    // catches values that the sampled lines do not mention.
    const struct {
        const char* name;
        std::vector<std::string> lines; // in this order, among others
        size_t count;                   // lines in all
    } cases[] = {
        {"h1 scale", {"h1 scale:", "  MIDI", "  Low 3rd|Modal 1", "  Unison", "  High Octave"}, 38},
        {"key", {"key:", "  C", "  C#", "  B"}, 13},
        {"tune", {"tune in Hz:", "  427 to 453 (27 steps)"}, 2},
        {"harmony 2 level", {"h2 level in dB:", "  -inf to +0.0"}, 2},
        {"hotkeys", {"Preset hotkey:", "  1 - 2 - 3 - 4", "  Z - X - C - V", "  NONE"}, 5},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram({kRender, "--values", c.name, "--plugin", kPlugin});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        // The search resumes behind the last hit, so the lines must appear in the given order.
        // That also lets "  C" match first and "  C#" after it.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = r.out.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << line << "\n" << r.out;
            // After a miss the position stays where it was, so one absent line does not make the
            // following ones fail too.
            at = found == std::string::npos ? at : found + line.size();
        }
        // Counts newlines, so the last line has to end with one as well.
        EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.count) << r.out;
    }
    const RunResult unknown = runProgram({kRender, "--values", "h1 scal", "--plugin", kPlugin});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("nearest: \"h1 scale\""), std::string::npos) << unknown.err;
    EXPECT_NE(runProgram({kRender, "--help"}).out.find("--values NAME"), std::string::npos);
}

TEST(ShippedBanks, LoadWithTheirPresetNamesAndByNameInTheRenderer) {
    // The banks are read from the source tree, so the macro must point at a checkout that has the
    // presets folder.
    const std::string folder = std::string(TOLVANE_SOURCE_DIR) + "/presets/";
    // The program numbers in the expected texts count from 0: "program 1" is the second preset of
    // its bank.
    const std::pair<const char*, const char*> banks[] = {
        {"Thirds and sixths in a key", "program 1: \"Sixth below\""},
        {"Octave doubling", "program 0: \"Octave below\""},
        {"Wide double", "program 3: \"Double with thirds\""},
        {"Four-part MIDI", "program 0: \"Four parts\""},
    };
    TempFolder dir("banks");
    for (const auto& [name, program] : banks) {
        // Adds the bank's name to any failure message in this round of the loop.
        SCOPED_TRACE(name);
        const std::string file = folder + name + ".fxb";
        const RunResult info = runProgram({kHost, kPlugin, "--load-state", file, "--info"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(program), std::string::npos) << info.out;
        // Loading a bank must leave its first preset current, whichever program the name was
        // checked on.
        EXPECT_NE(info.out.find("current program: 0"), std::string::npos) << info.out;
        // By its name alone, as by its path.
        ASSERT_EQ(runProgram({kRender, "--demo", dir.file("named.wav"), "--plugin", kPlugin, "--state", name})
                      .exitCode,
                  0);
        ASSERT_EQ(runProgram({kRender, "--demo", dir.file("path.wav"), "--plugin", kPlugin, "--state", file})
                      .exitCode,
                  0);
        EXPECT_EQ(loadAudio(dir.file("named.wav")).samples, loadAudio(dir.file("path.wav")).samples);
    }
}

TEST(HostTool, BothEntryPointsGiveTheSameEffect) {
    const RunResult a = runProgram({kHost, kPlugin, "--entry", "main", "--info"});
    const RunResult b = runProgram({kHost, kPlugin, "--entry", "VSTPluginMain", "--info"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // The first line names the entry point and therefore differs between the runs; cutting at the
    // first newline leaves the part that must match.
    EXPECT_EQ(a.out.substr(a.out.find('\n')), b.out.substr(b.out.find('\n')));
}

TEST(HostTool, ProgramChangeFromMidiIsReportedAsAutomation) {
    TempFolder dir("host");
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 0.1, 44100.0, 2));
    // Frame 100 lies well inside the 4410 frames of the input, so the event is reached during the
    // render.
    writeText(dir.file("events.txt"), "100 program 1 2\n");
    const RunResult r = runProgram({kHost, kPlugin, "--in", dir.file("in.wav"), "--out", dir.file("out.wav"),
                                    "--midi", dir.file("events.txt"), "--automation"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The host learns of the change through an automation report for parameter 0; --automation
    // makes the tool print those reports.
    EXPECT_NE(r.out.find("automate 0 \"preset\" 0.750000\n"), std::string::npos) << r.out;
}

// Renders the same tone from a WAV file and from a headerless file of floats and expects equal
// samples.
TEST(HostTool, RawFloatFilesRenderLikeWavFiles) {
    TempFolder dir("host");
    const host::AudioData tone = harmonicTone(250.0, 0.3, 32000.0, 1);
    saveAudio(dir.file("in.wav"), tone);
    saveAudio(dir.file("in.f32"), tone);
    const std::vector<std::string> settings{"--set", "h1=on", "--set", "h1 scale=Low 3rd|Modal 1"};
    std::vector<std::string> wav{kHost, kPlugin, "--in", dir.file("in.wav"), "--out", dir.file("out.wav")};
    // A raw file does not say what it contains, so the channel count and rate have to be given;
    // for the WAV file they come from its header.
    std::vector<std::string> raw{kHost,    kPlugin, "--in",  dir.file("in.f32"), "--channels", "1",
                                 "--rate", "32000", "--out", dir.file("out.f32")};
    wav.insert(wav.end(), settings.begin(), settings.end());
    raw.insert(raw.end(), settings.begin(), settings.end());
    ASSERT_EQ(runProgram(wav).exitCode, 0);
    ASSERT_EQ(runProgram(raw).exitCode, 0);
    const host::AudioData a = loadAudio(dir.file("out.wav"));
    host::AudioData b;
    std::string error;
    // Reading the result back needs the layout again, now with 2 channels because the output is
    // stereo although the input was mono.
    ASSERT_TRUE(host::readAudio(dir.file("out.f32"), host::RawLayout{2, 32000.0}, b, error)) << error;
    // Four bytes a sample and nothing else: a header or a missing block would change the size.
    EXPECT_EQ(readText(dir.file("out.f32")).size(), a.samples.size() * 4);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(HostTool, ProcessAndProcessReplacingRenderAlike) {
    TempFolder dir("host");
    saveAudio(dir.file("in.wav"), harmonicTone(180.0, 0.3, 44100.0, 2));
    // The accumulating call adds to what the output buffers already hold, so both modes can agree
    // only if the buffers are cleared before each block.
    for (const char* mode : {"replacing", "accumulate"}) {
        std::vector<std::string> argv{
            kHost,   kPlugin, "--in",  dir.file("in.wav"),   "--out", dir.file(std::string(mode) + ".wav"),
            "--set", "h1=on", "--set", "h1 scale=Low Octave"};
        if (std::string(mode) == "accumulate") {
            argv.push_back("--accumulate");
        }
        ASSERT_EQ(runProgram(argv).exitCode, 0);
    }
    // Compared exactly; sound left over from an earlier block would make the accumulated render
    // differ.
    EXPECT_EQ(loadAudio(dir.file("replacing.wav")).samples, loadAudio(dir.file("accumulate.wav")).samples);
}

} // namespace
} // namespace tolvane::test
