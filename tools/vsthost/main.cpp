// tolvane-host: a small VST 2.x host for the command line. Loads any VST 2.x plug-in through its entry point,
// prints what it reports, applies settings, and processes an audio file in blocks.
#include "AudioFile.h"
#include "EditorSession.h"
#include "HostSettings.h"
#include "MidiScript.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "Render.h"
#include "StateFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace tolvane;
using namespace tolvane::host;

namespace {

// main prints this for help or missing arguments and appends it to the unknown-option error. The
// options themselves are matched by hand in main, so a new one needs a branch there and a line
// here.
const char* const kUsage =
    "usage: tolvane-host PLUGIN [options]\n"
    "  --info                 print the identity, version, flags, pins, canDo answers and program names\n"
    "  --params               print every parameter's name, label, display and value, after the settings\n"
    "                         (with neither, and no --in or --editor, both are printed)\n"
    "  --entry NAME           use this entry point (default: VSTPluginMain, then main)\n"
    "  --load-state FILE      restore a bank (.fxb) or program (.fxp) file first, before the settings\n"
    "  --save-bank FILE       save the whole bank as an .fxb file at the end\n"
    "  --save-program FILE    save the current program as an .fxp file at the end\n"
    "  --preset N             select preset N, counted from 1 as the editor and tolvane-render count\n"
    "  --program N            select program N counted from 0 (0 .. the plug-in's count - 1)\n"
    "  --program-name TEXT    rename the current program\n"
    "  --set NAME=TEXT        set a parameter (name, symbol or index) by its display text, e.g. \"key=E\"\n"
    "  --norm NAME=VALUE      set a parameter (name, symbol or index) to a normalised value 0..1\n"
    "  --midi FILE            MIDI events: lines \"FRAME on|off CH NOTE VEL\", \"FRAME program CH N\"\n"
    "  --in FILE --out FILE   process FILE (WAV etc.; .raw/.f32 = headerless 32-bit float); OUT may be a\n"
    "                         file (replaced only once complete), a named pipe or a device\n"
    "  --block N              block size (default 512)\n"
    "  --rate HZ              sample rate of a raw input (default 44100)\n"
    "  --channels N           channel count of a raw input (default 1)\n"
    "  --accumulate           use the adding process call instead of processReplacing\n"
    "  --keep-format          write the input's sample format instead of 32-bit float\n"
    "  --editor               open the editor in a window of ours (with --click X,Y, --right-click X,Y\n"
    "                         (X11), --screenshot FILE, --idle MS: 0..600000, --scale PERCENT: 100, 150\n"
    "                         or 200)\n"
    "  --host-scale PERCENT   with --editor: ask for that scale as hosts on scaled screens do, not kept as\n"
    "                         the user's choice (100..300; the editor takes the nearest of its own)\n"
    "  --pointer              clicks move the real pointer and press its button instead of sending events\n"
    "  --automation           print the parameter changes the plug-in reports to the host\n";

// Returns the exit status as well as printing, so main can end with "return fail(...)". The 2 is
// also what main returns when run without arguments.
int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-host: %s\n", message.c_str());
    return 2;
}

// Succeeds only if the whole text is one decimal number within low..high, both ends included:
// "512x" stops at the x and is refused. value is written only on success.
bool parseInt(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so a stale error would make a
    // good number fail.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Empty text needs its own test: strtol then consumes nothing, end points at the terminator,
    // and the *end test alone would let it through as 0.
    if (!*text || *end || errno || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Mixes fields read straight from the AEffect with answers the plug-in gives through dispatch, so
// the host must have loaded an effect first.
void printInfo(PluginHost& host) {
    AEffect* e = host.effect();
    std::printf("entry: %s\n", host.entryUsed().c_str());
    std::printf("effect: %s\n", quoted(host.effectName()).c_str());
    std::printf("vendor: %s\n", quoted(host.vendorString()).c_str());
    std::printf("product: %s\n", quoted(host.productString()).c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(host.dispatch(effGetVendorVersion)));
    std::printf("interface version: %ld\n", static_cast<long>(host.dispatch(effGetVstVersion)));
    const auto id = static_cast<unsigned>(e->uniqueID);
    // Highest byte first, so 0x41424344 prints as 'ABCD'; the fifth byte ends the string for
    // printf.
    char code[5] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                    static_cast<char>(id), 0};
    // Zero bytes are left alone, so the terminator survives and a zero inside the id cuts the
    // quoted code short; the hexadecimal form beside it still shows the full value. Bytes from 128
    // up become '?' whether char is signed (negative, so below 32) or unsigned (above 126).
    for (char& ch : code) {
        if (ch && (ch < 32 || ch > 126)) {
            ch = '?';
        }
    }
    std::printf("unique id: 0x%08x '%s'\n", id, code);
    std::printf("version: %d\n", e->version);
    std::printf("category: %ld\n", static_cast<long>(host.dispatch(effGetPlugCategory)));
    std::printf("programs: %d\nparameters: %d\ninputs: %d\noutputs: %d\n", e->numPrograms, e->numParams,
                e->numInputs, e->numOutputs);
    std::printf("flags: 0x%x%s%s%s%s%s\n", static_cast<unsigned>(e->flags),
                e->flags & effFlagsHasEditor ? " editor" : "", e->flags & effFlagsCanMono ? " canMono" : "",
                e->flags & effFlagsCanReplacing ? " canReplacing" : "",
                e->flags & effFlagsProgramChunks ? " programChunks" : "",
                e->flags & effFlagsIsSynth ? " synth" : "");
    std::printf("initial delay: %d\n", e->initialDelay);
    for (int input = 1; input >= 0; --input) {
        const int count = input ? e->numInputs : e->numOutputs;
        // The bound is inclusive, so one index past the reported count is asked too: with 2 inputs
        // the plug-in is queried for pins 0, 1 and 2. A refused index prints "none" instead of
        // ending the loop.
        for (int i = 0; i <= count; ++i) {
            VstPinProperties pin;
            if (host.pinProperties(input != 0, i, pin)) {
                std::printf("%s %d: %s flags 0x%x%s%s\n", input ? "input" : "output", i,
                            quoted(pin.label).c_str(), static_cast<unsigned>(pin.flags),
                            pin.flags & kVstPinIsActive ? " active" : "",
                            pin.flags & kVstPinIsStereo ? " stereo" : "");
            } else {
                std::printf("%s %d: none\n", input ? "input" : "output", i);
            }
        }
    }
    // The answers are printed as plain numbers, not as yes or no, so negative or unusual replies
    // stay visible.
    for (const char* what : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                             "receiveVstTimeInfo", "plugAsChannelInsert", "plugAsSend", "1in1out", "1in2out",
                             "2in1out", "2in2out", "offline", "bypass"}) {
        std::printf("canDo %s: %ld\n", quoted(what).c_str(), static_cast<long>(host.canDo(what)));
    }
    // Counts from 0 as --program does, so the number shown here is one less than the one --preset
    // takes. A program whose name is refused still gets its line.
    for (int p = 0; p < e->numPrograms; ++p) {
        std::string name;
        const bool ok = host.programNameIndexed(p, name);
        std::printf("program %d: %s%s\n", p, quoted(name).c_str(), ok ? "" : " (not given)");
    }
    std::printf("current program: %d %s\n", host.program(), quoted(host.programName()).c_str());
}

// Reads the names, displays and values at the moment of the call; main calls it after the state
// file and the settings, so it shows their result.
void printParameters(PluginHost& host) {
    for (int i = 0; i < host.parameterCount(); ++i) {
        std::printf("param %d %s label %s display %s value %.6f\n", i, quoted(host.parameterName(i)).c_str(),
                    quoted(host.parameterLabel(i)).c_str(), quoted(host.parameterDisplay(i)).c_str(),
                    static_cast<double>(host.parameter(i)));
    }
}

// Prints the recorded changes in their stored order and then empties the record, so a second call
// shows only what was reported since the first. main relies on this to keep changes made by the
// settings apart from those made during a render.
void printAutomation(PluginHost& host) {
    for (const AutomationRecord& a : host.automation()) {
        if (a.opcode == audioMasterAutomate) {
            std::printf("automate %d %s %.6f\n", a.index, quoted(host.parameterName(a.index)).c_str(),
                        static_cast<double>(a.value));
        } else {
            // Any opcode other than automate and begin edit prints as "end edit", so a further
            // kind of record would need its own branch.
            std::printf("%s %d\n", a.opcode == audioMasterBeginEdit ? "begin edit" : "end edit", a.index);
        }
    }
    host.clearAutomation();
}

} // namespace

// Parses the whole command line and checks the audio and MIDI files before it loads the plug-in,
// so mistakes there end the run early. After loading, the order matters, because each step sees
// the effect as the one before left it: state file, settings, printing, editor, render, then
// saving. The result is 0, or 2 on the first failure.
int main(int argc, char** argv) {
    // Help is recognised only as the first argument, where the plug-in path otherwise stands.
    // Requested help goes to stdout with status 0; missing arguments send the same text to stderr
    // with status 2.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string pluginPath = argv[1];
    std::string entry, inPath, outPath, midiPath, loadStatePath, saveBankPath, saveProgramPath;
    // Holds --program, --preset, --program-name, --set and --norm together in command-line order,
    // and goes to applySettings as one list.
    std::vector<HostSetting> settings;
    bool info = false, params = false, accumulate = false, keepFormat = false, automation = false;
    long block = 512, channels = 1;
    double rawRate = 44100.0;
    EditorOptions editor;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // At the end of the line it returns null and leaves i alone. Each use follows the name
        // test in an && chain, so only the matching branch consumes an argument; keep that order
        // when adding options. Text starting with "--" is accepted as a value too.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--info") {
            info = true;
        } else if (arg == "--params") {
            params = true;
        } else if (arg == "--accumulate") {
            accumulate = true;
        } else if (arg == "--keep-format") {
            keepFormat = true;
        } else if (arg == "--automation") {
            automation = true;
        } else if (arg == "--editor") {
            editor.open = true;
        } else if (arg == "--pointer") {
            editor.pointer = true;
        } else if ((arg == "--entry" || arg == "--in" || arg == "--out" || arg == "--midi" ||
                    arg == "--screenshot") &&
                   (v = value())) {
            (arg == "--entry"  ? entry
             : arg == "--in"   ? inPath
             : arg == "--out"  ? outPath
             : arg == "--midi" ? midiPath
                               : editor.screenshot) = v;
        } else if ((arg == "--load-state" || arg == "--save-bank" || arg == "--save-program") &&
                   (v = value())) {
            (arg == "--load-state"  ? loadStatePath
             : arg == "--save-bank" ? saveBankPath
                                    : saveProgramPath) = v;
        } else if (arg == "--program-name" && (v = value())) {
            HostSetting s;
            s.kind = HostSetting::Kind::ProgramName;
            s.value = v;
            settings.push_back(s);
        } else if ((arg == "--program" || arg == "--preset") && (v = value())) {
            // One plug-in's count is known only once it is loaded: checked when the setting is applied.
            const bool fromOne = arg == "--preset";
            long n = 0;
            // The upper bound of 1 << 20 keeps n well within int for the cast below.
            if (!parseInt(v, fromOne ? 1 : 0, 1 << 20, n)) {
                return fail(fromOne
                                ? "--preset takes a preset number from 1, not \"" + std::string(v) + "\""
                                : "--program takes a program number from 0, not \"" + std::string(v) + "\"");
            }
            HostSetting s;
            s.kind = HostSetting::Kind::Program;
            // Stored counted from 0 either way: "--preset 3" and "--program 2" both give 2, and
            // fromOne remembers which way the user counted.
            s.program = static_cast<int>(fromOne ? n - 1 : n);
            s.fromOne = fromOne;
            settings.push_back(s);
        } else if ((arg == "--set" || arg == "--norm") && (v = value())) {
            const std::string text = v;
            const size_t eq = text.find('=');
            // Splits at the first '=', so "key=A=B" gives the name "key" and the value "A=B". An
            // empty name is refused here, while an empty value passes on to applySettings.
            if (eq == std::string::npos || eq == 0) {
                return fail(arg + " takes NAME=VALUE, not \"" + text + "\"");
            }
            HostSetting s;
            s.kind = arg == "--set" ? HostSetting::Kind::Text : HostSetting::Kind::Normalised;
            s.name = text.substr(0, eq);
            s.value = text.substr(eq + 1);
            settings.push_back(s);
        } else if (arg == "--block" && (v = value())) {
            if (!parseInt(v, 1, 1 << 20, block)) {
                return fail("--block takes a size of 1..1048576 frames, not \"" + std::string(v) + "\"");
            }
        } else if (arg == "--channels" && (v = value())) {
            if (!parseInt(v, 1, 64, channels)) {
                return fail("--channels takes 1..64, not \"" + std::string(v) + "\"");
            }
        } else if (arg == "--rate" && (v = value())) {
            char* end = nullptr;
            rawRate = std::strtod(v, &end);
            // The range test is written negated so that NaN, for which both comparisons are false,
            // is refused as well. Empty text converts to 0 and fails the range.
            if (*end || !(rawRate >= 1000.0 && rawRate <= 768000.0)) {
                return fail("--rate takes a sample rate of 1000..768000 Hz, not \"" + std::string(v) + "\"");
            }
        } else if ((arg == "--click" || arg == "--right-click") && (v = value())) {
            int x = 0, y = 0;
            char tail = 0;
            // The extra %c catches trailing text: "10,20" makes 2 conversions and passes, "10,20x"
            // makes 3 and is refused. Negative coordinates are let through.
            if (std::sscanf(v, "%d,%d%c", &x, &y, &tail) != 2) {
                return fail(arg + " takes X,Y, not \"" + std::string(v) + "\"");
            }
            editor.clicks.push_back({x, y, arg == "--right-click" ? 3 : 1});
        } else if (arg == "--scale" && (v = value())) {
            long percent = 0;
            // The range and the remainder together leave just 100, 150 and 200; 125 is in range
            // but leaves 25.
            if (!parseInt(v, 100, 200, percent) || percent % 50 != 0) {
                return fail("--scale takes 100, 150 or 200 (percent), not \"" + std::string(v) + "\"");
            }
            editor.scale = static_cast<int>(percent);
        } else if (arg == "--host-scale" && (v = value())) {
            long percent = 0;
            // Unlike --scale, any whole percentage in the range is accepted.
            if (!parseInt(v, 100, 300, percent)) {
                return fail("--host-scale takes a percentage of 100..300, not \"" + std::string(v) + "\"");
            }
            editor.hostScale = static_cast<int>(percent);
        } else if (arg == "--idle" && (v = value())) {
            long ms = 0;
            if (!parseInt(v, 0, 600000, ms)) {
                return fail("--idle takes 0..600000 milliseconds, not \"" + std::string(v) + "\"");
            }
            editor.idleMs = static_cast<int>(ms);
        } else {
            // An option whose value is missing also lands here, because the null from value()
            // fails its own branch. i then still points at the last argument, which selects the
            // "needs a value" message.
            return fail(i + 1 >= argc && arg.rfind("--", 0) == 0
                            ? arg + " needs a value"
                            : "unknown option \"" + arg + "\"\n" + kUsage);
        }
    }
    // True when exactly one of the two paths was given.
    if (inPath.empty() != outPath.empty()) {
        return fail("--in and --out go together");
    }
    const bool saving = !saveBankPath.empty() || !saveProgramPath.empty();
    // Loading or saving a state counts as something to do as well, so "--load-state FILE" alone
    // does not bring on the two listings.
    if (!info && !params && inPath.empty() && !editor.open && !saving && loadStatePath.empty()) {
        info = params = true;
    }

    AudioData input;
    std::string error;
    if (!inPath.empty()) {
        // Tested before the input is read or the output is touched, since the result is later
        // written to outPath.
        if (sameFile(inPath, outPath)) {
            return fail(
                outPath +
                " is the input file itself: writing it would overwrite the take; give another output name");
        }
        std::vector<std::string> notes;
        if (!readAudio(inPath, RawLayout{static_cast<int>(channels), rawRate}, input, error, &notes)) {
            return fail(error);
        }
        for (const std::string& n : notes) {
            std::fprintf(stderr, "tolvane-host: note: %s\n", n.c_str());
        }
        // Asked before the plug-in is loaded, so an output that cannot be written is reported
        // without a render being lost. The format choice must match the one given to writeAudio
        // below, or the check would be for a different file.
        if (!checkWritable(outPath, input, keepFormat ? OutputFormat::Source : OutputFormat::Float32,
                           error)) {
            return fail(error);
        }
    }
    // An input's own rate wins; --rate reaches a raw input through RawLayout above, and without
    // --in it is used directly. This one value times the MIDI script, configures the plug-in and
    // starts the render.
    const double rate = inPath.empty() ? rawRate : input.sampleRate;
    std::vector<ScheduledMidi> events;
    if (!midiPath.empty() && !readMidiScript(midiPath, rate, events, error)) {
        return fail(error);
    }

    PluginHost host;
    if (!host.load(pluginPath, entry, error)) {
        return fail(error);
    }
    // The rate travels in the float argument and the block size in the integer one, as these
    // opcodes define. Both are sent before the state and the settings, so the effect already knows
    // them when those arrive.
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    host.dispatch(effSetBlockSize, 0, block);
    // Comes before applySettings, so that options on the command line override what the file
    // restored.
    if (!loadStatePath.empty()) {
        if (!loadStateFile(host, loadStatePath, error)) {
            return fail(error);
        }
        std::printf("loaded state %s\n", loadStatePath.c_str());
    }
    std::vector<std::string> applied;
    // The "set" lines are printed only after the whole list has succeeded; on a failure just the
    // error appears.
    if (!applySettings(host, settings, applied, error)) {
        return fail(error);
    }
    for (const std::string& line : applied) {
        std::printf("set %s\n", line.c_str());
    }
    if (info) {
        printInfo(host);
    }
    if (params) {
        printParameters(host);
    }
    // Shows what was reported up to here and clears it, so the listing after a render starts
    // empty.
    if (automation) {
        printAutomation(host);
    }
    if (editor.open) {
        // Zero means the option was not given, since the parser accepts nothing below 100. Both
        // scales are told before runEditor opens the editor.
        if (editor.hostScale != 0) {
            tellHostScale(host, editor.hostScale);
        }
        if (editor.scale != 0) {
            tellEditorScale(host, editor.scale);
        }
        const int rc = runEditor(host, editor, automation, error);
        if (rc != 0) {
            return fail(error);
        }
    }
    // start and stop bracket the render, with the offline mode set before the first block. The
    // output is held whole in memory and written only after processing has stopped, so a failed
    // write comes after all the plug-in's work.
    if (!inPath.empty()) {
        host.start(rate, static_cast<int>(block));
        host.setOfflineProcessing(true);
        RenderOptions options;
        options.blockSize = static_cast<int>(block);
        options.accumulate = accumulate;
        const AudioData output = renderAudio(host, input, events, options);
        host.stop();
        if (automation) {
            printAutomation(host);
        }
        WriteReport written;
        if (!writeAudio(outPath, output, keepFormat ? OutputFormat::Source : OutputFormat::Float32, error,
                        &written)) {
            return fail(error);
        }
        // An empty note means there is nothing to report. A note goes to stderr and does not
        // change the exit status.
        if (const std::string note = clippingNote(written, outPath, "without --keep-format"); !note.empty()) {
            std::fprintf(stderr, "tolvane-host: note: %s\n", note.c_str());
        }
        std::printf("rendered %ld frames, %d channels, %g Hz, blocks of %ld, %s: %s\n", output.frames(),
                    output.channels, output.sampleRate, block, accumulate ? "process" : "processReplacing",
                    outPath.c_str());
    }
    // Runs after the editor and the render, so the files hold the state those left behind. The
    // bank goes first, and if the program then fails, the bank file already written stays.
    for (const auto& save : {std::make_pair(StateKind::bank, saveBankPath),
                             std::make_pair(StateKind::program, saveProgramPath)}) {
        if (save.second.empty()) {
            continue;
        }
        if (!saveStateFile(host, save.second, save.first, error)) {
            return fail(error);
        }
        std::printf("saved %s %s\n", save.first == StateKind::bank ? "bank" : "program", save.second.c_str());
    }
    // Comes after the saves, which still need the loaded effect to supply its state.
    host.unload();
    return 0;
}
