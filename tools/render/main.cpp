// tolvane-render: harmonizes a sound file through the built plug-in, loaded as a host loads it.
#include "AudioFile.h"
#include "HostSettings.h"
#include "KeyFinder.h"
#include "MidiFile.h"
#include "MidiScript.h"
#include "OutputFile.h"
#include "ParameterText.h"
#include "PluginHost.h"
#include "PluginLocation.h"
#include "Render.h"
#include "SettingAliases.h"
#include "StateFile.h"
#if TOLVANE_HAVE_PLOT
#include "TakePlot.h"
#endif
#include "SyntheticVoice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define TOLVANE_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define TOLVANE_ISATTY(fd) isatty(fd)
#endif

#ifndef TOLVANE_BUILT_PLUGIN
#define TOLVANE_BUILT_PLUGIN ""
#endif

using namespace tolvane;
using namespace tolvane::host;

namespace {

const char* const kUsage =
    "usage: tolvane-render IN OUT [options]\n"
    "       tolvane-render IN --detect-key [options]\n"
    "       tolvane-render IN --plot FILE.png [options]\n"
    "       tolvane-render --demo OUT [options]\n"
    "  --set NAME=VALUE   a parameter by its name (or symbol, \"h1_scale\") and displayed value, e.g.\n"
    "                     \"h1 scale=High 3rd Modal 1\",\n"
    "                     \"key=E\", \"tune=442\", \"h1 level=-6\"; case and spacing do not matter, and a\n"
    "                     scale's \"|\" may be a space (applied in order, after --preset;\n"
    "                     midi ch, tune, input gain, Preset hotkey and link hold for every preset)\n"
    "  --state FILE       restore a bank (.fxb) or program (.fxp) file saved by a host first; or a bank\n"
    "                     shipped with Tolvane by its name: \"Thirds and sixths in a key\", \"Octave\n"
    "                     doubling\", \"Wide double\", \"Four-part MIDI\"\n"
    "  --preset N         recall preset N (1..4) first (after --state)\n"
    "  --midi FILE        a Standard MIDI File (format 0 or 1), or MIDI events as text, one a line:\n"
    "                     \"FRAME on CH NOTE VEL\", \"FRAME off CH NOTE\", \"FRAME program CH N\",\n"
    "                     \"FRAME cc CH NUMBER VALUE\"; FRAME in samples of IN, or seconds as \"1.5s\";\n"
    "                     CH counts 1..16\n"
    "  --midi-out FILE    the MIDI the plug-in sends (the sung lead, the harmony voices) as a Standard MIDI\n"
    "                     File: format 1, 480 ticks a quarter note at 120 BPM\n"
    "  --detect-key       print the three likeliest keys of the singing, from the lead the plug-in sends,\n"
    "                     with the settings that give each; renders nothing unless OUT is given\n"
    "  --plot FILE.png    a picture of the take: the lead's pitch on a grid of notes, where it was held and\n"
    "                     lost, each harmony voice's notes and the key heard; renders nothing unless OUT\n"
    "                     is given\n"
    "  --block N          block size in frames (default 512)\n"
    "  --rate HZ          process at this sample rate (the output keeps the input's rate)\n"
    "  --format F         float (default: 32-bit float, keeps peaks above full scale; a type without\n"
    "                     float takes its best: FLAC 24-bit, Ogg Vorbis) or input (the input's sample\n"
    "                     format; an integer format clips the peaks, and says how much)\n"
    "  --plugin PATH      the plug-in to load (default: the one built or installed beside this program)\n"
    "  --quiet            no progress bar, and OUT is not printed\n"
    "  --values NAME      list the values parameter NAME takes (e.g. --values \"h1 scale\") and stop\n"
    "OUT may be a file (.wav, .flac, .ogg, .aiff and the other types libsndfile writes; replaced only once\n"
    "the new one is complete), a named pipe (written once its reader opens it), a device, or - for the\n"
    "standard output (a WAV file).\n"
    "--demo renders a built-in sung phrase in C major with a diatonic third above, the diatonic fifth an\n"
    "octave lower (mostly a fourth below) and the dual voice: intervals that follow the scale, not fixed\n"
    "ones. It writes the dry phrase beside OUT as NAME-dry.EXT.\n";

// Returns the exit status so that callers can write "return fail(...)". Messages go to the
// standard error, because the standard output may be carrying the WAV file.
int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-render: %s\n", message.c_str());
    return 2;
}

std::string dryPathFor(const std::string& out) {
    const size_t slash = out.find_last_of("/\\");
    const size_t dot = out.find_last_of('.');
    // A dot before the last slash belongs to a folder: "takes.v2/song" becomes
    // "takes.v2/song-dry", while "out/song.wav" becomes "out/song-dry.wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return out + "-dry";
    }
    return out.substr(0, dot) + "-dry" + out.substr(dot);
}

// Redraws one line on the standard error as the render reports its progress. Positions are in
// frames at the given rate, which turns them into seconds for display.
class ProgressBar {
public:
    ProgressBar(bool enabled, double rate) : enabled_(enabled), rate_(rate) {}
    void operator()(long done, long total) {
        if (!enabled_ || total <= 0) {
            return;
        }
        const int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total));
        // Redrawn only when the whole percentage changes, which keeps the cost low with small
        // blocks. The final call always passes, as it prints the line end.
        if (percent == last_ && done < total) {
            return;
        }
        last_ = percent;
        char bar[41];
        // Integer division rounds down: 37 % fills 14 of the 40 places, and all 40 are filled only
        // at 100 %.
        const int filled = percent * 40 / 100;
        for (int i = 0; i < 40; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[40] = '\0';
        // The carriage return without a line feed lets the next call overwrite this line.
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar, percent, static_cast<double>(done) / rate_,
                     static_cast<double>(total) / rate_);
        if (done >= total) {
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }

private:
    bool enabled_;
    double rate_;
    // Starts outside 0..100 so that the first call is drawn even at 0 %.
    int last_ = -1;
};

constexpr double kProgressSeconds = 5.0; // shorter files finish before a bar would help

// The three likeliest keys of the lead the plug-in sent (notes and bends on its "midi out ch"); false
// when it sent no pitch at all.
bool heardKeys(const std::vector<ScheduledMidi>& sent, int channel, double rate, double seconds,
               keys::KeyChoice (&best)[3]) {
    keys::KeyFinder finder;
    keys::LeadListener lead(finder);
    lead.setChannel(channel);
    // Event frames become seconds here, so the rate must be the one the plug-in ran at, not the
    // input file's.
    for (const ScheduledMidi& e : sent) lead.message(static_cast<double>(e.frame) / rate, e.bytes, 3);
    lead.finish(seconds);
    // On this path best is left as the caller passed it, so its contents mean something only when
    // true is returned.
    if (finder.heldSeconds(keys::Span::take) <= 0.0) return false;
    finder.rank(keys::Span::take, best, 3);
    return true;
}

// Expects the array heardKeys has filled, likeliest key first. Confidence is a fraction, shown as
// a percentage.
void printKeys(const keys::KeyChoice (&best)[3]) {
    for (int i = 0; i < 3; ++i) {
        char advice[160];
        keys::keyAdvice(best[i].key, advice, sizeof advice);
        std::printf("%s (confidence %.0f%%)\n", advice, 100.0 * best[i].confidence);
    }
}

// Every value the parameter's display shows, in order; a long run of numbers as its range.
int listValues(const std::string& name, std::string pluginPath) {
    if (pluginPath.empty()) {
        pluginPath = defaultPluginPath(TOLVANE_BUILT_PLUGIN);
    }
    PluginHost host;
    std::string error;
    if (pluginPath.empty() || !host.load(pluginPath, "", error)) {
        return fail(pluginPath.empty() ? "no plug-in found; give one with --plugin PATH" : error);
    }
    // The name as typed is tried first and its alias second. If both fail, the message reported is
    // the one from the first lookup, which speaks of the name the user gave.
    int index = findParameter(host, name, error);
    if (index < 0) {
        std::string aliasError;
        const std::string alias = parameterForAlias(name);
        if (alias == name || (index = findParameter(host, alias, aliasError)) < 0) {
            return fail(error);
        }
    }
    std::vector<std::string> shown;
    constexpr int kSteps = 4096;
    // Sweeps the normalised range 0 to 1 with both ends included, 4097 positions in all. Only
    // neighbours are compared, so equal displays next to each other merge, while a value that came
    // back later would be listed again.
    for (int k = 0; k <= kSteps; ++k) {
        host.setParameter(index, static_cast<float>(k) / kSteps);
        const std::string d = host.parameterDisplay(index);
        if (shown.empty() || shown.back() != d) {
            shown.push_back(d);
        }
    }
    const std::string label = host.parameterLabel(index);
    // A display counts as a number when strtod can read its beginning, so text after the digits
    // does no harm. One display that fails makes the whole list count as names.
    const bool numeric = std::all_of(shown.begin(), shown.end(), [](const std::string& d) {
        char* end = nullptr;
        std::strtod(d.c_str(), &end);
        return end != d.c_str() || d == "-inf";
    });
    std::printf("%s%s%s:\n", host.parameterName(index).c_str(), label.empty() ? "" : " in ", label.c_str());
    // Up to 24 numbers are still listed one by one. The count of steps is of the distinct displays
    // met in the sweep, so a finer parameter can have more.
    if (numeric && shown.size() > 24) {
        std::printf("  %s to %s (%zu steps)\n", shown.front().c_str(), shown.back().c_str(), shown.size());
    } else {
        for (const std::string& d : shown) {
            std::printf("  %s\n", d.c_str());
        }
    }
    return 0;
}

} // namespace

// Works in stages: read the arguments, get the input and check the outputs, load and set up the
// plug-in, render, then write the MIDI file, plot, keys and audio. The checks come before the
// render so that a bad path or option fails at once and not after a long wait. Exit status 2 is an
// error, 1 means that only listening was asked for and no key was heard.
int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<HostSetting> settings;
    std::string midiPath, pluginPath, demoPath, statePath, valuesName, midiOutPath, plotPath;
    bool detectKey = false;
    long block = 512;
    // 0 stands for "not given": the plug-in then runs at the input's rate, or at 44100 Hz for the
    // demo.
    double rate = 0.0;
    // 0 stands for "not given"; presets count from 1 on the command line.
    int preset = 0;
    bool quiet = false, demo = false;
    OutputFormat format = OutputFormat::Float32;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only tells whether another argument follows. An option that takes a value uses it
        // whatever it looks like, even if it starts with a dash.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--detect-key") {
            detectKey = true;
        } else if (arg == "--values") {
            if (!hasValue) {
                return fail("--values needs a parameter name, e.g. --values \"h1 scale\"");
            }
            valuesName = argv[++i];
        } else if (arg == "--set" || arg == "--preset" || arg == "--midi" || arg == "--block" ||
                   arg == "--rate" || arg == "--format" || arg == "--plugin" || arg == "--state" ||
                   arg == "--midi-out" || arg == "--plot") {
            if (!hasValue) {
                return fail(arg + " needs a value");
            }
            const std::string v = argv[++i];
            char* end = nullptr;
            if (arg == "--set") {
                // Split at the first '=', so the value may contain more of them. An empty name is
                // refused here; an empty value is passed on.
                const size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0) {
                    return fail("--set takes NAME=VALUE, not \"" + v + "\"");
                }
                HostSetting s;
                s.name = v.substr(0, eq);
                s.value = v.substr(eq + 1);
                settings.push_back(s);
            } else if (arg == "--preset") {
                const long n = std::strtol(v.c_str(), &end, 10);
                // A non-zero *end means that characters were left over, so "2x" is refused instead
                // of being read as 2.
                if (v.empty() || *end || n < 1 || n > 4) {
                    return fail("--preset takes a preset number 1..4, not \"" + v + "\"");
                }
                preset = static_cast<int>(n);
            } else if (arg == "--midi") {
                midiPath = v;
            } else if (arg == "--state") {
                statePath = v;
            } else if (arg == "--midi-out") {
                midiOutPath = v;
            } else if (arg == "--plot") {
#if TOLVANE_HAVE_PLOT
                plotPath = v;
#else
                return fail("--plot needs libpng, which this build was made without");
#endif
            } else if (arg == "--block") {
                block = std::strtol(v.c_str(), &end, 10);
                // A number too large for a long is clamped by strtol to its greatest value, so the
                // range test catches that too.
                if (v.empty() || *end || block < 1 || block > 65536) {
                    return fail("--block takes a block size of 1..65536 frames, not \"" + v + "\"");
                }
            } else if (arg == "--rate") {
                rate = std::strtod(v.c_str(), &end);
                // Written as a negated range because strtod accepts "nan": both comparisons are
                // false for it, so it is refused.
                if (v.empty() || *end || !(rate >= 8000.0 && rate <= 384000.0)) {
                    return fail("--rate takes a sample rate of 8000..384000 Hz, not \"" + v + "\"");
                }
            } else if (arg == "--format") {
                if (v == "float") {
                    format = OutputFormat::Float32;
                } else if (v == "input") {
                    format = OutputFormat::Source;
                } else {
                    return fail("--format takes float or input, not \"" + v + "\"");
                }
            } else {
                pluginPath = v;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option \"" + arg + "\" (see --help)");
        } else {
            // A lone "-" also arrives here, since the test above wants more than one character; as
            // OUT it means the standard output.
            positional.push_back(arg);
        }
    }
    // Handled after the whole command line is read, so --plugin may stand before or after
    // --values.
    if (!valuesName.empty()) {
        return listValues(valuesName, pluginPath);
    }
    // One file name is enough when only a key or a plot is wanted. With a second name the take is
    // rendered as well. --midi-out alone doesn't count, so it still needs an OUT.
    const bool listenOnly = (detectKey || !plotPath.empty()) && !demo && positional.size() == 1;
    if (!listenOnly && (demo ? positional.size() != 1 : positional.size() != 2)) {
        return fail(demo ? "--demo takes one output file: tolvane-render --demo OUT.wav"
                         : "give an input and an output file: tolvane-render IN.wav OUT.wav (see --help)");
    }
    // From here on an empty outPath means that no audio is to be written; the later steps test for
    // it.
    const std::string outPath = listenOnly ? std::string() : positional.back();

    std::string error;
    AudioData input;
    if (demo) {
        if (!midiPath.empty()) {
            return fail("--demo sings its own phrase and takes no --midi");
        }
        if (outPath == "-") {
            return fail("--demo writes two files, the phrase and its harmonized take: give a file name");
        }
        signals::SyntheticVoiceOptions options;
        // The phrase is sung at the requested rate directly, so the demo needs no resampling in
        // either direction.
        options.sampleRate = rate > 0.0 ? rate : 44100.0;
        const signals::SyntheticVoice voice(options);
        input.channels = 1;
        input.sampleRate = options.sampleRate;
        input.samples = voice.samples();
        // A musical default in C major: a diatonic third above (left), the diatonic fifth an octave lower
        // (right) and the dual voice.
        const char* const demoSettings[][2] = {
            {"key", "C"},
            {"h1", "on"},
            {"h1 scale", "High 3rd|Modal 1"},
            {"h1 pan", "-30"},
            {"h1 level", "-4"},
            {"h2", "on"},
            {"h2 scale", "Low 5th|Modal 1"},
            {"h2 pan", "30"},
            {"h2 level", "-4"},
            {"dual", "on"},
            {"dual random", "30"},
            {"dual level", "-6"},
        };
        std::vector<HostSetting> defaults;
        for (const auto& d : demoSettings) {
            HostSetting s;
            s.name = d[0];
            s.value = d[1];
            defaults.push_back(s);
        }
        // Placed before the user's settings. As settings are applied in order, --set "h1 level=-6"
        // replaces the demo's -4.
        settings.insert(settings.begin(), defaults.begin(), defaults.end());
    } else {
        // Must come before anything is written, as the take would otherwise be lost to its own
        // rendering.
        if (!outPath.empty() && sameFile(positional[0], outPath)) {
            return fail(
                outPath +
                " is the input file itself: writing it would overwrite the take; give another output name");
        }
        std::vector<std::string> notes;
        if (!readAudio(positional[0], RawLayout{}, input, error, &notes)) {
            return fail(error);
        }
        for (const std::string& n : notes) {
            // Remarks from the reader don't stop the run; they go to the standard error like the
            // other messages.
            std::fprintf(stderr, "tolvane-render: note: %s\n", n.c_str());
        }
    }
    // Past this point there is at least one frame to process.
    if (input.frames() == 0) {
        return fail(positional[0] + " holds no audio");
    }
    // Asked before the plug-in is loaded, so that an output that can't be written is reported
    // before the time is spent on rendering.
    if (!outPath.empty() && !checkWritable(outPath, input, format, error)) {
        return fail(error);
    }
    // In a demo positional[0] is the output and not an input, hence the first comparison is left
    // out there.
    if (!midiOutPath.empty() &&
        ((!demo && sameFile(positional[0], midiOutPath)) || sameFile(outPath, midiOutPath))) {
        return fail(midiOutPath + " is the input or the output: give the MIDI file a name of its own");
    }
    const std::string dryPath = demo ? dryPathFor(outPath) : std::string();
    if (demo && sameFile(dryPath, outPath)) {
        return fail(dryPath + " and " + outPath + " are one file: give another output name");
    }
    if (demo && !checkWritable(dryPath, input, format, error)) {
        return fail(error);
    }
    // The rate of everything on the plug-in's side: the resampled input, the event positions, the
    // captured MIDI and the plot. The input's own rate counts again only when the audio is
    // written.
    const double processRate = rate > 0.0 ? rate : input.sampleRate;
    std::vector<ScheduledMidi> events;
    // Read at the input's rate, because frames in the script count the input's samples; the loop
    // below converts them.
    if (!midiPath.empty() && !readMidiScript(midiPath, input.sampleRate, events, error)) {
        return fail(error);
    }
    // Event positions count the input's samples: move them to the processing rate.
    for (ScheduledMidi& e : events) {
        // With a 44100 Hz input and --rate 96000, frame 22050 moves to 48000, which is still half
        // a second in.
        e.frame = std::lround(static_cast<double>(e.frame) * processRate / input.sampleRate);
    }

    if (pluginPath.empty()) {
        pluginPath = defaultPluginPath(TOLVANE_BUILT_PLUGIN);
    }
    if (pluginPath.empty()) {
        return fail("no plug-in found; give one with --plugin PATH");
    }
    PluginHost host;
    if (!host.load(pluginPath, "", error)) {
        return fail(error);
    }
    if (host.effect()->numOutputs < 1) {
        return fail(pluginPath + " has no audio outputs");
    }
    // A mono input gets no note even if the plug-in has no inputs at all; the note is about the
    // extra channels of a wider file.
    if (input.channels > 1 && input.channels > host.effect()->numInputs) {
        std::fprintf(stderr,
                     "tolvane-render: note: the input has %d channels and the plug-in %d inputs; channels "
                     "%d..%d are left out\n",
                     input.channels, host.effect()->numInputs, host.effect()->numInputs + 1, input.channels);
    }
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(processRate));
    host.dispatch(effSetBlockSize, 0, block);
    statePath = stateFileOrShippedBank(statePath);
    // Loaded before the preset recall below, which asks the host for its current program and would
    // otherwise see the one from before the bank.
    if (!statePath.empty() && !loadStateFile(host, statePath, error)) {
        return fail(error);
    }
    // Globals count from preset 1 only: a restored bank may have another preset current, which then stays.
    if (preset > 0 || (!statePath.empty() && !settings.empty())) {
        // Command line presets count from 1 and programs from 0, so --preset 2 recalls program 1.
        // Without --preset the program the state file left current is recalled.
        insertPresetRecall(settings, preset > 0 ? preset - 1 : host.program(), host.program());
    }
    // Listening to what the plug-in sends: its MIDI out on, the lead's channel read back.
    const bool listen = detectKey || !midiOutPath.empty() || !plotPath.empty();
    int leadChannel = 0;
    std::string absent; // a plug-in without MIDI out settings is listened to as it is
    if (listen && findParameter(host, "midi out", absent) >= 0) {
        HostSetting on;
        on.name = "midi out";
        on.value = "On";
        // Added after the user's settings so that it has the last word: even with "midi out=Off"
        // among them, the output needed for listening is on.
        settings.push_back(on);
    }
    std::vector<std::string> applied;
    if (!applySettings(host, settings, applied, error)) {
        return fail(error);
    }
    // Read after the settings are applied, since one of them may have changed the channel. The
    // display counts from 1 and leadChannel from 0; text that is no number reads as 0 and is
    // clamped to channel 1.
    if (const int ch = listen ? findParameter(host, "midi out ch", absent) : -1; ch >= 0) {
        leadChannel = std::clamp(std::atoi(host.parameterDisplay(ch).c_str()), 1, 16) - 1;
    }
    // Switched on before the render, so that the events sent during it are there to be fetched
    // afterwards.
    host.setCaptureOutput(listen);

    const AudioData processed = processRate != input.sampleRate ? resampleAudio(input, processRate) : input;
    // Only when the standard error (descriptor 2) is a terminal: in a log file the carriage
    // returns would pile up as one long line.
    const bool showProgress = !quiet && TOLVANE_ISATTY(2) &&
                              static_cast<double>(processed.frames()) / processRate > kProgressSeconds;
    ProgressBar bar(showProgress, processRate);
    RenderOptions options;
    options.blockSize = static_cast<int>(block);
    // Captures the bar by reference, so it keeps a single last_ across calls and must stay alive
    // until renderAudio returns.
    options.progress = [&bar](long done, long total) { bar(done, total); };
    host.start(processRate, static_cast<int>(block));
    // Set between start and the render, so that the plug-in knows before the first block that it
    // isn't running in real time.
    host.setOfflineProcessing(true);
    AudioData output = renderAudio(host, processed, events, options);
    host.stop();
    // Kept in a variable of its own because the plug-in is unloaded next, while the MIDI file, the
    // key search and the plot still need the events.
    const std::vector<ScheduledMidi> sent = host.outputEvents();
    host.unload();
    if (!midiOutPath.empty()) {
        // The events count frames at the processing rate, so that rate and not the input's goes to
        // the writer.
        const std::vector<uint8_t> file = writeMidiFile(sent, processRate);
        std::FILE* f = std::fopen(midiOutPath.c_str(), "wb");
        // Good only if the file opened and every byte was accepted; a failed open skips the write.
        const bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
        // Closing flushes what is still buffered, so a full disk may show up only here, after
        // fwrite has reported success.
        if (f && std::fclose(f) != 0) {
            return fail("cannot write " + midiOutPath + ": " + std::strerror(errno));
        }
        if (!ok) {
            return fail("cannot write " + midiOutPath + ": " + std::strerror(errno));
        }
    }
    // The length of the processed input, which lets a lead still held at the end be counted up to
    // that point.
    const double takeSeconds = static_cast<double>(processed.frames()) / processRate;
    keys::KeyChoice best[3];
    // Without listening the search is skipped and keyHeard is false, in which case best holds
    // nothing usable.
    const bool keyHeard = listen && heardKeys(sent, leadChannel, processRate, takeSeconds, best);
#if TOLVANE_HAVE_PLOT
    if (!plotPath.empty()) {
        render::TakeSummary take;
        take.rate = processRate;
        take.seconds = takeSeconds;
        take.leadChannel = leadChannel;
        take.sent = sent;
        take.keyKnown = keyHeard;
        // Copied even when no key was heard; the plot reads it only if keyKnown is set.
        take.key = best[0];
        if (!render::writeTakePlot(plotPath, take, error)) {
            return fail(error);
        }
    }
#endif
    if (detectKey && keyHeard) {
        printKeys(best);
    } else if (detectKey) {
        std::fprintf(stderr,
                     "tolvane-render: the plug-in sent no lead notes on MIDI channel %d, so no key%s\n",
                     leadChannel + 1, outPath.empty() ? "" : " (the take is rendered)");
        // Having no key is a failure only when the key was all that was asked for. With an OUT the
        // run goes on and saves the take.
        if (outPath.empty()) return 1;
    }
    // A listening run ends here; its MIDI file and plot are already written.
    if (outPath.empty()) {
        return 0;
    }
    if (output.sampleRate != input.sampleRate) {
        output = resampleAudio(output, input.sampleRate);
        // Resampling there and back may change the length by some frames. Cutting, or filling up
        // with zeros, makes the output as long as the input: 44100 frames in stereo are 88200
        // samples.
        output.samples.resize(static_cast<size_t>(input.frames()) * static_cast<size_t>(output.channels),
                              0.0f);
    }
    WriteReport written;
    if (!writeAudio(outPath, output, format, error, &written)) {
        return fail(error);
    }
    // Printed to the standard error, so it can't end up inside a WAV file sent to the standard
    // output.
    if (const std::string note = formatNote(written, outPath); !note.empty()) {
        std::fprintf(stderr, "tolvane-render: note: %s\n", note.c_str());
    }
    if (const std::string note = clippingNote(written, outPath, "--format float"); !note.empty()) {
        std::fprintf(stderr, "tolvane-render: note: %s\n", note.c_str());
    }
    if (demo) {
        // Written after the harmonized take and in the same format, so if that one fails no dry
        // phrase is left without its counterpart.
        if (!writeAudio(dryPath, input, format, error)) {
            return fail(error);
        }
        std::printf("dry phrase:  %s\nharmonized:  %s\n", dryPath.c_str(), outPath.c_str());
    } else if (!quiet && outPath != "-") {
        // Not printed when OUT is "-", because the text would be appended to the audio on the same
        // stream.
        std::printf("%s\n", outPath.c_str());
    }
    return 0;
}
