/*
 * Provides a virtual X desktop for tests, a plug-in bank with known edits, and checks that a bank
 * which has been through some other storage still matches it. The reference chunk comes from
 * running the command-line host with the session settings and cutting the header off the bank it
 * saves. The packing functions turn such a chunk into compressed base64 text and back. Two chunks
 * can then be compared as decoded values, or by wrapping them in bank files again and rendering
 * them through the host. The desktop reports problems through its return value and error text,
 * while the reference and comparison functions record them as test failures.
 */
#include "HostRig.h"

#include "CorinParams.h"
#include "StateFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tolvane::test {

// Entries are index=value and reach the host in this order. Indices 0 and 7 recur with different
// values, so sorting or merging entries can change the saved bank.
const char* const kSessionSettings[] = {
    "3=0.807692289", "1=0.272727281", "95=0",    "7=0.9",  "15=1",    "17=0.5", "0=0.375",
    "7=0.6",         "23=1",          "25=0.25", "11=0.3", "0=0.875", "7=0.2",  "31=1",
    "33=0.75",       "0=0.625",       "7=0.45",  "39=1",   "41=0.6",  "47=0.7", "22=0.1"};
const int kSessionSettingCount = static_cast<int>(sizeof(kSessionSettings) / sizeof(kSessionSettings[0]));

namespace {

// The opaque-chunk bank file: its header is 160 bytes, the chunk follows.
constexpr std::size_t kFxbHeader = 160;

// Goes through sh because "command -v" is a shell builtin. The name is pasted in unquoted, so it
// must be a plain program name.
bool onPath(const char* program) {
    return runProgram({"sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

} // namespace

bool DesktopForTest::start(const std::string& folder, std::string& error) {
    for (const char* program : {"Xvfb", "openbox"}) {
        if (!onPath(program)) {
            error = std::string(program) + " is not installed";
            return false;
        }
    }
    // With -displayfd, Xvfb picks a free display itself and writes its number to the descriptor,
    // so parallel runs need not agree on a number. The loop below reads it from this file.
    const std::string displayFile = folder + "/display";
    if (!xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                     folder + "/xvfb.log", folder + "/xvfb.log", displayFile)) {
        error = "cannot start Xvfb";
        return false;
    }
    // Waits up to 200 times 50 ms, about 10 seconds. An Xvfb that has exited ends the wait early;
    // either way display_ stays empty and the log goes into the error.
    for (int i = 0; i < 200 && display_.empty(); ++i) {
        std::string number;
        for (char c : readText(displayFile)) {
            if (c >= '0' && c <= '9') {
                number += c;
            }
        }
        if (!number.empty() && readText(displayFile).find('\n') != std::string::npos) {
            display_ = ":" + number;
        } else if (!xvfb_.running()) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (display_.empty()) {
        error = "Xvfb did not start: " + readText(folder + "/xvfb.log");
        return false;
    }
    if (!windowManager_.start({"openbox", "--sm-disable", "--config-file", "/dev/null"},
                              {"DISPLAY=" + display_}, folder + "/openbox.log", folder + "/openbox.log")) {
        error = "cannot start openbox";
        return false;
    }
    return true;
}

// Same layout as Qt's qCompress, then base64: the uncompressed length as four big-endian bytes,
// followed by the zlib stream. For 300 bytes the prefix is 00 00 01 2C.
std::string packedBlob(const std::vector<std::uint8_t>& data) {
    // The worst-case size, so compress has room even for data that does not shrink; it then sets
    // size to the real length, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(4 + size);
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    }
    compress(out.data() + 4, &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(4 + size);
    return toBase64(out.data(), out.size());
}

// Returns empty for a blob shorter than its length prefix or a stream that does not unpack, which
// looks the same as an empty payload.
std::vector<std::uint8_t> unpackedBlob(const std::string& base64) {
    const std::vector<std::uint8_t> blob = fromBase64(base64);
    if (blob.size() < 4) {
        return {};
    }
    uLongf size = static_cast<uLongf>(blob[0]) << 24 | blob[1] << 16 | blob[2] << 8 | blob[3];
    std::vector<std::uint8_t> out(size);
    if (uncompress(out.data(), &size, blob.data() + 4, static_cast<uLong>(blob.size() - 4)) != Z_OK) {
        return {};
    }
    // A prefix larger than the real data is trimmed here; one that is too small has already made
    // uncompress fail.
    out.resize(size);
    return out;
}

// A failing host run is recorded without stopping, so callers must expect an empty result when no
// chunk follows the header.
std::vector<std::uint8_t> referenceChunk(const std::string& pluginPath, const std::string& fxbPath) {
    std::vector<std::string> run{TOLVANE_HOST_EXE, pluginPath};
    for (int i = 0; i < kSessionSettingCount; ++i) {
        run.insert(run.end(), {"--norm", kSessionSettings[i]});
    }
    run.insert(run.end(), {"--save-bank", fxbPath});
    const RunResult saved = runProgram(run);
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    const std::string file = readText(fxbPath);
    if (file.size() <= kFxbHeader) {
        ADD_FAILURE() << "no bank saved";
        return {};
    }
    return std::vector<std::uint8_t>(file.begin() + kFxbHeader, file.end());
}

void writeBankFile(const std::string& path, const std::vector<std::uint8_t>& chunk) {
    const std::vector<std::uint8_t> file = host::stateFileBytes(
        host::StateKind::bank, kCorinUniqueID, 1, kNumCorinPrograms, 0, "", chunk.data(), chunk.size());
    writeText(path, std::string(file.begin(), file.end()));
}

// The digits argument is the number of significant digits a host may keep when it stores values as
// text. A value passes if it equals the saved float or that float after such rounding: with 6
// digits, 0.807692289 may also return as 0.807692. The ASSERTs leave this function but not the
// calling test.
void expectSameBank(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& reopened,
                    int digits) {
    BankState want, got;
    std::string reason;
    ASSERT_TRUE(
        decodeBank(reference.data(), reference.size(), kNumCorinPrograms, corinStateRows, want, reason))
        << reason;
    ASSERT_TRUE(decodeBank(reopened.data(), reopened.size(), kNumCorinPrograms, corinStateRows, got, reason))
        << reason;
    EXPECT_EQ(got.currentPreset, want.currentPreset);
    ASSERT_EQ(got.presets.size(), want.presets.size());
    int differences = 0;
    for (std::size_t p = 0; p < want.presets.size(); ++p) {
        EXPECT_EQ(got.presets[p].name, want.presets[p].name) << "preset " << p + 1;
        ASSERT_EQ(got.presets[p].values.size(), want.presets[p].values.size());
        for (std::size_t row = 0; row < want.presets[p].values.size(); ++row) {
            const float expected = want.presets[p].values[row], value = got.presets[p].values[row];
            char text[64];
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(expected));
            const float throughText = std::strtof(text, nullptr);
            // Counts all mismatches but prints the first 20, so a wholly wrong bank does not flood
            // the log; the total is checked at the end.
            if (value != expected && value != throughText && ++differences <= 20) {
                ADD_FAILURE() << "preset " << p + 1 << " \"" << corinParamTable[row].name << "\": " << value
                              << ", saved " << expected;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_TRUE(got.settings == want.settings) << "the instance settings changed";
}

void expectSameSound(const std::string& pluginPath, const TempFolder& dir, const std::vector<std::uint8_t>& a,
                     const std::vector<std::uint8_t>& b) {
    host::AudioData voice = sungVoiceMono();
    // Two seconds at most keeps the renders short, as there are two per preset. Samples count all
    // channels, hence the multiplication below.
    const long frames = std::min(voice.frames(), static_cast<long>(2 * voice.sampleRate));
    voice.samples.resize(static_cast<std::size_t>(frames * voice.channels));
    saveAudio(dir.file("voice.wav"), voice);
    const std::vector<std::uint8_t>* banks[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        writeBankFile(dir.file("bank" + std::to_string(i) + ".fxb"), *banks[i]);
    }
    for (int program = 0; program < kNumCorinPrograms; ++program) {
        host::AudioData out[2];
        for (int i = 0; i < 2; ++i) {
            const std::string rendered = dir.file("out" + std::to_string(i) + ".wav");
            const RunResult r = runProgram(
                {TOLVANE_HOST_EXE, pluginPath, "--load-state", dir.file("bank" + std::to_string(i) + ".fxb"),
                 "--program", std::to_string(program), "--in", dir.file("voice.wav"), "--out", rendered});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // Loaded at once because the next preset renders to the same file names.
            out[i] = loadAudio(rendered);
        }
        ASSERT_EQ(out[0].samples.size(), out[1].samples.size());
        // Exact equality, with no tolerance: both renders use the same module, input and program,
        // so the bank is the intended difference.
        EXPECT_EQ(maxAbsDifference(out[0], out[1]), 0.0) << "preset " << program + 1 << " sounds different";
        // Two silent renders would also be equal, so the first channel must carry some signal.
        EXPECT_GT(rms(channelSlice(out[0], 0, 0, out[0].frames())), 0.001) << "preset " << program + 1;
    }
}

} // namespace tolvane::test
