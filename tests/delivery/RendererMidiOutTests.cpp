// The renderer as the host of a plug-in that sends MIDI: --midi-out and --detect-key, on a test plug-in
// whose output is known.
#include "MidiFile.h"
#include "MidiSourceMelody.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

namespace tolvane::test {
namespace {

const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kSource = TOLVANE_MIDI_SOURCE_PLUGIN;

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
        ASSERT_EQ(events.size(), 3u * kSourceMelodySize) << "block " << block;
        for (int k = 0; k < kSourceMelodySize; ++k) {
            const long on = std::lround(k * kSourceStepSeconds * 48000.0);
            const long off = on + std::lround(kSourceNoteSeconds * 48000.0);
            const host::ScheduledMidi* e = &events[3 * static_cast<std::size_t>(k)];
            const int bend = k % 2 ? kSourceBend : 8192;
            EXPECT_EQ(e[0].frame, on);
            EXPECT_EQ(e[0].bytes[0], 0xE0);
            EXPECT_EQ(e[0].bytes[1] | e[0].bytes[2] << 7, bend);
            EXPECT_EQ(e[1].frame, on);
            EXPECT_EQ(e[1].bytes[0], 0x90);
            EXPECT_EQ(e[1].bytes[1], kSourceMelody[k]);
            EXPECT_EQ(e[2].frame, off);
            EXPECT_EQ(e[2].bytes[0], 0x80);
        }
    }
}

TEST(RendererMidiOut, DetectKeyPrintsThreeKeysWithTheirSettingsAndRendersNothingWithoutOut) {
    TempFolder dir("detect-key");
    saveAudio(dir.file("in.wav"), harmonicTone(220.0, 5.5, 44100.0, 1));
    const int before = filesIn(dir.path());
    const RunResult r = runProgram({kRender, dir.file("in.wav"), "--detect-key", "--plugin", kSource});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), before);
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 3u) << r.out;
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
    EXPECT_EQ(both.out.rfind(lines[0], 0), 0u) << both.out;
}

} // namespace
} // namespace tolvane::test
