// What tolvane-render does to the place it writes to and to what it reads: nothing but a regular file is
// ever replaced, a regular file only in one step, failures name their reason, the take is never
// overwritten by its own render, and the samples and files come out as a musician expects.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tolvane::test {
namespace {

const std::string kRender = TOLVANE_RENDER_EXE;
const std::string kPlugin = TOLVANE_PLUGIN_FILE;

// Sorted because readdir promises no order, so the result can be compared with a fixed list.
// Hidden files are included, so a leftover work file shows up even when its name begins with a
// dot. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat does not follow links, so a symbolic link is reported as a link and not as its target. A
// missing path gives 0, which equals none of the file types.
mode_t typeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Puts quotes around the text without escaping any inside it, so it suits only paths that contain
// no single quote.
std::string quote(const std::string& s) {
    return "'" + s + "'";
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder holding
// only a mono tone of 22050 frames. A test may overwrite the input before it calls render, because
// the renderer opens the path on each run. Several tests compare the full list of names
// afterwards, so a helper that adds a file here would break them.
class RenderOutput : public ::testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.wav");
        saveAudio(input, harmonicTone(220.0, 0.5, 44100.0, 1));
    }
    // Does not check the exit code: some tests expect a failure and look at the message.
    RunResult render(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{kRender, input, out, "--plugin", kPlugin};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runProgram(argv);
    }
    // A device node of our own in the test's folder: the system's /dev stays out of reach of a fault.
    bool makeDevice(const std::string& path, unsigned major, unsigned minor) {
        // Returns false where the system refuses to create the node, which lets the caller skip
        // instead of fail.
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0 && typeOf(path) == S_IFCHR;
    }
    TempFolder dir{"render-output"};
    std::string input;
};

// Opening a pipe for writing waits for a reader, so the script first starts one in the background.
// If the renderer fails, the reader is killed so that the final wait does not last until its
// timeout. The script then exits with the renderer's status and not with the reader's.
TEST_F(RenderOutput, NamedPipeStaysAPipeAndItsReaderGetsTheWholeFile) {
    const std::string fifo = dir.file("pipe.wav"), got = dir.file("got.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader is bounded in time: a renderer that replaced the pipe would leave it waiting.
    const RunResult r =
        runProgram({"sh", "-c",
                    "timeout 30 cat " + quote(fifo) + " > " + quote(got) + " & reader=$!; " + quote(kRender) +
                        " " + quote(input) + " " + quote(fifo) + " --plugin " + quote(kPlugin) +
                        "; status=$?; [ $status -eq 0 ] || kill $reader; wait $reader; exit $status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO));
    const host::AudioData a = loadAudio(got);
    // A second render into a regular file serves as the reference for what came through the pipe.
    ASSERT_TRUE(render(dir.file("file.wav")).exitCode == 0);
    EXPECT_EQ(a.samples, loadAudio(dir.file("file.wav")).samples);
    // The complete list also shows that no work file was left beside the pipe.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"file.wav", "got.wav", "in.wav", "pipe.wav"}));
}

TEST_F(RenderOutput, CharacterDeviceIsWrittenInPlaceAndAFullOneNamesTheReason) {
    const std::string null = dir.file("null"), full = dir.file("full");
    // On Linux, character device 1,3 is the one behind /dev/null and 1,7 the one behind /dev/full,
    // which answers every write with "No space left on device".
    if (!makeDevice(null, 1, 3) || !makeDevice(full, 1, 7)) {
        GTEST_SKIP() << "cannot create device nodes here (needs root, and a folder not mounted nodev)";
    }
    const RunResult ok = render(null);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(typeOf(null), static_cast<mode_t>(S_IFCHR)) << "the device node is kept";
    const RunResult failed = render(full);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.err.find("cannot write " + full + ": No space left on device"), std::string::npos)
        << failed.err;
    // Cleaning up after a failed write must not remove the node either.
    EXPECT_EQ(typeOf(full), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"full", "in.wav", "null"}));
}

TEST_F(RenderOutput, RefusesWhatIsNeitherAFileNorAStreamBeforeRendering) {
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("nowhere.wav").c_str(), dir.file("dangling.wav").c_str()), 0);
    struct Case {
        std::string out;
        std::string message;
    };
    std::vector<Case> cases{{dir.file("folder"), "folder is a folder: give a file name"},
                            {dir.file("dangling.wav"), "dangling.wav is a link to a missing file"}};
    // Never opened: refused by its type alone (a loop device number no machine has set up).
    if (mknod(dir.file("disk").c_str(), S_IFBLK | 0600, makedev(7, 254)) == 0) {
        // Joins the list only where the node could be created, so without that privilege the two
        // other cases still run.
        cases.push_back(
            {dir.file("disk"), "disk is a block device: writing audio to it would overwrite the disk"});
    }
    for (const Case& c : cases) {
        // Recorded before the run, because a refusal must leave the path as the kind of thing it
        // was, be it folder, link or device.
        const mode_t before = typeOf(c.out);
        const RunResult r = render(c.out);
        EXPECT_NE(r.exitCode, 0) << c.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(typeOf(c.out), before) << c.out;
    }
    // Opening the dangling link for writing would have created its target.
    EXPECT_FALSE(fileExists(dir.file("nowhere.wav")));
    EXPECT_EQ(namesIn(dir.file("folder")), std::vector<std::string>{});
}

TEST_F(RenderOutput, EarlierTakeIsReplacedInOneStepKeepingItsModeAndItsLinks) {
    const std::string take = dir.file("take.wav"), link = dir.file("current.wav"),
                      hard = dir.file("backup.wav");
    writeText(take, "earlier take");
    ASSERT_EQ(chmod(take.c_str(), 0640), 0);
    // A second name for the same file content. It keeps the old bytes readable after the render,
    // whichever way the first name is treated.
    ASSERT_EQ(::link(take.c_str(), hard.c_str()), 0);
    // The link's target is relative, so it resolves within the test's folder. The render is aimed
    // at this link and has to reach the file behind it.
    ASSERT_EQ(symlink("take.wav", link.c_str()), 0);
    const RunResult r = render(link);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(typeOf(link), static_cast<mode_t>(S_IFLNK)) << "the link still points at the take";
    // Half a second at 44100 Hz, read through the take's own name: the new audio arrived there and
    // not in place of the link.
    EXPECT_EQ(loadAudio(take).frames(), 22050);
    // A new file took the name: the old one was neither truncated nor written over.
    EXPECT_EQ(readText(hard), "earlier take");
    struct stat st;
    ASSERT_EQ(stat(take.c_str(), &st), 0);
    // A newly created file would normally get its mode from the umask, so 0640 has to be carried
    // over from the file it replaces.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"backup.wav", "current.wav", "in.wav", "take.wav"}));
}

TEST_F(RenderOutput, StalePartFileOfAnotherRunIsLeftAlone) {
    // Takes the name that a simple scheme of output plus .part would use. A renderer writing its
    // work file there would destroy this text.
    writeText(dir.file("out.wav.part"), "someone else's");
    ASSERT_EQ(render(dir.file("out.wav")).exitCode, 0);
    EXPECT_EQ(readText(dir.file("out.wav.part")), "someone else's");
    EXPECT_EQ(loadAudio(dir.file("out.wav")).frames(), 22050);
}

TEST_F(RenderOutput, FailedWriteNamesTheReasonAndKeepsTheEarlierFile) {
    const std::string out = dir.file("out.wav");
    writeText(out, "earlier take");
    // A file size limit of 4 KiB: the half-second render does not fit, as on a full disk.
    const RunResult r = runProgram({"sh", "-c",
                                    "trap '' XFSZ; ulimit -f 8; exec " + quote(kRender) + " " + quote(input) +
                                        " " + quote(out) + " --plugin " + quote(kPlugin)});
    // The script ignores the signal sent at the size limit, and an ignored signal stays ignored
    // across exec. The write therefore fails with an error that the renderer can report, instead
    // of the process being killed. The audio needs at least 88200 bytes against the 4096 allowed.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot write " + out + ": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(readText(out), "earlier take");
    // The half-written work file has to be gone as well.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(RenderOutput, OutputNamingTheInputIsRefusedHoweverItIsSpelled) {
    // The folder must exist for the spelling sub/../in.wav to resolve at all.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(input.c_str(), dir.file("link.wav").c_str()), 0);
    // A hard link shares neither text nor resolved path with the input. Only a comparison of the
    // files themselves, such as device and inode, can tell that they are the same.
    ASSERT_EQ(::link(input.c_str(), dir.file("hard.wav").c_str()), 0);
    const std::string before = readText(input);
    for (const std::string& out :
         {input, dir.file("sub/../in.wav"), dir.file("link.wav"), dir.file("hard.wav")}) {
        const RunResult r = render(out);
        EXPECT_NE(r.exitCode, 0) << out;
        EXPECT_NE(r.err.find(out + " is the input file itself: writing it would overwrite the take"),
                  std::string::npos)
            << r.err;
    }
    // The host tool shares the check.
    const RunResult host =
        runProgram({TOLVANE_HOST_EXE, kPlugin, "--in", input, "--out", dir.file("link.wav")});
    EXPECT_NE(host.exitCode, 0);
    EXPECT_NE(host.err.find("is the input file itself"), std::string::npos) << host.err;
    // Compares the bytes, so even a rewrite with equal audio would be noticed if its header
    // differed.
    EXPECT_EQ(readText(input), before);
    EXPECT_EQ(typeOf(dir.file("link.wav")), static_cast<mode_t>(S_IFLNK));
}

// A loud mix: the direct voice and the dual voice at 0 dB from a near-full-scale tone.
const std::vector<std::string> kLoud{"--set", "dual=on", "--set", "dual level=0", "--set", "dual random=0"};

TEST_F(RenderOutput, FloatKeepsPeaksAboveFullScaleExactly) {
    // Replaces the quiet input of the fixture, whose level of 0.3 would leave more room below full
    // scale.
    saveAudio(input, harmonicTone(220.0, 0.5, 44100.0, 1, 0.9));
    const RunResult wav = render(dir.file("out.wav"), kLoud);
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    ASSERT_EQ(render(dir.file("out.f32"), kLoud).exitCode, 0);
    EXPECT_EQ(wav.err.find("clipped"), std::string::npos) << wav.err;
    const host::AudioData a = loadAudio(dir.file("out.wav"));
    host::AudioData raw;
    std::string error;
    // The .f32 file has no header, so the reader must be told two channels and the rate. The mono
    // input comes out as stereo.
    ASSERT_TRUE(host::readAudio(dir.file("out.f32"), host::RawLayout{2, 44100.0}, raw, error)) << error;
    EXPECT_EQ(a.samples, raw.samples);
    float peak = 0.0f;
    for (float x : a.samples) {
        peak = std::max(peak, std::fabs(x));
    }
    // Makes sure the comparison above covered samples beyond full scale; values limited to 1.0
    // would fail here.
    EXPECT_GT(peak, 1.05f);
}

TEST_F(RenderOutput, IntegerOutputSaysHowMuchItClippedAndSuggestsALevel) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    // The input is 16-bit so that "--format input" asks for integer output, which cannot hold
    // values beyond full scale.
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const host::AudioData tone = harmonicTone(220.0, 0.5, 44100.0, 1, 0.9);
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, tone.samples.data(), tone.frames());
    sf_close(f);
    const RunResult loud = render(dir.file("int.wav"), {"--format", "input", kLoud[0], kLoud[1], kLoud[2],
                                                        kLoud[3], kLoud[4], kLoud[5]});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    ASSERT_EQ(render(dir.file("float.wav"), kLoud).exitCode, 0);
    // The float render of the same input shows what the samples were before clipping, and the
    // expected message is worked out from it.
    const host::AudioData exact = loadAudio(dir.file("float.wav"));
    long over = 0;
    float peak = 0.0f;
    for (float x : exact.samples) {
        // Counts samples and not frames, so a frame too loud on both channels adds two. A value of
        // exactly 1.0 is not counted.
        over += std::fabs(x) > 1.0f;
        peak = std::max(peak, std::fabs(x));
    }
    ASSERT_GT(over, 0);
    char expected[256];
    // Count, total, path and excess have to match as printed. A peak of 1.26, for example, would
    // read as 2.0 dB.
    std::snprintf(
        expected, sizeof expected,
        "note: %ld of %zu samples in %s went beyond full scale and were clipped, the loudest by %.1f dB",
        over, exact.samples.size(), dir.file("int.wav").c_str(), 20.0 * std::log10(peak));
    EXPECT_NE(loud.err.find(expected), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("lower the voices' levels by"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("--format float"), std::string::npos) << loud.err;
    // Without the loud settings nothing should clip, and then not a single word may be printed.
    const RunResult quiet = render(dir.file("quiet.wav"), {"--format", "input"});
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(RenderOutput, TypesWithoutFloatGetTheirBestDepthAndSaySo) {
    saveAudio(input, harmonicTone(220.0, 0.5, 44100.0, 1, 0.9));
    ASSERT_EQ(render(dir.file("float.wav"), kLoud).exitCode, 0);
    const host::AudioData exact = loadAudio(dir.file("float.wav"));
    const struct {
        const char* file;
        int subformat;
        const char* note; // in what it says, or nullptr for nothing of the kind
    } cases[] = {
        {"out.flac", SF_FORMAT_PCM_24, "holds no float samples; written as 24-bit integer"},
        {"out.ogg", SF_FORMAT_VORBIS, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = render(dir.file(c.file), kLoud);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(dir.file(c.file).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        // The mask separates the sample encoding from the container type, which is stored in the
        // same number.
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subformat);
        EXPECT_EQ(info.frames, exact.frames());
        if (c.note) {
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            // The loud take clips: the advice must not be the float the type cannot hold.
            EXPECT_NE(r.err.find("clipped"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("--format float"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("write a .wav"), std::string::npos) << r.err;
        }
    }
    // Within 24-bit steps of the float take where it did not clip.
    const host::AudioData flac = loadAudio(dir.file("out.flac"));
    ASSERT_EQ(flac.samples.size(), exact.samples.size());
    double worst = 0.0;
    for (size_t k = 0; k < exact.samples.size(); ++k) {
        // Samples at or near full scale are left out, because the integer file holds them clipped
        // and the difference there says nothing about precision.
        if (std::fabs(exact.samples[k]) < 0.99f) {
            worst = std::max(worst, static_cast<double>(std::fabs(flac.samples[k] - exact.samples[k])));
        }
    }
    // One 24-bit step is 1/8388608 of full scale, so two steps allow for rounding, about
    // 0.00000024.
    EXPECT_LT(worst, 2.0 / 8388608.0);
}

TEST_F(RenderOutput, DashWritesTheWavToTheStandardOutputAndNothingElse) {
    ASSERT_EQ(render(dir.file("file.wav")).exitCode, 0);
    // The inner shell sends the standard output into a file, so that it can be loaded as audio.
    // Any message printed there would end up among the WAV's bytes.
    const RunResult r = runProgram({"sh", "-c",
                                    quote(kRender) + " " + quote(input) + " - --plugin " + quote(kPlugin) +
                                        " > " + quote(dir.file("piped.wav"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The samples: libsndfile stamps each file's peak chunk with the time it was written.
    EXPECT_EQ(loadAudio(dir.file("piped.wav")).samples, loadAudio(dir.file("file.wav")).samples);
    EXPECT_FALSE(fileExists(dir.file("-")));
}

TEST_F(RenderOutput, CutOffWavIsRenderedAtWhatItHoldsAndSaysSo) {
    saveAudio(input, harmonicTone(220.0, 1.0, 44100.0, 1));
    // Half the samples gone, the header unchanged: as a recorder that crashed leaves a file.
    const std::string whole = readText(input);
    // A mono float frame takes four bytes, so this removes 22050 frames and leaves the half second
    // expected below.
    writeText(input, whole.substr(0, whole.size() - 22050 * 4));
    const RunResult r = render(dir.file("out.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.err.find(
            "note: " + input +
            " is shorter than its header says: the header declares 1.00 s of audio, the file holds 0.50 s"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(loadAudio(dir.file("out.wav")).frames(), 22050);
    // The same tone again, this time complete, so that the missing note can be put down to the
    // length alone.
    saveAudio(input, harmonicTone(220.0, 1.0, 44100.0, 1));
    EXPECT_EQ(render(dir.file("out.wav")).err, "") << "a whole file gets no note";
}

// Returns the notes libsndfile makes while parsing a file's header, where it records oddities that
// do not stop it from opening the file. The buffer starts zeroed, so the text is terminated even
// if nothing is written to it.
std::string libsndfileLog(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        return "cannot open";
    }
    char log[8192] = {};
    sf_command(f, SFC_GET_LOG_INFO, log, sizeof log);
    sf_close(f);
    return log;
}

TEST_F(RenderOutput, WrittenFilesOpenInSoxAndLibsndfileWithoutWarnings) {
    const bool haveSox = runProgram({"sh", "-c", "command -v sox"}).exitCode == 0;
    // Each pass rewrites the input in another encoding, which the renderer is then told to keep.
    // The format number goes into the output's name, so the three results stay apart.
    for (const int format : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24}) {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | format;
        const host::AudioData tone = harmonicTone(200.0, 0.2, 48000.0, 2);
        SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, tone.samples.data(), tone.frames());
        sf_close(f);
        const std::string out = dir.file("out" + std::to_string(format) + ".wav");
        ASSERT_EQ(render(out, {"--format", "input", "--set", "h1=on", "--set", "h1 scale=High 5th Modal 1"})
                      .exitCode,
                  0);
        const std::string log = libsndfileLog(out);
        // The first letters are left off so that both spellings match, as in Warning and warning.
        for (const char* bad : {"***", "hould", "arning", "nknown"}) {
            EXPECT_EQ(log.find(bad), std::string::npos) << format << ":\n" << log;
        }
        // The output must be as long as the input: 9600 stereo frames, or 19200 samples. loadAudio
        // throws if the file cannot be read.
        EXPECT_EQ(loadAudio(out).samples.size(), tone.samples.size());
        if (haveSox) {
            const RunResult sox = runProgram({"sox", out, "-n", "stat"});
            EXPECT_EQ(sox.exitCode, 0);
            // The stat effect prints its figures to the standard error, so that text is not
            // expected to be empty and only warnings are searched for.
            EXPECT_EQ(sox.err.find("WARN"), std::string::npos) << format << ": " << sox.err;
        }
    }
    // Comes after the loop, so the libsndfile checks have run by then and a failure among them
    // still counts.
    if (!haveSox) {
        GTEST_SKIP() << "sox is not installed: checked with libsndfile only";
    }
}

} // namespace
} // namespace tolvane::test
