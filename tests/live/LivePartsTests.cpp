// The parts of tolvane-live below JACK: the queue between the threads, the period work on the built
// plug-in, and the status line.
#include "LiveProcessor.h"
#include "LiveStateFolder.h"
#include "LiveStatus.h"
#include "ParameterText.h"
#include "PluginHost.h"
#include "ProcessRunner.h"
#include "Render.h"
#include "SameMidi.h"
#include "SpscQueue.h"
#include "SungMelodies.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace tolvane::live {
namespace {

// The path comes from a macro set at build time. The fixture's host and the reference hosts all
// load this one file, so a difference between live and rendered results cannot come from different
// plug-ins.
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// Each round puts three items in and takes three out, two by popSome and one by pop, so the queue
// is empty between rounds while its positions move on. Fifty rounds pass 150 items, more than the
// 64 that the last popSome allows for, so the positions have to wrap.
TEST(SpscQueue, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
    SpscQueue<int> q(5);
    ASSERT_GE(q.capacity(), 5u);
    int next = 0, expected = 0;
    for (int round = 0; round < 50; ++round) {
        int batch[3] = {next, next + 1, next + 2};
        ASSERT_EQ(q.pushSome(batch, 3), 3u);
        next += 3;
        int out[2];
        ASSERT_EQ(q.popSome(out, 2), 2u);
        EXPECT_EQ(out[0], expected++);
        EXPECT_EQ(out[1], expected++);
        int one = 0;
        ASSERT_TRUE(q.pop(one));
        EXPECT_EQ(one, expected++);
    }
    // The queue is empty here, so exactly capacity() pushes must succeed and the next must be
    // refused. The capacity may be larger than the 5 asked for, hence the loop reads it instead of
    // using 5.
    for (size_t i = 0; i < q.capacity(); ++i) {
        ASSERT_TRUE(q.push(static_cast<int>(i)));
    }
    EXPECT_FALSE(q.push(-1));
    // popSome hands over what is there instead of waiting for 64 items. The array must stay at
    // least as large as the capacity, or the count below would fall short and the last pop would
    // still find an item.
    int many[64];
    EXPECT_EQ(q.popSome(many, 64), q.capacity());
    EXPECT_FALSE(q.pop(many[0]));
}

TEST(SpscQueue, TwoThreadsPassEveryItemOnceInOrder) {
    SpscQueue<std::uint32_t> q(64);
    constexpr std::uint32_t kItems = 200000;
    std::thread producer([&q] {
        for (std::uint32_t i = 0; i < kItems;) {
            // push tells whether the item went in, and adding that as 0 or 1 makes the producer
            // offer the same number again while the queue is full. No number is skipped and none
            // is pushed twice.
            i += static_cast<std::uint32_t>(q.push(i));
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kItems) {
        std::uint32_t got[16];
        // n is 0 whenever the consumer has caught up, and the loop simply asks again. expected is
        // both the next value due and the count received, so the loop ends once 200000 items have
        // come out.
        const size_t n = q.popSome(got, 16);
        for (size_t i = 0; i < n; ++i) {
            // One wrong item keeps this false for the rest of the run. The check waits until after
            // join(), because leaving the test with the thread still joinable would end the
            // process.
            inOrder = inOrder && got[i] == expected;
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

class LiveProcessorTest : public ::testing::Test {
protected:
    // Gives every test a loaded, configured and running host. If loading fails, the ASSERT ends
    // SetUp and the test body is not run, so the tests need not check the host again.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(kPlugin, "", error)) << error;
        host.setRecordAutomation(false);
        // The reference hosts further down repeat this list. A value changed here must be changed
        // there too, or the comparisons with the renderer would set two differently configured
        // plug-ins against each other.
        for (const auto& [index, value] : std::vector<std::pair<int, float>>{
                 {15, 1.0f}, {17, 20.0f / 36.0f}, {9, 1.0f}, {10, 0.3f}, {23, 1.0f}, {25, 0.0f}}) {
            host.setParameter(index, value); // h1 a third above, dual with random, h2 on MIDI notes
        }
        host.start(48000.0, kBlock);
    }
    // One number serves as the block size given to the host, to each LiveProcessor and to the
    // renderer. The comparisons sample by sample and event by event rest on these being equal.
    static constexpr int kBlock = 256;
    host::PluginHost host;
};

// Builds a message whose frame counts from the start of its period. Only the first three bytes are
// stored, while size keeps the full count given, so a one-byte clock message has size 1.
RawMidi raw(std::uint32_t frame, std::initializer_list<std::uint8_t> bytes) {
    RawMidi m;
    m.frame = frame;
    m.size = static_cast<std::uint8_t>(bytes.size());
    int i = 0;
    for (std::uint8_t b : bytes) {
        if (i < 3) {
            m.bytes[i] = b;
        }
        ++i;
    }
    return m;
}

// Periods longer than the block the plug-in was given run in slices; MIDI keeps its sample.
TEST_F(LiveProcessorTest, LongPeriodsInSlicesEqualTheRendererAtTheBlockSize) {
    signals::SyntheticVoiceOptions o;
    o.sampleRate = 48000.0;
    const std::vector<float> voice = signals::SyntheticVoice(o).samples();
    // 1000 is 3 * 256 + 232, so a period cannot be made of whole blocks alone. The renderer's
    // blocks start at multiples of 256 and the periods at multiples of 1000, yet the output must
    // be the same.
    constexpr int kPeriod = 1000;
    // Rounds down to whole periods, so the loop never reads past the end of the voice. The
    // renderer gets its input cut to the same length.
    const long total = static_cast<long>(voice.size()) / kPeriod * kPeriod;
    // Notes on voice 2's channel, one on a slice edge, one just before the end of a period; a clock byte.
    const std::vector<std::pair<long, RawMidi>> events = {{3000 + 256, raw(256, {0x91, 67, 100})},
                                                          {40000 + 999, raw(999, {0x91, 72, 100})},
                                                          {90000 + 10, raw(10, {0xF8})},
                                                          {120000 + 500, raw(500, {0x91, 60, 90})}};

    LiveProcessor processor(host, kBlock);
    std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
    for (long start = 0; start < total; start += kPeriod) {
        std::vector<RawMidi> midi;
        // The first of each pair is the place in the whole voice and picks the period; the second
        // carries the frame within that period. The note at 3256 falls in the period starting at
        // 3000, at frame 256, which is where the second slice begins.
        for (const auto& e : events) {
            if (e.first >= start && e.first < start + kPeriod) {
                midi.push_back(e.second);
            }
        }
        // Both inputs get the same samples, because the renderer is given one channel. The mean of
        // two equal samples is the sample itself, so folding changes nothing.
        const float* in[2] = {voice.data() + start, voice.data() + start};
        float* out[2] = {left.data() + start, right.data() + start};
        processor.process(in, out, kPeriod, midi.data(), static_cast<int>(midi.size()),
                          static_cast<std::uint64_t>(start));
    }
    // The queue is read only after the last period, so it must hold all the notes of the run. Four
    // events went in and three may come out: the clock byte 0xF8 is filtered on the way.
    int notesSeen = 0;
    MidiRecord seen;
    while (processor.midiSeen().pop(seen)) {
        EXPECT_EQ(seen.bytes[0], 0x91) << "only channel messages reach the plug-in";
        ++notesSeen;
    }
    EXPECT_EQ(notesSeen, 3);

    host::PluginHost reference;
    std::string error;
    ASSERT_TRUE(reference.load(kPlugin, "", error)) << error;
    for (const auto& [index, value] : std::vector<std::pair<int, float>>{
             {15, 1.0f}, {17, 20.0f / 36.0f}, {9, 1.0f}, {10, 0.3f}, {23, 1.0f}, {25, 0.0f}}) {
        reference.setParameter(index, value);
    }
    reference.start(48000.0, kBlock);
    host::AudioData input;
    input.channels = 1;
    input.sampleRate = 48000.0;
    input.samples.assign(voice.begin(), voice.begin() + total);
    std::vector<host::ScheduledMidi> script;
    for (const auto& e : events) {
        // Leaves out the clock byte just as the live side does. The script counts frames from the
        // start of the voice, so it takes the first of the pair and not the frame within the
        // period.
        if (e.second.bytes[0] < 0xF0) {
            host::ScheduledMidi m;
            m.frame = e.first;
            std::copy(e.second.bytes, e.second.bytes + 3, m.bytes);
            script.push_back(m);
        }
    }
    host::RenderOptions options;
    options.blockSize = kBlock;
    const host::AudioData expected = host::renderAudio(reference, input, script, options);
    long differing = 0;
    // The rendered samples are interleaved, left at 2k and right at 2k + 1. The comparison is
    // exact, without tolerance, and counts the differences so that a mismatch gives one number
    // instead of a failure for each sample.
    for (long k = 0; k < total; ++k) {
        differing += left[static_cast<size_t>(k)] != expected.samples[static_cast<size_t>(2 * k)];
        differing += right[static_cast<size_t>(k)] != expected.samples[static_cast<size_t>(2 * k + 1)];
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(LiveProcessorTest, MetersTheFoldedInputAndCountsMidiBeyondItsRoom) {
    LiveProcessor processor(host, kBlock);
    std::vector<float> a(kBlock, 0.0f), b(kBlock, 0.0f), outL(kBlock), outR(kBlock);
    a[10] = 0.8f;
    b[10] = 0.2f;  // folds to 0.5
    a[20] = -0.9f; // folds to -0.45
    b[30] = 1.0f;
    a[30] = -1.0f; // folds to 0: opposite inputs cancel, as in the plug-in
    // Seven messages more than a period has room for, all at frame 0. The surplus has to show up
    // in droppedMidi() as exactly 7.
    std::vector<RawMidi> midi(LiveProcessor::kMaxMidiPerPeriod + 7, raw(0, {0x90, 60, 100}));
    const float* in[2] = {a.data(), b.data()};
    float* out[2] = {outL.data(), outR.data()};
    processor.process(in, out, kBlock, midi.data(), static_cast<int>(midi.size()), 1234);
    // The peak is the largest magnitude after folding: 0.5 at frame 10 beats 0.45 at frame 20, and
    // frame 30 gives 0. Metering either input before the fold would report 0.9 or more.
    MeterRecord meter;
    ASSERT_TRUE(processor.meters().pop(meter));
    EXPECT_FLOAT_EQ(meter.peak, 0.5f);
    EXPECT_EQ(meter.frameTime, 1234u);
    EXPECT_EQ(meter.frames, kBlock);
    EXPECT_GT(meter.load, 0.0f);
    EXPECT_EQ(processor.droppedMidi(), 7u);
    // There is room for two blocks, so a result of one block shows that the queue held no more
    // than the folded input of this period, one sample per frame and not one per channel.
    std::vector<float> samples(2 * kBlock);
    EXPECT_EQ(processor.inputSamples().popSome(samples.data(), samples.size()), static_cast<size_t>(kBlock));
    EXPECT_FLOAT_EQ(samples[10], 0.5f);
}

// What the main thread shows comes through the queues: the sung note, the level since the last line,
// the latest note-on that reached the plug-in.
TEST_F(LiveProcessorTest, MonitorShowsTheSungNoteTheLevelAndTheLastMidiNote) {
    LiveProcessor processor(host, kBlock);
    LiveMonitor monitor(processor, 48000.0);
    std::vector<float> tone(kBlock), outL(kBlock), outR(kBlock);
    const float* in[2] = {tone.data(), tone.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Both notes go in together at period 100. If the second, with velocity 0, counted as a
    // note-on, the monitor would show 67 instead of 64.
    const RawMidi notes[2] = {raw(5, {0x90, 64, 100}), raw(9, {0x90, 67, 0})}; // velocity 0 is no note-on
    long t = 0;
    for (int period = 0; period < 200; ++period) {
        for (float& x : tone) {
            x = static_cast<float>(
                0.25 * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(t++) / 48000.0));
        }
        // t has already moved past this block, so the first period is stamped 256. That is why
        // firstFrame() is expected to equal kBlock and not 0. Since t runs on between periods, the
        // sine has no jumps.
        processor.process(in, out, kBlock, notes, period == 100 ? 2 : 0, static_cast<std::uint64_t>(t));
        if (period % 20 == 0) {
            monitor.poll(); // as the main loop does, several periods at a time
        }
    }
    monitor.poll();
    ASSERT_TRUE(monitor.started());
    EXPECT_EQ(monitor.firstFrame(), kBlock);
    // take() fills one status line, with the count of xruns passed in by the caller. The level is
    // the peak in decibels: 20 * log10(0.25) is about -12.04.
    const StatusValues singing = monitor.take(7);
    EXPECT_NEAR(singing.pitchHz, 220.0, 1.0);
    EXPECT_NEAR(singing.levelDb, 20.0 * std::log10(0.25), 0.1);
    EXPECT_EQ(singing.lastMidiNote, 64);
    EXPECT_EQ(singing.xruns, 7u);
    EXPECT_GT(singing.loadPercent, 0.0f);

    // A single silent block follows the taken line. The level must forget the tone at once, while
    // the last MIDI note stays, since it is the latest one and not one per line.
    std::fill(tone.begin(), tone.end(), 0.0f);
    processor.process(in, out, kBlock, nullptr, 0, static_cast<std::uint64_t>(t));
    monitor.poll();
    const StatusValues quiet = monitor.take(7);
    EXPECT_LT(quiet.levelDb, -99.0f) << "the level starts over at every line";
    EXPECT_EQ(quiet.pitchHz, 0.0) << "no note is shown for silence";
    EXPECT_EQ(quiet.lastMidiNote, 64);
}

// With "midi out" on (lead on channel 3): what the plug-in sends in each period, in slices of its block, is
// what our renderer's host captures from it at that block, at the same frames; the status line reads the
// tracked note with its cents and the key from it, as a host hears them.
TEST_F(LiveProcessorTest, SendsWhatTheRendererCapturesAndTheMonitorReadsTheNoteAndTheKey) {
    std::string error;
    const int on = host::findParameter(host, "midi out", error);
    const int channel = host::findParameter(host, "midi out ch", error);
    ASSERT_TRUE(on >= 0 && channel >= 0) << error;
    // The parameter runs from 0 to 1 over sixteen channels, so channel 3 is step 2 of 15. The
    // display is checked below, and setLeadChannel(2) names the same channel counted from zero.
    const float channelThree = 2.0f / 15.0f;
    host.setParameter(on, 1.0f);
    host.setParameter(channel, channelThree);
    ASSERT_EQ(host.parameterDisplay(channel), "3");
    const signals::SyntheticVoice melody(test::eMinorMelody(48000.0));
    const std::vector<float>& voice = melody.samples();
    // Four slices a period: "midi out" looks at the pitches on a grid from each block's start.
    constexpr int kPeriod = 4 * kBlock;
    const long total = static_cast<long>(voice.size()) / kPeriod * kPeriod;

    LiveProcessor processor(host, kBlock);
    LiveMonitor monitor(processor, 48000.0);
    monitor.setLeadChannel(2);
    std::vector<float> left(kPeriod), right(kPeriod);
    std::vector<host::ScheduledMidi> sent;
    int notesRead = 0, notesRight = 0;
    for (long start = 0; start < total; start += kPeriod) {
        const float* in[2] = {voice.data() + start, voice.data() + start};
        float* out[2] = {left.data(), right.data()};
        // The clock starts at 1000000 to tell frame times from places in the period. sent() must
        // still give frames from 0 to 1023, and adding start turns them into places in the voice,
        // as the renderer counts them.
        processor.process(in, out, kPeriod, nullptr, 0, static_cast<std::uint64_t>(1000000 + start));
        for (host::ScheduledMidi m : processor.sent()) {
            EXPECT_TRUE(m.frame >= 0 && m.frame < kPeriod);
            m.frame += start;
            sent.push_back(m);
        }
        // A line is taken every twelfth period, 12288 frames or about a quarter of a second apart.
        // In the periods between, the records wait in the queues for the next poll().
        if ((start / kPeriod) % 12 != 0) {
            continue;
        }
        // A status line: the note as the melody sings it here, in its steady part.
        monitor.poll();
        const StatusValues v = monitor.take(0);
        for (const signals::NoteSegment& n : melody.notes()) {
            // Leaves out 0.1 s after the note turns steady and the last 0.05 s before its end,
            // where the tracked note may still be changing. A reading is right within half a
            // semitone.
            if (start >= n.steady + 4800 && start < n.end - 2400) {
                ++notesRead;
                notesRight += std::fabs(v.trackedNote - n.midiNote) < 0.5;
            }
        }
    }
    monitor.poll();
    const StatusValues last = monitor.take(0);
    // Keys count 0 to 11 for major from C upwards, and minor adds 12, so E minor is 4 + 12 = 16.
    EXPECT_EQ(last.key, 4 + 12) << "E minor";
    EXPECT_NE(formatStatus(last).find("key E minor"), std::string::npos) << formatStatus(last);
    // More than twenty readings are needed before the share of right ones means anything. The nine
    // tenths are rounded down: of 21 readings 18 must be right.
    ASSERT_GT(notesRead, 20);
    EXPECT_GE(notesRight, notesRead * 9 / 10) << notesRight << " of " << notesRead;

    host::PluginHost reference;
    ASSERT_TRUE(reference.load(kPlugin, "", error)) << error;
    for (const auto& [index, value] : std::vector<std::pair<int, float>>{
             {15, 1.0f}, {17, 20.0f / 36.0f}, {9, 1.0f}, {10, 0.3f}, {23, 1.0f}, {25, 0.0f}}) {
        reference.setParameter(index, value);
    }
    reference.setParameter(on, 1.0f);
    reference.setParameter(channel, channelThree);
    reference.start(48000.0, kBlock);
    // Capturing is switched on before the render, whose audio is not used here. The script is
    // empty, so the events compared are those the plug-in makes from the voice.
    reference.setCaptureOutput(true);
    host::AudioData input;
    input.channels = 1;
    input.sampleRate = 48000.0;
    input.samples.assign(voice.begin(), voice.begin() + total);
    host::RenderOptions options;
    options.blockSize = kBlock;
    host::renderAudio(reference, input, {}, options);
    const std::vector<host::ScheduledMidi>& want = reference.outputEvents();
    // Two empty lists would also be equal, so the reference must first prove that it captured a
    // fair number of events.
    ASSERT_GT(want.size(), 40u);
    test::expectSameMidi(sent, want);
}

TEST(LiveStatus, NamesNotesAndKeepsOneWidth) {
    EXPECT_EQ(noteName(220.0), "A3");
    EXPECT_EQ(noteName(261.63), "C4");
    EXPECT_EQ(noteName(0.0), "");
    // Left at its defaults, this stands for a line before anything was heard. It must come out as
    // long as a full one, so that a line written over another leaves no remains.
    StatusValues quiet;
    StatusValues singing;
    singing.levelDb = -12.34f;
    singing.pitchHz = 220.4;
    singing.xruns = 3;
    singing.loadPercent = 4.56f;
    singing.lastMidiNote = 60;
    // 220.4 Hz lies about 3 cents above A3 at 220 Hz, since 1200 * log2(220.4 / 220) is 3.1. With
    // no key set, a dash fills its column.
    EXPECT_EQ(formatStatus(singing),
              "in  -12.3 dB | note A3    +3  220.4 Hz | key -        | xruns 3 | cpu   4.6% | midi C4 ");
    // What the plug-in hears, once "midi out" tells it: its note and cents go before the estimate's.
    StatusValues heard = singing;
    heard.trackedNote = 57.23;
    heard.key = 1 + 12;
    EXPECT_EQ(formatStatus(heard),
              "in  -12.3 dB | note A3   +23  220.4 Hz | key C# minor | xruns 3 | cpu   4.6% | midi C4 ");
    // The tracked note is shown even without an estimate in Hz, whose column is then blank. 60.51
    // rounds to 61, so the line reads C#4 and 49 cents below it, not C4 and 51 above.
    heard.pitchHz = 0.0;
    heard.trackedNote = 60.51;
    heard.key = 10;
    EXPECT_EQ(formatStatus(heard),
              "in  -12.3 dB | note C#4  -49           | key Bb major | xruns 3 | cpu   4.6% | midi C4 ");
    EXPECT_EQ(formatStatus(quiet).size(), formatStatus(singing).size()) << formatStatus(quiet);
    EXPECT_NE(formatStatus(quiet).find("in   -inf dB"), std::string::npos) << formatStatus(quiet);
}

// One environment and the path expected from it. A null pointer and an empty string are different
// cases: the variable is absent, or present without a value.
struct ConfigCase {
    const char* xdg;  // nullptr: unset
    const char* home; // nullptr: unset
    const char* path;
};

TEST(LiveStateFolder, FollowsTheConfigurationFolderOfTheDesktop) {
    // XDG_CONFIG_HOME counts only when it holds an absolute path; unset, relative or empty, it
    // gives way to .config under HOME. With neither variable there is no path at all, and the
    // result is empty.
    const ConfigCase cases[] = {
        {"/x/config", "/home/singer", "/x/config/tolvane/live.fxb"},
        {nullptr, "/home/singer", "/home/singer/.config/tolvane/live.fxb"},
        {"relative/ignored", "/home/singer", "/home/singer/.config/tolvane/live.fxb"},
        {"", "/home/singer", "/home/singer/.config/tolvane/live.fxb"},
        {nullptr, nullptr, ""},
    };
    // The values are copied into strings because setenv may invalidate what getenv returned. The
    // environment belongs to the whole process, so it is put back at the end; the checks between
    // are EXPECTs, which let the test run on to that point.
    const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const ConfigCase& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(liveStatePath(), c.path) << (c.xdg ? c.xdg : "(no XDG_CONFIG_HOME)");
    }
    savedXdg.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

TEST(LiveStateFolder, EachInstanceByItsJackNameHasAFileOfItsOwn) {
    const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", "/c", 1);
    // JACK adds a number such as -01 to a client name already taken, and the file is numbered one
    // higher: tolvane-01 is the second instance and uses live-2.fxb. Names without digits after
    // the dash, or with another stem, get the plain file.
    const std::pair<const char*, const char*> cases[] = {
        {"tolvane", "/c/tolvane/live.fxb"},      {"tolvane-01", "/c/tolvane/live-2.fxb"},
        {"tolvane-02", "/c/tolvane/live-3.fxb"}, {"tolvane-10", "/c/tolvane/live-11.fxb"},
        {"tolvane-", "/c/tolvane/live.fxb"},     {"tolvane-x1", "/c/tolvane/live.fxb"},
        {"tolvanex-01", "/c/tolvane/live.fxb"},
    };
    for (const auto& [client, path] : cases) {
        EXPECT_EQ(liveStatePath(client), path) << client;
    }
    savedXdg.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST(LiveStateFolder, SetsAsideWithoutReplacingAnEarlierFileSetAside) {
    test::TempFolder dir("live-aside");
    const std::string path = dir.file("deep/er/live.fxb");
    std::string error;
    // Two levels of folders are missing here. They must be made first, because an ofstream creates
    // a file but not the folders above it.
    ASSERT_TRUE(makeFolderFor(path, error)) << error;
    std::vector<std::string> asides;
    for (const char* text : {"first", "second"}) {
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before setAside() moves it away. The second round writes to the same path again.
        std::ofstream(path) << text;
        std::string aside;
        ASSERT_TRUE(setAside(path, aside, error)) << error;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the unreadable file stays in place";
        asides.push_back(aside);
    }
    EXPECT_NE(asides[0], asides[1]);
    EXPECT_EQ(test::readText(asides[0]), "first");
    EXPECT_EQ(test::readText(asides[1]), "second");
}

} // namespace
} // namespace tolvane::live
