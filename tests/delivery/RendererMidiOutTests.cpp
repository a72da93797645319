// The renderer as the host of a plug-in that sends MIDI: --midi-out and --detect-key, on a test plug-in
// whose output is known.
#include "MidiFile.h"
#include "MidiSourceMelody.h"
#include "PluginHost.h"
#include "ProcessRunner.h"
#include "SyntheticVoice.h"
#if TOLVANE_HAVE_PLOT
#include "TakePlot.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

namespace tolvane::test {
namespace {

const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kSource = TOLVANE_MIDI_SOURCE_PLUGIN;
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// Names that begin with a dot are not counted, which leaves out the folder's own two entries and
// hidden files alike. A folder that cannot be opened counts as empty.
int filesIn(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

TEST(RendererMidiOut, WritesWhatThePluginSentAsAMidiFileOnItsSamples) {
    TempFolder dir("midi-out");
    // 48 kHz: 50 samples a tick, so every event of the melody (steps of 12000 samples) falls on a tick.
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 5.5, 48000.0, 1));
    // The two sizes place the same events differently within a block: the step at sample 12000
    // opens a block of 1000, but lies 224 samples into a block of 512. The expected frames are the
    // same for both, so a position rounded to its block would show up.
    for (const int block : {512, 1000}) {
        const RunResult r = runProgram({kRender, dir.file("in.wav"), dir.file("out.wav"), "--plugin", kSource,
                                        "--midi-out", dir.file("out.mid"), "--block", std::to_string(block)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = readText(dir.file("out.mid"));
        std::vector<host::ScheduledMidi> events;
        std::string error;
        ASSERT_TRUE(host::parseMidiFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                        48000.0, events, error))
            << error;
        // Asserted before the loop, which indexes three events for each step: bend, note-on,
        // note-off. A shorter list would be read past its end.
        ASSERT_EQ(events.size(), 3u * kSourceMelodySize) << "block " << block;
        for (int k = 0; k < kSourceMelodySize; ++k) {
            const long on = std::lround(k * kSourceStepSeconds * 48000.0);
            const long off = on + std::lround(kSourceNoteSeconds * 48000.0);
            const host::ScheduledMidi* e = &events[3 * static_cast<std::size_t>(k)];
            // Even steps expect the centre of the 14-bit bend range, so a bend is sent even where
            // the pitch is not shifted.
            const int bend = k % 2 ? kSourceBend : 8192;
            EXPECT_EQ(e[0].frame, on);
            EXPECT_EQ(e[0].bytes[0], 0xE0);
            // The low seven bits come first: 8192 travels as 0x00, 0x40, and 0x40 << 7 gives 8192
            // again.
            EXPECT_EQ(e[0].bytes[1] | e[0].bytes[2] << 7, bend);
            EXPECT_EQ(e[1].frame, on);
            EXPECT_EQ(e[1].bytes[0], 0x90);
            EXPECT_EQ(e[1].bytes[1], kSourceMelody[k]);
            EXPECT_EQ(e[2].frame, off);
            EXPECT_EQ(e[2].bytes[0], 0x80);
        }
    }
}

// Our plug-in's MIDI out of a sung phrase whose melody is known: on the lead channel, one note-on for each
// note sung, on that note, inside it (the tracker's delay is the only lateness), none more in vibrato.
TEST(RendererMidiOut, ThePluginSendsTheSungMelodyAsLeadNotes) {
    TempFolder dir("midi-out-voice");
    signals::SyntheticVoiceOptions o;
    o.seed = 7;
    o.vibratoCents = 40.0;
    o.noteCount = 14;
    const signals::SyntheticVoice voice(o);
    host::AudioData in;
    in.channels = 1;
    // The same rate goes to the parser below, so that the parsed frames and the voice's onsets
    // count the same samples.
    in.sampleRate = 44100.0;
    in.samples = voice.samples();
    saveAudio(dir.file("in.wav"), in);
    const RunResult r = runProgram({kRender, dir.file("in.wav"), dir.file("out.wav"), "--plugin", kPlugin,
                                    "--set", "midi out ch=3", "--midi-out", dir.file("out.mid")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = readText(dir.file("out.mid"));
    std::vector<host::ScheduledMidi> events;
    std::string error;
    ASSERT_TRUE(host::parseMidiFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                    44100.0, events, error))
        << error;
    std::vector<host::ScheduledMidi> leads;
    int offs = 0;
    for (const host::ScheduledMidi& e : events) {
        // The low half of the status byte is the channel counted from zero: 0 is channel 1, and
        // channel 3 shows as 0x92 and 0x82.
        ASSERT_NE(e.bytes[0] & 0x0F, 0) << "nothing on channel 1 with the lead on channel 3";
        // A note-on with velocity zero is a note-off in MIDI. It must stay out of the leads and is
        // counted with the offs below.
        if (e.bytes[0] == 0x92 && e.bytes[2] != 0) leads.push_back(e);
        offs += e.bytes[0] == 0x82 || (e.bytes[0] == 0x92 && e.bytes[2] == 0) ? 1 : 0;
    }
    const std::vector<signals::NoteSegment>& sung = voice.notes();
    // Has to hold before the loop, which pairs the k-th lead with the k-th sung note by index.
    ASSERT_EQ(leads.size(), sung.size());
    EXPECT_EQ(offs, static_cast<int>(sung.size()));
    for (std::size_t k = 0; k < sung.size(); ++k) {
        EXPECT_EQ(leads[k].bytes[1], std::lround(sung[k].midiNote)) << "note " << k;
        EXPECT_GE(leads[k].frame, sung[k].onset) << "note " << k;
        EXPECT_LT(leads[k].frame, sung[k].end) << "note " << k;
    }
}

TEST(RendererMidiOut, DetectKeyPrintsThreeKeysWithTheirSettingsAndRendersNothingWithoutOut) {
    TempFolder dir("detect-key");
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 5.5, 44100.0, 1));
    // Compared with the count after the run, so a file left behind by the analysis is noticed
    // whatever its name, unless that begins with a dot.
    const int before = filesIn(dir.path());
    const RunResult r = runProgram({kRender, dir.file("in.wav"), "--detect-key", "--plugin", kSource});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), before);
    std::vector<std::string> lines;
    // Only text closed by a newline becomes a line; a last piece without one would be left out.
    for (std::size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The confidence figure itself is left open.
    EXPECT_EQ(lines[0].rfind("E minor: key G with the Modal scales, or key E with the Harmonic/Melodic Minor "
                             "scales (confidence ",
                             0),
              0u)
        << lines[0];
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(": key "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "%)") << line;
    }

    // With OUT the take is rendered as well.
    const RunResult both =
        runProgram({kRender, dir.file("in.wav"), dir.file("out.wav"), "--detect-key", "--plugin", kSource});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(fileExists(dir.file("out.wav")));
    // The key report must still come first when a render follows it.
    EXPECT_EQ(both.out.rfind(lines[0], 0), 0u) << both.out;
}

TEST(HostOutputCapture, WithACapacityKeepsThatManyAndCountsTheRest) {
    host::PluginHost host;
    std::string error;
    ASSERT_TRUE(host.load(kSource, "", error)) << error;
    host.start(48000.0, 256);
    host.setCaptureOutput(true, 3);
    // Taken before the first block, as the reference for the check that capturing has not
    // reallocated the list.
    const std::size_t room = host.outputEvents().capacity();
    std::vector<float> in(256, 0.0f), outL(256), outR(256);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    // Blocks of 256 samples: the first holds the melody's first bend and note-on, the notes end at 9600.
    int kept = 0, refused = 0;
    // Runs 187 whole blocks, up to sample 47872. The steps start at 0, 12000, 24000 and 36000, and
    // the last note ends at 45600, so all twelve events fall inside.
    for (long start = 0; start + 256 <= 48000; start += 256) {
        host.processBlock(inputs, outputs, 256, nullptr, 0, start, false);
        kept += static_cast<int>(host.outputEvents().size());
        refused += host.refusedOutputEvents();
        EXPECT_LE(host.outputEvents().size(), 3u);
        for (const host::ScheduledMidi& e : host.outputEvents()) {
            EXPECT_GE(e.frame, start);
            EXPECT_LT(e.frame, start + 256);
        }
        // Emptied only after counting, so that the next block's size and frame checks concern its
        // own events.
        host.clearOutputEvents();
    }
    EXPECT_EQ(host.outputEvents().capacity(), room); // never grown
    // Four steps of the melody in the first second: 3 events each, every one kept (a block holds at most
    // two).
    EXPECT_EQ(kept, 12);
    EXPECT_EQ(refused, 0);

    // A capacity of one refuses the note-on that follows its bend in the same block.
    host.setCaptureOutput(true, 1);
    host.stop();
    host.start(48000.0, 256);
    // Back at position 0, where bend and note-on share a frame: the bend takes the only place and
    // the note-on is the one refused.
    host.processBlock(inputs, outputs, 256, nullptr, 0, 0, false);
    EXPECT_EQ(host.outputEvents().size(), 1u);
    EXPECT_EQ(host.outputEvents()[0].bytes[0], 0xE0);
    EXPECT_EQ(host.refusedOutputEvents(), 1);
    host.stop();
}

#if TOLVANE_HAVE_PLOT
host::ScheduledMidi midi(long frame, int b0, int b1, int b2) {
    host::ScheduledMidi m;
    m.frame = frame;
    m.bytes[0] = static_cast<std::uint8_t>(b0);
    m.bytes[1] = static_cast<std::uint8_t>(b1);
    m.bytes[2] = static_cast<std::uint8_t>(b2);
    return m;
}

TEST(TakePlot, ColumnsHoldTheLeadsPitchAndEachVoicesNote) {
    render::TakeSummary take;
    take.rate = 1000.0;
    take.seconds = 1.0;
    take.leadChannel = 15; // the harmony voices then on channels 1..4
    // At 1000 frames a second, frame 300 is 0.3 s. Status 0x9F and 0xEF belong to the lead, whose
    // channel 15 is counted from zero; 0x90 and 0x93 are the first and fourth harmony voice.
    take.sent = {midi(0, 0xEF, 0, 0x50),   midi(0, 0x9F, 60, 90),    midi(100, 0x90, 67, 80),
                 midi(300, 0xEF, 0, 0x30), midi(500, 0x8F, 60, 0),   midi(600, 0x90, 67, 0),
                 midi(600, 0x93, 48, 80),  midi(700, 0x9F, 62, 100), midi(800, 0x9F, 62, 0)};
    const render::TakeColumns c = render::takeColumns(take, 10); // a column is 0.1 s, read at its middle
    // A high bend byte of 0x50 gives 10240, a quarter of the way up from 8192, and is expected to
    // raise note 60 by half a semitone; 0x30 lowers it as much. The second bend still holds when
    // note 62 starts at 700, hence 61.5. Zero marks a column without a lead.
    const double lead[10] = {60.5, 60.5, 60.5, 59.5, 59.5, 0, 0, 61.5, 0, 0};
    const int h1[10] = {-1, 67, 67, 67, 67, 67, -1, -1, -1, -1};
    // This note never gets a note-off and is expected to sound up to the last column. Here -1
    // marks silence.
    const int h4[10] = {-1, -1, -1, -1, -1, -1, 48, 48, 48, 48};
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(c.lead[static_cast<std::size_t>(k)], lead[k], 1e-3) << k;
        EXPECT_EQ(c.voices[0][static_cast<std::size_t>(k)], h1[k]) << k;
        EXPECT_EQ(c.voices[3][static_cast<std::size_t>(k)], h4[k]) << k;
        EXPECT_EQ(c.voices[1][static_cast<std::size_t>(k)], -1) << k;
    }
}

TEST(RendererMidiOut, PlotWritesAPictureOfTheTakeAndRendersNothingWithoutOut) {
    TempFolder dir("plot");
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 5.5, 44100.0, 1));
    const RunResult r =
        runProgram({kRender, dir.file("in.wav"), "--plot", dir.file("take.png"), "--plugin", kSource});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string png = readText(dir.file("take.png"));
    // The letters are read from offset 1 because a PNG file begins with the byte 0x89.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The input and the picture; a third file would mean that audio was rendered too.
    EXPECT_EQ(filesIn(dir.path()), 2);
}
#endif

} // namespace
} // namespace tolvane::test
