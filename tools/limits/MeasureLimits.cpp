// tolvane-limits [PLUGIN]: measures what the musicians' guide states as the method's limits, on steady
// tones and on the synthetic sung voice, through the plug-in as the renderer runs it:
//  1. how well a harmony follows the singer as the sung note rises (an octave below, so that the
//     estimator's range holds the result): the share of 46 ms windows within 20 cents of the right note;
//  2. what a breath does: the harmony-only output level during noise, against the noise's own level;
//  3. how clean a harmony stays as it moves further from the voice: the harmonic-to-noise ratio of the
//     harmony alone at fixed intervals, set by MIDI notes;
//  4. the peaks of the stereo mix for a few settings, against full scale.
#include "HostSettings.h"
#include "PluginHost.h"
#include "Render.h"
#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tolvane;
using namespace tolvane::host;

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
// The default comes from the build; `main` replaces it before the first measurement, and `render`
// reads it on each call.
std::string pluginPath = TOLVANE_BUILT_PLUGIN;

AudioData mono(std::vector<float> samples) {
    AudioData a;
    a.channels = 1;
    a.sampleRate = kRate;
    a.samples = std::move(samples);
    return a;
}

// A sung-like tone: eight harmonics of falling level, peak about `level`, with a vibrato of
// +-`vibratoCents` at 5.5 Hz.
std::vector<float> tone(double hz, double seconds, double level = 0.3, double vibratoCents = 0.0) {
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed sample by sample because the vibrato changes the frequency all the
        // time; computing it as frequency times `t` would make the pitch swing grow with time. At
        // the top of a 30 cent vibrato the factor is 2^(30/1200), about 1.0175.
        phase +=
            2.0 * kPi * hz * std::pow(2.0, vibratoCents / 1200.0 * std::sin(2.0 * kPi * 5.5 * t)) / kRate;
        double v = 0.0;
        // Harmonics at or above half the sample rate are left out, since they would fold back as
        // false tones between the real ones.
        for (int h = 1; h <= 8 && h * hz < kRate / 2; ++h) {
            v += std::sin(h * phase + 0.3 * h) / h;
        }
        x[i] = static_cast<float>(level * v / 2.0);
    }
    return x;
}

AudioData render(const AudioData& input, const std::vector<std::pair<std::string, std::string>>& settings,
                 const std::vector<ScheduledMidi>& events = {}) {
    // Each call loads the plug-in afresh, so no setting, held note or audio tail from one
    // measurement reaches the next. The sample rate and block size are set before the settings,
    // and the settings before `start`. A plug-in that does not load or a setting that is refused
    // ends the whole program with code 2, since the remaining figures would mean nothing.
    PluginHost host;
    std::string error;
    if (!host.load(pluginPath, "", error)) {
        std::fprintf(stderr, "tolvane-limits: %s\n", error.c_str());
        std::exit(2);
    }
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    host.dispatch(effSetBlockSize, 0, 512);
    std::vector<HostSetting> list;
    for (const auto& s : settings) {
        HostSetting h;
        h.name = s.first;
        h.value = s.second;
        list.push_back(h);
    }
    std::vector<std::string> applied;
    if (!applySettings(host, list, applied, error)) {
        std::fprintf(stderr, "tolvane-limits: %s\n", error.c_str());
        std::exit(2);
    }
    host.start(kRate, 512);
    host.setOfflineProcessing(true);
    AudioData out = renderAudio(host, input, events, RenderOptions{});
    host.stop();
    host.unload();
    return out;
}

double db(double ratio) {
    // The floor keeps the logarithm finite: a silent output reads as -240 dB instead of minus
    // infinity.
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

// Energy at the harmonics of f0 (each +-15 Hz, Hann window) against everything else, in dB.
double harmonicToNoise(const std::vector<float>& x, double f0) {
    const size_t n = x.size();
    std::vector<double> w(n);
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends of the slice to zero, so that a tone which does not fit
        // a whole number of periods leaks little energy outside its own band. `total` is taken
        // after the window, as the band energies below are.
        w[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n)));
        total += w[i] * w[i];
    }
    const double binHz = kRate / static_cast<double>(n);
    double harmonic = 0.0;
    for (int h = 1; h * f0 < 5000.0; ++h) {
        // For 8192 samples a bin is about 5.38 Hz wide, so 220 Hz lies nearest bin 41 and `span`
        // is 3 + 1 = 4, giving bins 37 to 45. Bands must not overlap, or their energy would count
        // twice; at this length that needs an `f0` above roughly 50 Hz, and the lowest one used
        // here is 110 Hz.
        const long centre = std::lround(h * f0 / binHz), span = std::lround(15.0 / binHz) + 1;
        for (long k = centre - span; k <= centre + span; ++k) {
            // A plain Fourier sum for this one bin. Only the bins near harmonics are needed, so no
            // full transform is computed.
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double phase =
                    2.0 * kPi * static_cast<double>(k) * static_cast<double>(i) / static_cast<double>(n);
                re += w[i] * std::cos(phase);
                im -= w[i] * std::sin(phase);
            }
            // Dividing by `n` puts the bin's energy on the scale of `total`, the sum of squares
            // over time (Parseval's theorem), and so the two can be subtracted.
            harmonic += 2.0 * (re * re + im * im) / static_cast<double>(n); // both sides of the spectrum
        }
    }
    // What lies outside the bands counts as noise, including harmonics from 5000 Hz up. The floor
    // guards against a difference that rounding brings to zero or below.
    return 10.0 * std::log10(harmonic / std::max(total - harmonic, 1e-12));
}

void tracking() {
    std::printf(
        "1. harmony an octave below, alone (h1 \"Low Octave\", quantise 0), tones of 2 s, steady and with a\n"
        "   +-30 cent vibrato; error against the input's own pitch in the same window:\n");
    std::printf(
        "   sung note   Hz      within 20 cents: steady  vibrato   median error (cents): steady  vibrato\n");
    const struct {
        const char* name;
        double midi;
    } notes[] = {{"A2", 45}, {"A3", 57}, {"E4", 64}, {"A4", 69}, {"C5", 72}, {"D5", 74},
                 {"E5", 76}, {"G5", 79}, {"A5", 81}, {"B5", 83}, {"C6", 84}};
    for (const auto& note : notes) {
        const double hz = signals::midiToHz(note.midi);
        int share[2] = {0, 0};
        double median[2] = {0.0, 0.0};
        for (int vibrato = 0; vibrato < 2; ++vibrato) {
            // Run 0 is the steady tone and run 1 the one with vibrato; the same index picks the
            // column in `share` and `median`.
            const AudioData in = mono(tone(hz, 2.0, 0.3, vibrato ? 30.0 : 0.0));
            const AudioData out = render(
                in, {{"direct", "off"}, {"h1", "on"}, {"h1 scale", "Low Octave"}, {"h1 quantise", "0"}});
            int good = 0, count = 0;
            std::vector<double> errors;
            // The harmony trails the voice by up to one and a half periods: compare with the input a little
            // earlier.
            const size_t lag = static_cast<size_t>(1.5 * kRate / hz);
            // Starts half a second in, past the onset. Windows of 2048 samples (46 ms) overlap by
            // half, and those that would run past the end of the output are left out. The start
            // also keeps `at - lag` from going below zero: the longest lag, for A2 at 110 Hz, is
            // 601 samples.
            for (size_t at = 22050; at + 2048 <= static_cast<size_t>(out.frames()); at += 1024, ++count) {
                const std::vector<float> w = channelSlice(out, 0, static_cast<long>(at), 2048),
                                         v = channelSlice(in, 0, static_cast<long>(at - lag), 2048);
                const double sung =
                    signals::estimatePitchHz(v.data(), static_cast<int>(v.size()), kRate, 40.0, 2000.0);
                const double got =
                    signals::estimatePitchHz(w.data(), static_cast<int>(w.size()), kRate, 40.0, 2000.0);
                // The right pitch is half of what was measured in the input, not half of the
                // nominal note, so the vibrato itself is not counted as an error. A window where
                // either pitch is not found counts as a full octave off, a sure miss.
                const double cents =
                    got > 0.0 && sung > 0.0 ? std::fabs(signals::centsBetween(got, sung / 2.0)) : 1200.0;
                good += cents <= 20.0;
                errors.push_back(cents);
            }
            std::sort(errors.begin(), errors.end());
            // Integer division rounds down: 62 good windows of 63 print as 98 %.
            share[vibrato] = 100 * good / std::max(count, 1);
            median[vibrato] = errors[errors.size() / 2];
        }
        std::printf(
            "   %-4s     %7.1f                   %3d %%    %3d %%                        %4.0f     %4.0f\n",
            note.name, hz, share[0], share[1], median[0], median[1]);
    }
}

void breath() {
    // 1 s of A3, 0.5 s of breath-like noise at the tone's level, 1 s of A3.
    std::vector<float> x = tone(220.0, 1.0);
    const double level = signals::rms(x);
    // A fixed seed gives the same noise on each run, so figures can be compared between builds.
    unsigned state = 1;
    for (int i = 0; i < 22050; ++i) {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits, the least random ones of such a generator, leaves 24 bits,
        // which map to -1 up to just under 1: 12582912 / 8388608 - 1 = 0.5. Evenly spread values
        // in that range have an RMS of 1/sqrt(3), so the factor sqrt(3) brings the noise to the
        // tone's RMS.
        x.push_back(
            static_cast<float>(level * std::sqrt(3.0) * (static_cast<double>(state >> 8) / 8388608.0 - 1.0)));
    }
    const std::vector<float> after = tone(220.0, 1.0);
    x.insert(x.end(), after.begin(), after.end());
    const AudioData out =
        render(mono(x), {{"direct", "off"}, {"h1", "on"}, {"h1 scale", "High 5th|Modal 1"}, {"h1 pan", "0"}});
    // The noise fills samples 44100 to 66150. The slice runs from 48510 to 61740, leaving 0.1 s at
    // each end so that the changes from and to the note stay out of the figure. Dividing by 0.7071
    // takes out the 3 dB that a centred pan costs each channel.
    const double noiseIn = level,
                 noiseOut = signals::rms(channelSlice(out, 0, 44100 + 4410, 22050 - 8820)) / 0.7071;
    const double toneOut = signals::rms(channelSlice(out, 0, 22050, 22050)) / 0.7071;
    std::printf("\n2. a breath between two notes, harmony alone (h1 \"High 5th|Modal 1\"):\n");
    std::printf(
        "   harmony during the note %+.1f dB, during the breath %+.1f dB, against the input's level\n",
        db(toneOut / level), db(noiseOut / noiseIn));
}

void roughness() {
    std::printf("\n3. harmony alone at fixed intervals (h1 \"MIDI\"), from a steady A3 (220 Hz):\n");
    std::printf("   interval (semitones)   harmonic-to-noise ratio (dB)\n");
    const std::vector<float> x = tone(220.0, 2.0);
    // The same second and length as the slices of the output below, so the input's own figure is
    // the yardstick for the harmonies.
    const std::vector<float> dryWindow(x.begin() + 44100, x.begin() + 44100 + 8192);
    std::printf("   the input itself       %.1f\n", harmonicToNoise(dryWindow, 220.0));
    for (int shift : {12, 7, 4, 3, 0, -3, -5, -7, -9, -12}) {
        ScheduledMidi on;
        // A note-on on the first MIDI channel: 57 is A3, the sung note, so +12 sends 69 and -12
        // sends 45. No note-off follows, so the harmony is held to the end of the render.
        on.bytes[0] = 0x90;
        on.bytes[1] = static_cast<uint8_t>(57 + shift);
        on.bytes[2] = 100;
        const AudioData out =
            render(mono(x), {{"direct", "off"}, {"h1", "on"}, {"h1 scale", "MIDI"}, {"h1 pan", "0"}}, {on});
        std::printf("   %+3d                    %.1f\n", shift,
                    harmonicToNoise(channelSlice(out, 0, 44100, 8192), signals::midiToHz(57 + shift)));
    }
}

void peaks() {
    std::printf("\n4. peaks of the stereo mix, the synthetic sung voice peaking at -6 dBFS:\n");
    const signals::SyntheticVoice voice;
    const AudioData input = mono(voice.samples());
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases{
        {"direct voice alone (the first preset)", {}},
        {"direct, third above and sixth below at 0 dB",
         {{"key", "C"},
          {"h1", "on"},
          {"h1 scale", "High 3rd|Modal 1"},
          {"h2", "on"},
          {"h2 scale", "Low 3rd|Modal 1"}}},
        {"the same, harmonies at -6 dB, random 20",
         {{"key", "C"},
          {"h1", "on"},
          {"h1 scale", "High 3rd|Modal 1"},
          {"h1 level", "-6"},
          {"h1 random", "20"},
          {"h1 pan", "-30"},
          {"h2", "on"},
          {"h2 scale", "Low 3rd|Modal 1"},
          {"h2 level", "-6"},
          {"h2 random", "20"},
          {"h2 pan", "30"}}},
        {"direct, dual and four harmonies at 0 dB",
         {{"key", "C"},
          {"dual", "on"},
          {"h1", "on"},
          {"h1 scale", "High 3rd|Modal 1"},
          {"h2", "on"},
          {"h2 scale", "Low 3rd|Modal 1"},
          {"h3", "on"},
          {"h3 scale", "High 5th|Modal 1"},
          {"h4", "on"},
          {"h4 scale", "Low 5th|Modal 1"}}},
    };
    double inputPeak = 0.0;
    for (float v : input.samples) {
        inputPeak = std::max(inputPeak, static_cast<double>(std::fabs(v)));
    }
    std::printf("   input peak %+.1f dBFS\n", db(inputPeak));
    for (const auto& c : cases) {
        const AudioData out = render(input, c.second);
        double peak = 0.0;
        // Runs over the samples of both channels, so the louder side decides. The samples are
        // floats, and a mix beyond full scale shows as a figure above 0 dBFS.
        for (float v : out.samples) {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
        }
        std::printf("   %-48s peak %+.1f dBFS\n", c.first.c_str(), db(peak));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("usage: tolvane-limits [PLUGIN]\n"
                    "Measures the limits the musicians' guide states (how a harmony follows a rising voice,\n"
                    "what a breath does, how clean a harmony stays further from the voice, the mix's peaks)\n"
                    "through PLUGIN, by default the plug-in built beside it.\n");
        return 0;
    }
    // Anything else that begins with a dash is refused here, so a mistyped option is not taken for
    // a plug-in path.
    if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: tolvane-limits [PLUGIN] (see --help)\n");
        return 2;
    }
    if (argc > 1) {
        pluginPath = argv[1];
    }
    // Each part prints its own figures and none is judged, so the exit code is 0 whatever they
    // are.
    tracking();
    breath();
    roughness();
    peaks();
    return 0;
}
