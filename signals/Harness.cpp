/*
 * Makes sung test signals whose pitch is known, runs them through CorinEngine and scores the
 * result. harnessSignals gathers the signals, which carry samples, a true pitch per sample in f0
 * (0 where unvoiced) and note bounds. runEngine turns one into output plus a tracked pitch per
 * sample, and the pitch measures hold these against the signal's f0 and notes, so a Run has to be
 * scored with the Signal it came from. Without espeak-ng or praat the speech signal and the
 * harmonicity values are absent and the rest still works. Files for those programs share the one
 * directory of temporaryDirectory.
 */
#include "Harness.h"

#include "CorinEngine.h"
#include "EngineControl.h"
#include "HarmonyData.h"
#include "PitchTrack.h"
#include "RefinedEngine.h"
#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace tolvane {
namespace harness {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Xorshift generator: a given seed yields the same sequence in every run.
class Random {
public:
    // A zero state would stay zero under the shifts and XORs, so seed 0 is replaced by a nonzero
    // constant.
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    // Steps the state and returns its upper 24 bits over 2^24, so the result lies in [0, 1) and
    // never reaches 1.
    double uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ >> 8) * (1.0 / 16777216.0);
    }

private:
    std::uint32_t state_;
};

// The resonances of an open vowel, moving slowly between two, over a little energy everywhere.
double vowelGain(double f, double mix) {
    const double a[3] = {730, 1090, 2440}, o[3] = {570, 840, 2410}, bw[3] = {90, 110, 160},
                 g[3] = {1.0, 0.5, 0.25};
    double sum = 0.05;
    for (int k = 0; k < 3; ++k) {
        // mix runs from 0 to 1 between the two sets of centres: at 0.5 the first resonance sits at
        // 650 Hz, halfway from 730 to 570.
        const double fc = a[k] + (o[k] - a[k]) * mix;
        // Distance in half bandwidths; at d = 1 a resonance has fallen to 1/sqrt(2) of its peak.
        // For the first one at mix 0 that is at 775 Hz, 45 Hz above 730.
        const double d = (f - fc) / (0.5 * bw[k]);
        sum += g[k] / std::sqrt(1.0 + d * d);
    }
    return sum;
}

// Sorts its own copy, so the caller's order stays. An even count gives the mean of the middle two,
// 2.5 for {1, 2, 3, 4}; an empty list gives NaN.
double median(std::vector<double> v) {
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Signed distance: 1200 is an octave above the reference, -100 a semitone below. Both values must
// be positive, so callers test an estimate for > 0 first.
double cents(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

// The shell's command -v exits with 0 when it finds the name, which goes into the command line as
// it is and so has to be a plain word.
bool haveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

Signal fromSyntheticVoice(const std::string& name, std::uint32_t seed, double noteSeconds) {
    signals::SyntheticVoiceOptions options;
    options.seed = seed;
    options.noteSeconds = noteSeconds;
    const signals::SyntheticVoice voice(options);
    Signal s;
    s.name = name;
    s.samples = voice.samples();
    s.f0 = voice.f0();
    for (const auto& n : voice.notes()) s.notes.push_back({n.onset, n.steady, n.end});
    return s;
}

// Walks the RIFF chunks to the first data chunk and scales its samples to [-1, 1). The format
// chunk is not examined, so the file must hold mono 16-bit PCM. An unreadable file or one without
// a data chunk gives an empty vector.
std::vector<float> readWav16(const std::string& path) {
    std::vector<float> out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The chunks begin after the 12 bytes of RIFF tag, file size and WAVE tag.
    std::size_t p = 12;
    while (p + 8 <= bytes.size()) {
        const std::string id(bytes.data() + p, 4);
        std::uint32_t size = 0;
        for (int k = 0; k < 4; ++k)
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[p + 4 + k])) << (8 * k);
        if (id == "data") {
            // Stops at the end of the chunk or of the file, whichever comes first, so a stated
            // size beyond the file yields the samples present.
            for (std::size_t i = p + 8; i + 1 < p + 8 + size && i + 1 < bytes.size(); i += 2) {
                const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
                out.push_back(static_cast<float>(v) / 32768.0f);
            }
            break;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a chunk of 5
        // bytes moves p by 14.
        p += 8 + size + (size & 1);
    }
    return out;
}

// The speech voice's sung contour at t seconds: notes of A3..C5 of 0.33 s, each reached by a glide of
// 50 ms, under a vibrato of 35 cents at 5.5 Hz.
double sungContourHz(double t) {
    const double notes[] = {57, 60, 64, 62, 65, 69, 67, 72, 69, 64, 62, 60};
    const double position = t / 0.33;
    // The last note holds past its end: twelve notes cover 3.96 s, and t = 4.2 gives position
    // 12.7, which is held to index 11.
    const int n = std::min(11, static_cast<int>(position));
    const double inNote = position - n;
    double note = notes[n];
    if (n > 0 && inNote < 0.15) {
        // A raised cosine from the previous note: g = 0 gives the old pitch, 0.5 the midpoint, 1
        // the new pitch, with no slope at either end.
        const double g = inNote / 0.15;
        note = notes[n - 1] + (notes[n] - notes[n - 1]) * 0.5 * (1.0 - std::cos(kPi * g));
    }
    note += 0.35 * std::sin(2.0 * kPi * 5.5 * t);
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// espeak-ng speaks a sentence; praat moves its voiced parts onto a sung contour by overlap-add and
// writes the voiced stretches of the result. Empty when either program is missing or fails.
Signal speechSignal() {
    Signal s;
    s.name = "speech";
    if (!haveProgram("espeak-ng") || !haveProgram("praat")) {
        std::fprintf(stderr, "harness: espeak-ng or praat missing, no resynthesised speech\n");
        return s;
    }
    const std::string dir = temporaryDirectory();
    const std::string spoken = dir + "/spoken.wav", sung = dir + "/sung.wav", vuv = dir + "/voiced.txt";
    const std::string contour = dir + "/contour.txt", script = dir + "/resynth.praat";
    // The paths go into the commands unquoted, which works because they lie in temporaryDirectory
    // and hold no spaces.
    std::string command = "espeak-ng -v en+f3 -s 110 -w " + spoken +
                          " 'we are all made of dreams and we sing along the way home' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return s;
    {
        // The enclosing block closes the stream, so the contour is on disk before praat reads it.
        // Its 800 points, 5 ms apart, end at 3.995 s.
        std::ofstream c(contour);
        for (int k = 0; k < 800; ++k) {
            const double t = 0.005 * k;
            c << t << ' ' << sungContourHz(t) << '\n';
        }
    }
    {
        // Besides the sung WAV, the script writes the start and end of each interval labelled V,
        // one pair per line, as the loop over `voiced` reads them. Voicing is found on the spoken
        // sound; replacing the pitch tier leaves the timing alone, so the times hold for the sung
        // result too.
        std::ofstream p(script);
        p << "form Resynthesise\n sentence In\n sentence Contour\n sentence Out\n sentence Vuv\nendform\n"
             "sound = Read from file: in$\n"
             "resampled = Resample: 44100, 50\n"
             "manipulation = To Manipulation: 0.01, 75, 600\n"
             "pulses = Extract pulses\n"
             "grid = To TextGrid (vuv): 0.02, 0.01\n"
             "n = Get number of intervals: 1\n"
             "writeFile: vuv$, \"\"\n"
             "for i to n\n"
             "  label$ = Get label of interval: 1, i\n"
             "  if label$ = \"V\"\n"
             "    t0 = Get start time of interval: 1, i\n"
             "    t1 = Get end time of interval: 1, i\n"
             "    appendFileLine: vuv$, fixed$(t0, 5), \" \", fixed$(t1, 5)\n"
             "  endif\n"
             "endfor\n"
             "selectObject: resampled\n"
             "duration = Get total duration\n"
             "tier = Create PitchTier: \"sung\", 0, duration\n"
             "lines = Read Strings from raw text file: contour$\n"
             "m = Get number of strings\n"
             "for i to m\n"
             "  selectObject: lines\n"
             "  line$ = Get string: i\n"
             "  t = number(extractWord$(line$, \"\"))\n"
             "  hz = number(extractWord$(line$, \" \"))\n"
             "  selectObject: tier\n"
             "  Add point: t, hz\n"
             "endfor\n"
             "selectObject: manipulation, tier\n"
             "Replace pitch tier\n"
             "selectObject: manipulation\n"
             "result = Get resynthesis (overlap-add)\n"
             "Scale peak: 0.5\n"
             "Save as WAV file: out$\n";
    }
    command =
        "praat --run " + script + " " + spoken + " " + contour + " " + sung + " " + vuv + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "harness: praat could not resynthesise the speech\n");
        return s;
    }
    s.samples = readWav16(sung);
    // Starts as unvoiced throughout; samples outside the stretches read below keep 0 and so stay
    // out of the pitch scores.
    s.f0.assign(s.samples.size(), 0.0);
    std::ifstream voiced(vuv);
    double t0, t1;
    while (voiced >> t0 >> t1) {
        // A little inside each voiced stretch, where the pulses carry the contour.
        const int a = static_cast<int>((t0 + 0.02) * kRate), b = static_cast<int>((t1 - 0.02) * kRate);
        for (int i = std::max(0, a); i < b && i < static_cast<int>(s.samples.size()); ++i) {
            // The true pitch is the contour praat was given, not a measurement of its result.
            s.f0[static_cast<std::size_t>(i)] = sungContourHz(i / kRate);
        }
        // A stretch becomes a note if more than 50 ms remain after trimming: 1.00 to 1.08 s
        // shrinks to 40 ms, so it fills f0 but adds no note.
        if (b > a + static_cast<int>(0.05 * kRate)) s.notes.push_back({a, a, b});
    }
    return s;
}

} // namespace

// Lays out the notes in time, sums their harmonics, scales the whole to the phrase's level, then
// adds the breath and the background noise. The breath follows the scaling because its loudness is
// taken from the finished note. phrase.seconds needs an entry for every note.
Signal renderPhrase(const std::string& name, const Phrase& phrase) {
    Signal s;
    s.name = name;
    // The fixed seed makes the same phrase give the same samples each time.
    Random rng(7);
    const int lead = static_cast<int>(0.1 * kRate);
    const std::size_t count = phrase.notes.size();
    std::vector<int> starts(count), ends(count);
    int t = lead;
    for (std::size_t k = 0; k < count; ++k) {
        starts[k] = t;
        t += static_cast<int>(phrase.seconds[k] * kRate);
        ends[k] = t;
        // The breath takes time of its own, so the next note's start no longer equals this one's
        // end. The synthesis loop recognises silence by that comparison.
        if (static_cast<int>(k) == phrase.breathAfter) {
            s.breathStart = t;
            t += static_cast<int>(phrase.breathSeconds * kRate);
            s.breathEnd = t;
        }
    }
    const int total = t + lead;
    s.samples.assign(static_cast<std::size_t>(total), 0.0f);
    s.f0.assign(static_cast<std::size_t>(total), 0.0);
    double phase = 0.0, vibrato = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const bool fromSilence = k == 0 || starts[k] != ends[k - 1];
        const bool intoSilence = k + 1 == count || starts[k + 1] != ends[k];
        const double interval = fromSilence ? 0.0 : std::fabs(phrase.notes[k] - phrase.notes[k - 1]);
        // The longer of a fixed time and a time growing with the interval: a leap of 5 semitones
        // takes at least 5 times glidePerSemitone.
        const int glide =
            static_cast<int>(std::max(phrase.glideSeconds, interval * phrase.glidePerSemitone) * kRate);
        // A note out of silence has no pitch to glide from and is steady at once. This also keeps
        // the glide branch, which reads notes[k - 1], from running for the first note.
        const int steady = fromSilence ? starts[k] : starts[k] + glide;
        s.notes.push_back({starts[k], steady, ends[k]});
        // Between joined notes the phase runs on, since a restart would put a step into the
        // waveform.
        if (fromSilence) phase = 0.0;
        for (int i = starts[k]; i < ends[k]; ++i) {
            double note = phrase.notes[k];
            if (i < steady) {
                // The half sample centres the steps: a glide of 4 samples gives g = 0.125, 0.375,
                // 0.625, 0.875.
                const double g = (i - starts[k] + 0.5) / glide;
                note = phrase.notes[k - 1] +
                       (phrase.notes[k] - phrase.notes[k - 1]) * 0.5 * (1.0 - std::cos(kPi * g));
            }
            vibrato += 2.0 * kPi * 5.5 / kRate;
            // The depth grows from 0 to vibratoCents over the note's first 150 ms; the vibrato's
            // phase runs on from note to note.
            note += std::min(1.0, (i - starts[k]) / (0.15 * kRate)) * phrase.vibratoCents / 100.0 *
                    std::sin(vibrato);
            const double hz = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
            s.f0[static_cast<std::size_t>(i)] = hz;
            double envelope = 1.0;
            // Fades of 20 ms in and 30 ms out apply next to silence; joined notes keep their full
            // level where they meet.
            if (fromSilence) envelope = std::min(1.0, (i - starts[k]) / (0.02 * kRate));
            if (intoSilence) envelope = std::min(envelope, (ends[k] - i) / (0.03 * kRate));
            // Adding up the phase from each sample's own pitch keeps the wave continuous under
            // glide and vibrato.
            phase += 2.0 * kPi * hz / kRate;
            if (phase > 2.0 * kPi) phase -= 2.0 * kPi;
            // The bound lies under half the sample rate, so no harmonic aliases. Where 5000 Hz is
            // the limit, a pitch of 440 Hz gets 11 harmonics (5000 / 440 = 11.4).
            const double limit = phrase.sawtooth ? 0.45 * kRate : std::min(5000.0, 0.45 * kRate);
            const int harmonics = std::max(1, static_cast<int>(limit / hz));
            // The recurrence sin((h+1)x) = 2 cos(x) sin(hx) - sin((h-1)x) gives each further
            // harmonic from the two before it without another sine call. It starts from sin(0) = 0
            // and sin(x).
            const double c2 = 2.0 * std::cos(phase);
            double previous = 0.0, current = std::sin(phase), sum = 0.0;
            const double mix = static_cast<double>(i - starts[k]) / (ends[k] - starts[k]);
            for (int h = 1; h <= harmonics; ++h) {
                const double a =
                    phrase.sawtooth ? 1.0 / h : vowelGain(h * hz, mix) / (static_cast<double>(h) * h);
                sum += a * current;
                const double next = c2 * current - previous;
                previous = current;
                current = next;
            }
            s.samples[static_cast<std::size_t>(i)] = static_cast<float>(sum * envelope);
        }
    }
    float peak = 0.0f;
    for (float v : s.samples) peak = std::max(peak, std::fabs(v));
    // A phrase that is all zero gets scale 0 instead of a division by zero.
    const double scale = peak > 0.0f ? phrase.level / peak : 0.0;
    for (auto& v : s.samples) v = static_cast<float>(v * scale);
    if (s.breathStart >= 0) {
        // Band-limited noise (a few hundred Hz to a few kHz) at breathDb under the note before.
        const Note& before = s.notes[static_cast<std::size_t>(phrase.breathAfter)];
        double energy = 0.0;
        for (int i = before.steady; i < before.end; ++i)
            energy += static_cast<double>(s.samples[static_cast<std::size_t>(i)]) *
                      s.samples[static_cast<std::size_t>(i)];
        const double noteRms = std::sqrt(energy / std::max(1, before.end - before.steady));
        std::vector<double> noise(static_cast<std::size_t>(s.breathEnd - s.breathStart));
        double low = 0.0, high = 0.0, power = 0.0;
        for (auto& v : noise) {
            const double white = rng.uniform() - 0.5;
            // Two one-pole filters: `low` smooths the white noise, `high` follows the slow part of
            // that, and their difference keeps the band between.
            low += 0.35 * (white - low);
            high += 0.05 * (low - high);
            v = low - high;
            power += v * v;
        }
        const double rms = std::sqrt(power / static_cast<double>(noise.size()));
        // Brings the noise's own RMS to the note's, moved by breathDb: -20 makes it a tenth of the
        // note's RMS.
        const double gain = noteRms * std::pow(10.0, phrase.breathDb / 20.0) / std::max(rms, 1e-12);
        const int fade = static_cast<int>(0.03 * kRate);
        for (std::size_t i = 0; i < noise.size(); ++i) {
            const int n = static_cast<int>(i);
            const double envelope =
                std::min({1.0, n / static_cast<double>(fade),
                          (static_cast<int>(noise.size()) - n) / static_cast<double>(fade)});
            s.samples[static_cast<std::size_t>(s.breathStart) + i] +=
                static_cast<float>(noise[i] * gain * envelope);
        }
    }
    // Added after the scaling and over the whole length, lead and breath included, so phrase.noise
    // is the absolute peak of the background whatever the level.
    for (auto& v : s.samples) v += static_cast<float>((rng.uniform() - 0.5) * 2.0 * phrase.noise);
    return s;
}

// The list has a fixed order and fixed parameters. Speech comes last because it can be missing, so
// the places of the others do not depend on it.
std::vector<Signal> harnessSignals(bool withSpeech) {
    std::vector<Signal> list;
    list.push_back(fromSyntheticVoice("voice", 1, 0.55));
    list.push_back(fromSyntheticVoice("voice-b", 7, 0.4));
    Phrase high;
    // Reaches note 84, C6, so that measureTracking has high notes to score.
    high.notes = {69, 72, 76, 79, 81, 84, 81, 79, 84, 76, 72};
    high.seconds.assign(high.notes.size(), 0.45);
    list.push_back(renderPhrase("high", high));
    Phrase low;
    low.notes = {38, 41, 43, 45, 48, 50, 45, 41, 38};
    low.seconds.assign(low.notes.size(), 0.5);
    list.push_back(renderPhrase("low", low));
    Phrase saw;
    saw.notes = {60, 64, 67, 72, 76, 79, 84, 79, 72, 67};
    saw.seconds.assign(saw.notes.size(), 0.4);
    saw.sawtooth = true;
    saw.vibratoCents = 30.0;
    saw.level = 0.3;
    list.push_back(renderPhrase("saw", saw));
    // The copy keeps the sawtooth, vibrato and level; the notes and their lengths are replaced.
    Phrase sawLow = saw;
    sawLow.notes = {40, 45, 47, 52, 55, 52, 47};
    sawLow.seconds.assign(sawLow.notes.size(), 0.45);
    list.push_back(renderPhrase("saw-low", sawLow));
    Phrase breath;
    breath.notes = {57, 60, 64};
    breath.seconds = {0.8, 0.8, 0.6};
    // An index into notes: the breath falls between the first and the second.
    breath.breathAfter = 0;
    list.push_back(renderPhrase("breath", breath));
    if (withSpeech) {
        Signal speech = speechSignal();
        if (!speech.samples.empty()) list.push_back(std::move(speech));
    }
    return list;
}

const char* modeName(Mode mode) {
    return mode == Mode::classic ? "Classic" : "Refined";
}

// Turns on all four gains, random and quantize for each of the five voices, with the left and
// right gains unequal. Formant spreads from -20 at voice 0 to 20 at voice 4 and is 0 at voice 2.
void setEveryPath(CorinEngine& e) {
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        e.setControl(EngineControl::priGainLeft, f, 0.4f);
        e.setControl(EngineControl::priGainRight, f, 0.6f);
        e.setControl(EngineControl::secGainLeft, f, 0.6f);
        e.setControl(EngineControl::secGainRight, f, 0.4f);
        e.setControl(EngineControl::random, f, 40.0f);
        e.setControl(EngineControl::formant, f, 10.0f * static_cast<float>(v - 2));
        e.setControl(EngineControl::quantize, f, 50.0f);
    }
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    e.setScale(1, values, kScaleGap);
}

// Runs one voice with the same shift on every note, so the expected output pitch is f0 times
// 2^(semitones/12), which placementCents relies on. `block` must be positive, or the loop would
// not advance.
Run runEngine(const Signal& signal, Mode mode, int semitones, bool unvoicedPass, int block) {
    CorinEngine engine;
    engine.init(static_cast<float>(kRate));
    for (int v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        // Voice 1 alone sounds, on the left; the right buffer is there to take the second channel
        // and is not kept.
        engine.setControl(EngineControl::priGainLeft, f, v == 1 ? 1.0f : 0.0f);
        engine.setControl(EngineControl::priGainRight, f, 0.0f);
        engine.setControl(EngineControl::secGainLeft, f, 0.0f);
        engine.setControl(EngineControl::secGainRight, f, 0.0f);
        engine.setControl(EngineControl::random, f, 0.0f);
        engine.setControl(EngineControl::formant, f, 0.0f);
        engine.setControl(EngineControl::quantize, f, 0.0f);
    }
    int values[12];
    for (int& v : values) v = semitones;
    engine.setScale(1, values, 1000);
    engine.setControl(EngineControl::engine, mode == Mode::refined ? 1.0f : 0.0f, 0.0f);
    engine.setControl(EngineControl::unvoiced, unvoicedPass ? 1.0f : 0.0f, 0.0f);
    engine.prepare();
    engine.reset();

    Run run;
    const int n = static_cast<int>(signal.samples.size());
    run.output.assign(static_cast<std::size_t>(n), 0.0f);
    std::vector<float> right(static_cast<std::size_t>(block));
    for (int i = 0; i < n; i += block) {
        // The last call takes what is left: 1000 samples in blocks of 256 end with one of 232.
        const int m = std::min(block, n - i);
        engine.process(m, signal.samples.data() + i, 1, run.output.data() + i, right.data(), 1);
        // 0 stands for no estimate, and the measures test for > 0. Both trackers give a period in
        // samples, hence kRate over it.
        double hz = 0.0;
        if (mode == Mode::classic) {
            const PitchTrack& t = *engine.tracker();
            if (!t.unvoiced && t.period > 0.0f) hz = kRate / t.period;
        } else {
            const refined::RefinedTracker& t = engine.refinedEngine()->tracker();
            if (t.voiced()) hz = kRate / t.period();
        }
        // The estimate as of the end of each call.
        for (int k = 0; k < m; ++k) run.trackHz.push_back(hz);
    }
    return run;
}

// Keeps the frames voiced from first to last sample, so one that crosses into silence is not
// scored, and drops an incomplete frame at the end. The true pitch is read at the frame's middle.
std::vector<Frame> voicedFrames(const Signal& signal, const Run& run) {
    std::vector<Frame> frames;
    const int n = static_cast<int>(signal.samples.size());
    // run.trackHz holds per sample the estimate as of the end of the call holding it; the value at a
    // frame's last sample is the frame's.
    for (int f = 0; (f + 1) * kFrame <= n; ++f) {
        bool voiced = true;
        for (int i = f * kFrame; i < (f + 1) * kFrame && voiced; ++i)
            voiced = signal.f0[static_cast<std::size_t>(i)] > 0.0;
        if (!voiced) continue;
        frames.push_back({f, signal.f0[static_cast<std::size_t>(f * kFrame + kFrame / 2)],
                          run.trackHz[static_cast<std::size_t>((f + 1) * kFrame - 1)]});
    }
    return frames;
}

// The shares are taken over all voiced frames, so a frame without an estimate lowers within50 and
// within20 but is no octave error. Lock time and high-note error come from the notes; without
// notes lockMs is NaN.
Tracking measureTracking(const Signal& signal, const Run& run) {
    Tracking r;
    int inside = 0, close = 0, closer = 0, octave = 0;
    for (const Frame& frame : voicedFrames(signal, run)) {
        ++inside;
        const double known = frame.known;
        const double estimate = frame.estimate;
        if (!(estimate > 0.0)) continue;
        const double e = cents(estimate, known);
        if (std::fabs(e) <= 50.0) ++close;
        if (std::fabs(e) <= 20.0) ++closer;
        // An error of 1230 cents rounds to one octave and lies 30 cents from it, so it counts. One
        // of 700 also rounds to one octave but lies 500 away, so it does not.
        const double octaves = std::round(e / 1200.0);
        if (octaves != 0.0 && std::fabs(e - 1200.0 * octaves) <= 150.0) ++octave;
    }
    r.voicedFrames = inside;
    if (inside > 0) {
        r.within50 = static_cast<double>(close) / inside;
        r.within20 = static_cast<double>(closer) / inside;
        r.octaveErrors = static_cast<double>(octave) / inside;
    }
    std::vector<double> locks;
    for (const Note& note : signal.notes) {
        int locked = -1;
        const int hold = kFrame * 2;
        // The lock is the first sample from which the track stays within 50 cents for two frames,
        // checked at every seventh sample. Track and truth are compared at the same sample, so the
        // tracker's delay is part of the lock time.
        for (int t = note.onset; t + hold <= note.end && locked < 0; ++t) {
            bool ok = true;
            for (int k = t; k < t + hold && ok; k += 7) {
                const double e = run.trackHz[static_cast<std::size_t>(k)];
                ok = e > 0.0 && signal.f0[static_cast<std::size_t>(k)] > 0.0 &&
                     std::fabs(cents(e, signal.f0[static_cast<std::size_t>(k)])) <= 50.0;
            }
            if (ok) locked = t;
        }
        // A note that never locks counts with its whole length, so a failure raises the median
        // instead of dropping out of it.
        locks.push_back(1000.0 * ((locked < 0 ? note.end : locked) - note.onset) / kRate);
        // Notes at or above C6 (1046.5 Hz): the median error of their frames after the first 50 ms.
        const double middle = signal.f0[static_cast<std::size_t>((note.steady + note.end) / 2)];
        // The margin of 60 cents puts the bound near 1010.9 Hz, so a C6 whose vibrato dips at its
        // middle sample is still included.
        if (middle >= 1046.5 * std::pow(2.0, -0.6 / 12.0)) {
            std::vector<double> errors;
            for (int t = note.steady + static_cast<int>(0.05 * kRate); t < note.end; t += kFrame) {
                const double e = run.trackHz[static_cast<std::size_t>(t)];
                errors.push_back(e > 0.0 ? std::fabs(cents(e, signal.f0[static_cast<std::size_t>(t)]))
                                         : 1200.0);
            }
            // The worst high note decides. A missing estimate went in as 1200 cents, a full
            // octave.
            if (!errors.empty()) r.highNoteCents = std::max(r.highNoteCents, median(errors));
        }
    }
    r.lockMs = median(locks);
    return r;
}

// Measures the pitch of the output itself and returns its median distance in cents from the
// shifted input pitch. Estimates are made once, because a lag changes only the input moment they
// are held against. Infinity means that no frame could be scored.
double placementCents(const Signal& signal, const Run& run, int semitones) {
    const int n = static_cast<int>(signal.samples.size());
    const double factor = std::pow(2.0, semitones / 12.0);
    std::vector<int> centres;
    std::vector<double> estimates;
    for (int f = 0; (f + 1) * kFrame <= n; ++f) {
        const int centre = f * kFrame + kFrame / 2;
        const double known = signal.f0[static_cast<std::size_t>(centre)];
        if (!(known > 0.0)) continue;
        const double target = known * factor;
        // With a known 220 Hz and 12 semitones the target is 440 and the search runs from 264 to
        // 704, so an octave either way, 220 or 880, is out of range.
        const double minHz = target * 0.6, maxHz = target * 1.6;
        // Three periods of the lowest pitch searched, but at least 1024 samples; a frame whose
        // window would pass either end of the signal is skipped.
        const int window = std::max(1024, static_cast<int>(3.0 * kRate / minHz));
        const int from = centre - window / 2;
        if (from < 0 || from + window > n) continue;
        const double hz =
            signals::estimatePitchHz(run.output.data() + from, window, kRate, minHz, maxHz, 0.3);
        centres.push_back(centre);
        estimates.push_back(hz);
    }
    // The voice lags the input by a few periods: the lag (0..40 ms) that fits best is taken.
    double best = std::numeric_limits<double>::infinity();
    for (int lag = 0; lag <= static_cast<int>(0.04 * kRate); lag += 22) {
        std::vector<double> errors;
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const int t = centres[k] - lag;
            if (t < 0) continue;
            // The input frame at the lagged place must be voiced throughout, so the set of frames
            // scored can differ from lag to lag.
            bool voiced = true;
            for (int i = std::max(0, centres[k] - kFrame / 2 - lag);
                 i < centres[k] + kFrame / 2 - lag && voiced; ++i)
                voiced = signal.f0[static_cast<std::size_t>(i)] > 0.0;
            if (!voiced) continue;
            const double target = signal.f0[static_cast<std::size_t>(t)] * factor;
            errors.push_back(estimates[k] > 0.0 ? std::fabs(cents(estimates[k], target)) : 1200.0);
        }
        if (!errors.empty()) best = std::min(best, median(errors));
    }
    return best;
}

// Counts jumps in the output far above what the input itself does: the threshold is four times the
// input's 99.9th percentile step between neighbouring samples. An input of fewer than two samples
// gives 0.
int newClicks(const std::vector<float>& input, const std::vector<float>& output) {
    std::vector<double> jumps;
    for (std::size_t i = 1; i < input.size(); ++i)
        jumps.push_back(std::fabs(static_cast<double>(input[i]) - input[i - 1]));
    if (jumps.empty()) return 0;
    const std::size_t k = static_cast<std::size_t>(0.999 * static_cast<double>(jumps.size() - 1));
    std::nth_element(jumps.begin(), jumps.begin() + static_cast<std::ptrdiff_t>(k), jumps.end());
    const double threshold = 4.0 * jumps[k];
    int clicks = 0;
    // Far enough back that a jump at the very first step counts.
    long long last = -1000000;
    for (std::size_t i = 1; i < output.size(); ++i) {
        if (std::fabs(static_cast<double>(output[i]) - output[i - 1]) > threshold) {
            // Jumps within 1 ms of the one before belong to the same click. `last` moves with
            // every jump, so a long dense burst counts once.
            if (static_cast<long long>(i) - last > static_cast<long long>(kRate / 1000.0)) ++clicks;
            last = static_cast<long long>(i);
        }
    }
    return clicks;
}

// Level of the breath against the steady part of the note before it, in dB: a breath at a tenth of
// the note's RMS gives -20. NaN when the signal has no breath or no note before it. The output
// must be as long as the signal.
double breathDb(const Signal& signal, const std::vector<float>& output) {
    if (signal.breathStart < 0) return std::numeric_limits<double>::quiet_NaN();
    auto rmsOf = [&output](int a, int b) {
        double s = 0.0;
        for (int i = a; i < b; ++i)
            s += static_cast<double>(output[static_cast<std::size_t>(i)]) *
                 output[static_cast<std::size_t>(i)];
        return std::sqrt(s / std::max(1, b - a));
    };
    const Note* before = nullptr;
    // Ends with the last such note. The comparison includes equality because renderPhrase starts
    // the breath exactly where its note ends.
    for (const Note& n : signal.notes)
        if (n.end <= signal.breathStart) before = &n;
    if (!before) return std::numeric_limits<double>::quiet_NaN();
    const double note = rmsOf(before->steady, before->end);
    const double breath = rmsOf(signal.breathStart, signal.breathEnd);
    return 20.0 * std::log10(std::max(breath, 1e-12) / std::max(note, 1e-12));
}

// Writes mono 16-bit PCM with the peak brought to 0.9, so levels cannot be compared between files.
// Silence is written unscaled. False means the file could not be opened or a write failed.
bool writeWav(const std::string& path, const std::vector<float>& samples, double rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    float peak = 0.0f;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0.0f ? 0.9 / peak : 1.0;
    auto put32 = [&out](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.put(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    auto put16 = [&out](std::uint32_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>((v >> 8) & 0xFF));
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: a 44-byte header less 8 is 36, plus the samples.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate) * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    for (float v : samples) {
        const long q = std::lround(std::clamp(v * scale, -1.0, 1.0) * 32767.0);
        put16(static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(q))));
    }
    return static_cast<bool>(out);
}

// Made on the first call and returned by all later ones, so files of different steps can refer to
// each other. If mkdtemp fails, /tmp itself is used and is not removed at exit.
std::string temporaryDirectory() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/tolvane-harness-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        // The files of one run go with it.
        if (made) std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    }
    return dir;
}

// Returns one mean harmonicity per file, in the order given, or an empty vector when there are no
// files, praat is missing or the script fails. The paths travel in a list, one per line, so they
// may hold spaces.
std::vector<double> praatHarmonicity(const std::vector<std::string>& wavFiles) {
    std::vector<double> result;
    if (wavFiles.empty() || !haveProgram("praat")) return result;
    const std::string dir = temporaryDirectory();
    const std::string script = dir + "/harmonicity.praat", list = dir + "/files.txt", out = dir + "/hnr.txt";
    {
        std::ofstream s(script);
        s << "form Harmonicity\n sentence List\n sentence Out\nendform\n"
             "files = Read Strings from raw text file: list$\n"
             "n = Get number of strings\n"
             "writeFile: out$, \"\"\n"
             "for i to n\n"
             "  selectObject: files\n"
             "  file$ = Get string: i\n"
             "  sound = Read from file: file$\n"
             "  harmonicity = To Harmonicity (cc): 0.01, 75, 0.1, 1.0\n"
             "  mean = Get mean: 0, 0\n"
             "  appendFileLine: out$, fixed$(mean, 4)\n"
             "  removeObject: sound, harmonicity\n"
             "endfor\n";
        std::ofstream l(list);
        for (const auto& f : wavFiles) l << f << '\n';
    }
    const std::string command = "praat --run " + script + " " + list + " " + out + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return result;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        char* end = nullptr;
        // A line that does not start with a number leaves `end` at the start and becomes NaN,
        // which keeps later values at their file's index.
        const double v = std::strtod(line.c_str(), &end);
        result.push_back(end != line.c_str() ? v : std::numeric_limits<double>::quiet_NaN());
    }
    // Missing lines are filled with NaN and extra ones cut, so a non-empty result always matches
    // wavFiles in length.
    result.resize(wavFiles.size(), std::numeric_limits<double>::quiet_NaN());
    return result;
}

} // namespace harness
} // namespace tolvane
