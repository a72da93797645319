// Bank and program files of our host: saved by tolvane-host, read back by it and by tolvane-render, laid out
// as the files hosts exchange, and refused whole when they are bad.
#include "ProcessRunner.h"
#include "StateFile.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::test {
namespace {

// These tests run the two command-line tools as child processes and judge them from outside: by
// exit code, printed text and the files left behind. Most save a state in one process and load it
// in another, so a setting can only travel through the file. Renders are then compared sample by
// sample, listings line by line, and saved files byte by byte at fixed header offsets. The session
// settings and the fixture's host() call are shared by most tests, and each test works in its own
// temporary folder.
const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kHost = TOLVANE_HOST_EXE;
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// Distinct settings and names in all four presets; preset 3 is current at the end.
const std::vector<std::string> kSessionSettings = {"--set",          "tune=444",
                                                   "--set",          "key=D",
                                                   "--program-name", "Verse thirds",
                                                   "--set",          "h1=on",
                                                   "--set",          "h1 scale=High 3rd|Modal 1",
                                                   "--set",          "direct=off",
                                                   "--program",      "1",
                                                   "--program-name", "Chorus fifths",
                                                   "--set",          "h2=on",
                                                   "--set",          "h2 scale=Low 5th|Modal 1",
                                                   "--program",      "3",
                                                   "--program-name", "Bridge",
                                                   "--set",          "dual=on",
                                                   "--set",          "dual random=40",
                                                   "--program",      "2",
                                                   "--program-name", "Outro octave",
                                                   "--set",          "h1=on",
                                                   "--set",          "h1 scale=High Octave",
                                                   "--set",          "h1 pan=-30",
                                                   "--set",          "direct level=-6"};

// Copied into unsigned bytes because plain char may be signed: a size byte of 0xA0 would otherwise
// enter the arithmetic in bigAt as a negative number.
std::vector<unsigned char> bytesOf(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The casts come before the shifts because a byte promotes to int, and 0x80 shifted left by 24
// does not fit a signed int. Bytes 00 00 00 A0 give 160. There is no range check here, so four
// bytes must exist from the offset on.
unsigned bigAt(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<unsigned>(b[at]) << 24 | static_cast<unsigned>(b[at + 1]) << 16 |
           static_cast<unsigned>(b[at + 2]) << 8 | b[at + 3];
}

std::string tagAt(const std::vector<unsigned char>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// The lines of a --info --params listing that describe the state.
std::string stateLines(const std::string& listing) {
    // Keeps only the lines about programs and parameters, in their order. Two runs that differ in
    // their other options, such as saving in one and loading in the other, can then be compared as
    // whole strings.
    std::istringstream in(listing);
    std::string line, kept;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // A line that merely contains "param " further on is dropped.
        if (line.rfind("program ", 0) == 0 || line.rfind("current program", 0) == 0 ||
            line.rfind("param ", 0) == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override { saveAudio(input, sungVoiceMono()); }
    RunResult host(std::vector<std::string> args) {
        // The argument list is taken by value, so putting the tool and the plug-in in front leaves
        // the caller's vector as it was.
        args.insert(args.begin(), {kHost, kPlugin});
        return runProgram(args);
    }
    // Must stay declared above the input path: members are initialised in declaration order, and
    // the path is built from this folder.
    TempFolder dir{"state"};
    const std::string input = dir.file("in.wav");
};

TEST_F(StateFileTest, BankFileBringsBackEveryPresetNameAndTheCurrentPresetAndRendersAlike) {
    std::vector<std::string> save = kSessionSettings;
    // One run both renders and saves, which makes direct.wav the sound of exactly the state that
    // went into s.fxb. The two later renders are measured against it.
    save.insert(save.end(), {"--info", "--params", "--in", input, "--out", dir.file("direct.wav"),
                             "--save-bank", dir.file("s.fxb")});
    const RunResult saved = host(save);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // Programs count from 0 on the command line and in the listing, so the last "--program 2" of
    // the session is the third preset. Checking it here shows that the saved state is the intended
    // one before anything is loaded.
    ASSERT_NE(saved.out.find("current program: 2 \"Outro octave\""), std::string::npos) << saved.out;

    const RunResult loaded = host({"--load-state", dir.file("s.fxb"), "--info", "--params", "--in", input,
                                   "--out", dir.file("loaded.wav")});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(stateLines(saved.out), stateLines(loaded.out));
    const host::AudioData direct = loadAudio(dir.file("direct.wav"));
    // Exact equality of the float samples, with no tolerance: a setting that came back even
    // slightly changed would be heard as a difference here.
    EXPECT_EQ(direct.samples, loadAudio(dir.file("loaded.wav")).samples);

    const RunResult render = runProgram({kRender, input, dir.file("render.wav"), "--plugin", kPlugin,
                                         "--state", dir.file("s.fxb"), "--quiet"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(direct.samples, loadAudio(dir.file("render.wav")).samples);
    // Equal renders prove little if all of them are silent, so the left channel must also carry a
    // real signal.
    EXPECT_GT(rms(channelSlice(direct, 0, 0, direct.frames())), 0.01);

    // The opaque-chunk bank layout hosts read: big-endian header, the effect's chunk from byte 160.
    const std::vector<unsigned char> b = bytesOf(dir.file("s.fxb"));
    ASSERT_GT(b.size(), 160u);
    EXPECT_EQ("CcnK", tagAt(b, 0));
    // The size field leaves out the tag and itself, the first 8 bytes: a file of 1000 bytes stores
    // 992.
    EXPECT_EQ(b.size() - 8, bigAt(b, 4));
    EXPECT_EQ("FBCh", tagAt(b, 8));
    EXPECT_EQ(2u, bigAt(b, 12));
    EXPECT_EQ("q7w2", tagAt(b, 16));
    // Number of programs in the bank, followed at byte 28 by the current one, counted from 0.
    EXPECT_EQ(4u, bigAt(b, 24));
    EXPECT_EQ(2u, bigAt(b, 28));
    // The chunk runs to the end of the file, so its size is the file size less the 160 bytes of
    // header: 840 for a file of 1000 bytes.
    EXPECT_EQ(b.size() - 160, bigAt(b, 156));
    EXPECT_EQ("TlvS", tagAt(b, 160));
}

// The bank keeps preset 3 current; a global setting given with it still reaches the plug-in (globals count
// from preset 1) and the bank's current preset stays the one rendered.
TEST_F(StateFileTest, GlobalSettingOverABankWithAnotherPresetCurrentIsHeardInThatPreset) {
    std::vector<std::string> save = kSessionSettings;
    save.insert(save.end(), {"--save-bank", dir.file("s.fxb")});
    ASSERT_EQ(host(save).exitCode, 0);

    const RunResult render = runProgram({kRender, input, dir.file("render.wav"), "--plugin", kPlugin,
                                         "--state", dir.file("s.fxb"), "--set", "tune=430", "--quiet"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    std::vector<std::string> expected = kSessionSettings;
    // The reference is built by hand in the host: go to program 0, set the tune there, return to
    // program 2 and render. The order matters, since a setting goes to the program chosen before
    // it. The session's earlier tune=444 is replaced by 430.
    expected.insert(expected.end(), {"--program", "0", "--set", "tune=430", "--program", "2", "--in", input,
                                     "--out", dir.file("expected.wav")});
    const RunResult direct = host(expected);
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_EQ(loadAudio(dir.file("expected.wav")).samples, loadAudio(dir.file("render.wav")).samples);
}

TEST_F(StateFileTest, ProgramFileFillsTheCurrentPresetOnly) {
    std::vector<std::string> save = kSessionSettings;
    save.insert(save.end(), {"--params", "--save-program", dir.file("p.fxp")});
    const RunResult saved = host(save);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // A fresh process loads the file without choosing a program, so the preset saved from program
    // 2 has to arrive in program 0.
    const RunResult loaded = host({"--load-state", dir.file("p.fxp"), "--info", "--params"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("program 0: \"Outro octave\""), std::string::npos) << loaded.out;
    // The neighbour still has its default name. Had the whole session come across, "Chorus fifths"
    // would stand here.
    EXPECT_NE(loaded.out.find("program 1: \"Init\""), std::string::npos) << loaded.out;
    for (const char* line :
         {"\"h1 scale\" label \"\" display \"High Octave\"", "\"h1 pan\" label \"\" display \"-30\"",
          "\"direct level\" label \"dB\" display \"-6.0\""}) {
        EXPECT_NE(loaded.out.find(line), std::string::npos) << line << "\n" << loaded.out;
    }

    const std::vector<unsigned char> p = bytesOf(dir.file("p.fxp"));
    ASSERT_GT(p.size(), 60u);
    EXPECT_EQ("CcnK", tagAt(p, 0));
    EXPECT_EQ(p.size() - 8, bigAt(p, 4));
    EXPECT_EQ("FPCh", tagAt(p, 8));
    EXPECT_EQ("q7w2", tagAt(p, 16));
    // A program file holds the number of parameters where a bank holds its number of programs.
    EXPECT_EQ(104u, bigAt(p, 24));
    // Reads the name up to its first zero byte. The field spans bytes 28 to 55, so the 12 letters
    // of this name leave room for the terminator.
    EXPECT_EQ("Outro octave", std::string(reinterpret_cast<const char*>(&p[28])));
    // The program header is 60 bytes long, and the chunk size is its last field.
    EXPECT_EQ(p.size() - 60, bigAt(p, 56));
    EXPECT_EQ("TlvS", tagAt(p, 60));
}

TEST_F(StateFileTest, BadFilesAreRefusedBeforeAnythingIsRendered) {
    ASSERT_EQ(host({"--set", "h1=on", "--save-bank", dir.file("good.fxb")}).exitCode, 0);
    const std::string good = readText(dir.file("good.fxb"));
    // Writes the number high byte first, the reverse of bigAt: the shifts are 24, 16, 8 and 0, and
    // each cast keeps the low eight bits. 0x7FFFFFF0 becomes 7F FF FF F0.
    auto bigPut = [](std::string& s, std::size_t at, unsigned v) {
        for (int k = 0; k < 4; ++k) {
            s[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (24 - 8 * k));
        }
    };
    // Each case starts from a good file and spoils one thing, so the expected message points at
    // the check that caught it. The lambdas run at once and change their own copy of the good
    // bytes.
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "not a bank or program file"},
        {"cut short", good.substr(0, good.size() - 5), "size does not match"},
        {"another effect",
         [&] {
             std::string s = good;
             s[16] = 'X';
             return s;
         }(),
         "another effect"},
        {"chunk size too large",
         [&] {
             std::string s = good;
             bigPut(s, 156, 0x7FFFFFF0u);
             return s;
         }(),
         "chunk size"},
        {"effect's chunk damaged",
         [&] {
             std::string s = good;
             // The header stays valid and only the first byte of the effect's own chunk is wrong,
             // so the refusal has to come after the header checks have passed.
             s[160] = 'X';
             return s;
         }(),
         "refused"},
        {"parameter-list form",
         [&] {
             std::string s = good;
             // The new tag is as long as the old one, which keeps the size field right and leaves
             // the form of the file as the only thing to object to.
             s.replace(8, 4, "FxBk");
             return s;
         }(),
         "opaque-chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir.file("bad.fxb"), c.bytes);
        const RunResult r =
            host({"--load-state", dir.file("bad.fxb"), "--in", input, "--out", dir.file("out.wav")});
        EXPECT_EQ(2, r.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The output name is shared by both tools and all cases, and no pass may create it. A file
        // left by one pass would make the later ones fail too.
        EXPECT_FALSE(fileExists(dir.file("out.wav")));
        const RunResult render = runProgram(
            {kRender, input, dir.file("out.wav"), "--plugin", kPlugin, "--state", dir.file("bad.fxb")});
        EXPECT_EQ(2, render.exitCode);
        EXPECT_FALSE(fileExists(dir.file("out.wav")));
    }
}

TEST_F(StateFileTest, AFailedSaveKeepsTheEarlierFile) {
    ASSERT_EQ(host({"--set", "h1=on", "--save-bank", dir.file("keep.fxb")}).exitCode, 0);
    const std::string earlier = readText(dir.file("keep.fxb"));
    // The neighbour the new file is written to first cannot be made.
    ASSERT_EQ(mkdir(dir.file("keep.fxb.part").c_str(), 0755), 0);
    // Asks for h2 instead of h1, so a save that went through after all would change the bytes
    // compared below.
    const RunResult r = host({"--set", "h2=on", "--save-bank", dir.file("keep.fxb")});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(earlier, readText(dir.file("keep.fxb")));
}

// The tools take a row's symbol where they take its name.
TEST_F(StateFileTest, SettingsNameRowsBySymbolAsByName) {
    const RunResult bySymbol = host({"--set", "h1_scale=High Octave", "--set", "user2_7=3", "--set",
                                     "preset_hotkey=NONE", "--norm", "direct_pan=0.25", "--params"});
    ASSERT_EQ(bySymbol.exitCode, 0) << bySymbol.err;
    const RunResult byName = host({"--set", "h1 scale=High Octave", "--set", "user2/7=3", "--set",
                                   "Preset hotkey=NONE", "--norm", "direct pan=0.25", "--params"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(stateLines(byName.out), stateLines(bySymbol.out));
    // The two listings would also agree if both runs ignored their settings, so one value is
    // checked against what was asked for.
    EXPECT_NE(bySymbol.out.find("param 17 \"h1 scale\" label \"\" display \"High Octave\""),
              std::string::npos)
        << bySymbol.out;
}

// Files saved by an earlier build, loaded by our host and saved again: the same values, names and current
// preset.
class EarlierStateFile : public StateFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EarlierStateFile, LoadsWhole) {
    const std::string out = dir.file("again.fxb");
    // Whatever the fixture's kind, the result is saved as a bank. A loaded program file is
    // therefore compared as a whole bank too, including the presets it did not fill.
    const RunResult r = host({"--load-state", stateFixturePath(GetParam()), "--save-bank", out, "--info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    host::StateKind kind = host::StateKind::program;
    std::vector<std::uint8_t> chunk;
    std::string error;
    const std::vector<unsigned char> file = bytesOf(out);
    // The number is the effect's tag as a big-endian integer: 71 37 77 32 are the characters q7w2
    // found at byte 16 of the saved files.
    ASSERT_TRUE(host::parseStateFile(std::vector<std::uint8_t>(file.begin(), file.end()), 0x71377732, kind,
                                     chunk, error))
        << error;
    EXPECT_EQ("", fixtureDifference(chunk, stateFixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EarlierStateFile, ::testing::Values("bank.fxb", "program.fxp", "live.fxb"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             // Test names may hold only letters, digits and underscores, so
                             // "bank.fxb" becomes "bank_fxb". Only the first dot is replaced, and
                             // a name without one would index past the end, so each value needs
                             // exactly one dot.
                             name[name.find('.')] = '_';
                             return name;
                         });

TEST_F(StateFileTest, OnlyRegularFilesOfAStatesSizeAreRead) {
    // Each path is refused at once, neither blocking (a FIFO without a writer) nor reading without end
    // (a link to /dev/zero); `timeout` turns a hang into a failure here.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.fxb").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.fxb").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder.fxb").c_str(), 0755), 0);
    writeText(dir.file("huge.fxb"), "");
    // Truncate needs an existing file, hence the empty one written first. It then extends it to 64
    // << 20 = 67108864 bytes without writing that data.
    ASSERT_EQ(truncate(dir.file("huge.fxb").c_str(), 64 << 20), 0);
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"zero.fxb", "is not a regular file"},
        {"fifo.fxb", "is not a regular file"},
        {"folder.fxb", "is not a regular file"},
        {"huge.fxb", "far more than any state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        const RunResult r = runProgram({"timeout", "20", kHost, kPlugin, "--load-state", path, "--in", input,
                                        "--out", dir.file("out.wav")});
        // When its 20 seconds run out, timeout exits with 124, so a 2 means the tool itself ended
        // and refused the file.
        EXPECT_EQ(2, r.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const RunResult render = runProgram(
            {"timeout", "20", kRender, input, dir.file("out.wav"), "--plugin", kPlugin, "--state", path});
        EXPECT_EQ(2, render.exitCode);
        EXPECT_NE(render.err.find(c.message), std::string::npos) << render.err;
        EXPECT_FALSE(fileExists(dir.file("out.wav")));
    }
}

} // namespace
} // namespace tolvane::test
