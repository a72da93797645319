/*
 * Turns an argument list into one shell command, runs it with its output redirected into a
 * temporary folder, and returns the exit code with the text read back from there. The variant for
 * graphical programs puts a wrapper in front and goes the same way. Around this sit the helpers
 * the tests build on: scratch folders, text and audio files, a generated tone, a sample comparison
 * and a Base64 pair. No state is shared between calls, and each run's folder lives until both
 * streams have been read.
 */
#include "ProcessRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvane::test {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the word, adds an escaped quote and opens again, so it's becomes 'it'\''s'. An empty string
// gives '', which still counts as an argument.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

RunResult runProgram(const std::vector<std::string>& argv, const std::string& environment) {
    TempFolder capture("run");
    // Goes in unquoted so that the shell reads it as assignments before the command, as in A=1
    // B=2. A value with spaces has to arrive already quoted.
    std::string command = environment.empty() ? std::string() : environment + " ";
    for (const std::string& a : argv) {
        command += shellQuote(a) + " ";
    }
    // With /dev/null as input, a program that reads gets end of file at once and cannot hang the
    // test.
    command += "< /dev/null > " + shellQuote(capture.file("out")) + " 2> " + shellQuote(capture.file("err"));
    const int status = std::system(command.c_str());
    RunResult r;
    // -1 means the shell itself did not exit normally. If the shell outlives a program killed by a
    // signal, it reports 128 plus the signal's number instead.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(capture.file("out"));
    r.err = readText(capture.file("err"));
    return r;
}

RunResult runUnderXvfb(const std::vector<std::string>& argv, const std::string& environment) {
    std::vector<std::string> command{"xvfb-run", "-a", "-s", "-screen 0 800x600x24"};
    command.insert(command.end(), argv.begin(), argv.end());
    RunResult r;
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = runProgram(command, environment);
        if (r.err.find("Xvfb failed to start") == std::string::npos) {
            break;
        }
    }
    return r;
}

bool haveXvfb() {
    return runProgram({"sh", "-c", "command -v xvfb-run && command -v xauth && command -v Xvfb"}).exitCode ==
           0;
}

TempFolder::TempFolder(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, which is why the
    // pattern is copied into a writable buffer with its own terminator.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvane-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = buffer.data();
}

TempFolder::~TempFolder() {
    const std::string command = "rm -rf " + shellQuote(path_);
    // A failure is only printed, because an exception leaving a destructor would end the whole
    // test program.
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
}

bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A file that cannot be opened reads as empty text, without an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

host::AudioData sungVoiceMono() {
    const signals::SyntheticVoice voice;
    host::AudioData sung;
    sung.channels = 1;
    sung.sampleRate = voice.sampleRate();
    sung.samples = voice.samples();
    return sung;
}

host::AudioData harmonicTone(double hz, double seconds, double rate, int channels, double level) {
    host::AudioData a;
    a.channels = channels;
    a.sampleRate = rate;
    const long frames = std::lround(seconds * rate);
    a.samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    const double pi = 3.14159265358979323846;
    for (long i = 0; i < frames; ++i) {
        double x = 0.0;
        // Harmonics stop below half the rate, where they would fold back as false tones. The level
        // is a scale and not a strict peak: the weights 1 + 1/2 + ... + 1/8 add up to about 2.72,
        // so after halving a sample could reach at most 1.36 times the level.
        for (int h = 1; h <= 8 && h * hz < rate / 2; ++h) {
            x += std::sin(2.0 * pi * hz * h * static_cast<double>(i) / rate + 0.3 * h) / h;
        }
        for (int c = 0; c < channels; ++c) {
            a.samples[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(level * x / 2.0);
        }
    }
    return a;
}

host::AudioData loadAudio(const std::string& path) {
    host::AudioData data;
    std::string error;
    if (!host::readAudio(path, host::RawLayout{}, data, error)) {
        throw std::runtime_error(error);
    }
    return data;
}

void saveAudio(const std::string& path, const host::AudioData& data) {
    std::string error;
    if (!host::writeAudio(path, data, host::OutputFormat::Float32, error)) {
        throw std::runtime_error(error);
    }
}

double maxAbsDifference(const host::AudioData& a, const host::AudioData& b) {
    if (a.samples.size() != b.samples.size() || a.channels != b.channels) {
        // A different shape counts as infinitely far apart, so a check against any finite
        // tolerance fails. The sample rates are not compared.
        return INFINITY;
    }
    double worst = 0.0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        worst = std::fmax(worst, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]));
    }
    return worst;
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    unsigned buffer = 0;
    int bits = 0;
    const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (char c : text) {
        // strchr also finds the terminator, so a zero byte must be kept out or it would count as a
        // 65th digit.
        const char* at = c != 0 ? std::strchr(alphabet, c) : nullptr;
        if (at == nullptr) {
            continue;
        }
        buffer = buffer << 6 | static_cast<unsigned>(at - alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast drops bits already written, so the buffer needs no masking: TWFu gives 77,
            // 97, 110.
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return out;
}

std::string toBase64(const std::uint8_t* data, std::size_t size) {
    const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        // Missing bytes count as zero and their digits become padding: the single byte 77 gives
        // TQ==.
        const unsigned n = static_cast<unsigned>(data[i]) << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < size ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return out;
}

} // namespace tolvane::test
