// tolvane-measure [--no-speech] [--no-hnr] [--only NAME] [--misses]: both engines side by side on the
// harness's signals, with the definitions in Harness.h. HNR needs Debian's praat, the speech voice also
// espeak-ng. --misses lists instead each voiced frame the refined tracker misses by more than 50 cents.
#include "Harness.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tolvane::harness;

namespace {

// Eight moves in semitones. The result arrays in main are sized for eight and indexed by position
// here, and main picks the run at -5 for the clicks and the run at 3 for the breath by value, so
// both must stay in the list.
const int kIntervals[] = {-12, -7, -5, -3, 3, 5, 7, 12};

// Prints one line of the two-column table. The format is used once per column, so it must consume
// exactly one double; the label is padded to 34 characters to line up with the heading main
// prints.
void row(const char* label, double a, double b, const char* format) {
    std::printf("  %-34s", label);
    std::printf(format, a);
    std::printf("  ");
    std::printf(format, b);
    std::printf("\n");
}

// Share of the voiced frames whose pitch moved by the interval lies below hz.
double shareBelow(const Signal& signal, int semitones, double hz) {
    // The known pitch is read once per frame, at the frame's middle sample. The negated test drops
    // unvoiced zeros and would drop a NaN too.
    int voiced = 0, below = 0;
    for (std::size_t i = kFrame / 2; i < signal.f0.size(); i += kFrame) {
        if (!(signal.f0[i] > 0.0)) continue;
        ++voiced;
        // A frame at 100 Hz moved by -7 semitones lands at about 66.7 Hz, so it counts as below a
        // limit of 75.
        if (signal.f0[i] * std::pow(2.0, semitones / 12.0) < hz) ++below;
    }
    // A signal without voiced frames yields 0 instead of dividing by zero, so it never earns the
    // star in the HNR rows.
    return voiced ? static_cast<double>(below) / voiced : 0.0;
}

// The voiced frames whose estimate lies more than 50 cents off, with the time since the note's onset.
void listMisses(const Signal& signal, const Run& run) {
    const std::vector<Frame> frames = voicedFrames(signal, run);
    int missed = 0;
    for (const Frame& frame : frames) {
        const int f = frame.index;
        const double known = frame.known, estimate = frame.estimate;
        // An estimate of 453 Hz against a known 440 is about +50.4 cents, just a miss. The
        // logarithm needs a positive estimate; a frame without one gets NAN and still counts as
        // missed below.
        const double off = estimate > 0.0 ? 1200.0 * std::log2(estimate / known) : NAN;
        if (estimate > 0.0 && std::fabs(off) <= 50.0) continue;
        ++missed;
        int onset = -1, end = -1;
        // The last note in the list that starts at or before the frame's first sample wins, which
        // relies on the notes being in order of onset. With no such note both stay -1 and the
        // times print as NAN.
        for (const Note& note : signal.notes)
            if (note.onset <= f * kFrame) {
                onset = note.onset;
                end = note.end;
            }
        std::printf(
            "%s frame %4d at %6.3f s: known %7.2f Hz, estimate %7.2f Hz (%+7.0f cents), %5.1f ms after "
            "the onset, %5.1f ms before the end\n",
            signal.name.c_str(), f, f * kFrame / kRate, known, estimate, off,
            onset >= 0 ? 1000.0 * (f * kFrame - onset) / kRate : NAN,
            end >= 0 ? 1000.0 * (end - (f + 1) * kFrame) / kRate : NAN);
    }
    std::printf("%s: %d of %zu voiced frames missed\n", signal.name.c_str(), missed, frames.size());
}

} // namespace

int main(int argc, char** argv) {
    bool speech = true, hnr = true, misses = false;
    std::string only;
    // An unknown argument, or --only with no name after it, ends in the usage text and exit status
    // 2.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--no-speech") == 0)
            speech = false;
        else if (std::strcmp(argv[k], "--no-hnr") == 0)
            hnr = false;
        else if (std::strcmp(argv[k], "--misses") == 0)
            misses = true;
        else if (std::strcmp(argv[k], "--only") == 0 && k + 1 < argc)
            only = argv[++k];
        else {
            std::fprintf(stderr,
                         "usage: tolvane-measure [--no-speech] [--no-hnr] [--only NAME] [--misses]\n");
            return 2;
        }
    }
    const Mode modes[2] = {Mode::classic, Mode::refined};
    const std::string dir = temporaryDirectory();
    for (const Signal& signal : harnessSignals(speech)) {
        // A name that matches no signal is not an error: the loop skips them all and just the
        // closing line is printed.
        if (!only.empty() && signal.name != only) continue;
        if (misses) {
            // Run at interval 0, since this listing concerns just the tracker's estimates and not
            // a moved voice.
            listMisses(signal, runEngine(signal, Mode::refined, 0));
            continue;
        }
        std::printf("%s: %.2f s\n  %-34s%9s  %9s\n", signal.name.c_str(), signal.samples.size() / kRate, "",
                    "Classic", "Refined");
        Tracking t[2];
        double placement[2][8], harmonicity[2][8];
        int clicks[2] = {0, 0};
        double breath[2] = {NAN, NAN}, breathPass = NAN;
        // The order of this list is what ties Praat's results to their runs: the input first, then
        // eight files for Classic, then eight for Refined.
        std::vector<std::string> files{dir + "/" + signal.name + "-input.wav"};
        writeWav(files[0], signal.samples);
        for (int m = 0; m < 2; ++m) {
            for (int k = 0; k < 8; ++k) {
                const Run run = runEngine(signal, modes[m], kIntervals[k]);
                // Tracking is measured on the first interval's run alone, the one at -12, and
                // stands for the mode as a whole.
                if (k == 0) t[m] = measureTracking(signal, run);
                placement[m][k] = placementCents(signal, run, kIntervals[k]);
                if (kIntervals[k] == -5) clicks[m] = newClicks(signal.samples, run.output);
                if (kIntervals[k] == 3) breath[m] = breathDb(signal, run.output);
                const std::string file = dir + "/" + signal.name + "-" + modeName(modes[m]) + "-" +
                                         std::to_string(kIntervals[k]) + ".wav";
                // The name is listed even when nothing is written; the list is read only when HNR
                // is on.
                if (hnr) writeWav(file, run.output);
                files.push_back(file);
            }
        }
        // A negative breathStart marks a signal without a breath to measure. The extra run at +3
        // fills the "Pass" row.
        if (signal.breathStart >= 0)
            breathPass = breathDb(signal, runEngine(signal, Mode::refined, 3, true).output);
        std::vector<double> h = hnr ? praatHarmonicity(files) : std::vector<double>();
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < 8; ++k)
                harmonicity[m][k] = h.empty() ? NAN : h[static_cast<std::size_t>(1 + 8 * m + k)];

        std::printf("  %-34s%9d\n", "voiced frames", t[0].voicedFrames);
        row("tracker within 50 cents", t[0].within50, t[1].within50, "%9.4f");
        row("tracker within 20 cents", t[0].within20, t[1].within20, "%9.4f");
        row("octave errors (share of frames)", t[0].octaveErrors, t[1].octaveErrors, "%9.4f");
        row("lock on a note, median ms", t[0].lockMs, t[1].lockMs, "%9.1f");
        if (t[0].highNoteCents > 0.0 || t[1].highNoteCents > 0.0)
            row("notes at C6, worst median cents", t[0].highNoteCents, t[1].highNoteCents, "%9.1f");
        for (int k = 0; k < 8; ++k) {
            const std::string label = "placement error cents, " + std::to_string(kIntervals[k]);
            row(label.c_str(), placement[0][k], placement[1][k], "%9.1f");
        }
        if (!h.empty()) {
            std::printf("  %-34s%9.2f\n", "HNR of the input, dB", h[0]);
            for (int k = 0; k < 8; ++k) {
                // Praat's 75 Hz floor: a voice moved below it is not measured, only shown.
                const bool low = shareBelow(signal, kIntervals[k], 75.0) > 0.02;
                const std::string label =
                    "HNR minus input's, dB, " + std::to_string(kIntervals[k]) + (low ? " *" : "");
                // Subtracting the input's own HNR leaves the change made by the engine: a negative
                // number means the output is noisier than the input.
                row(label.c_str(), harmonicity[0][k] - h[0], harmonicity[1][k] - h[0], "%9.2f");
            }
        }
        row("new clicks at -5", clicks[0], clicks[1], "%9.0f");
        if (signal.breathStart >= 0) {
            row("breath in a harmony, dB", breath[0], breath[1], "%9.1f");
            std::printf("  %-34s%9s  %9.1f\n", "  the same, refined \"Pass\"", "", breathPass);
        }
        // Flushed per signal so that finished tables show up during a long run even when the
        // output goes to a pipe or file.
        std::fflush(stdout);
    }
    std::printf("* more than 2 %% of the voice lies below Praat's 75 Hz floor there: shown, not judged\n");
    return 0;
}
