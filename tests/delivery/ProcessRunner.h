// Runs our command-line programs from tests and captures what they print.
#pragma once

#include "AudioFile.h"
#include "SyntheticVoice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

RunResult runProgram(const std::vector<std::string>& argv, const std::string& environment = std::string());
// The text as one word for sh, in single quotes.
std::string shellQuote(const std::string& s);

// The program inside a virtual X server of its own (xvfb-run -a); retried when the server loses the
// race for a display number to another test starting one at the same moment.
RunResult runUnderXvfb(const std::vector<std::string>& argv, const std::string& environment = std::string());
bool haveXvfb();

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool fileExists(const std::string& path);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// The synthetic sung voice as a mono recording at its own rate.
host::AudioData sungVoiceMono();
// A steady sung-like tone: harmonics with falling amplitude at a fixed fundamental.
host::AudioData harmonicTone(double hz, double seconds, double rate, int channels, double level = 0.3);
host::AudioData loadAudio(const std::string& path);
void saveAudio(const std::string& path, const host::AudioData& data);

// Base64 as hosts write a plug-in's state; padding and line breaks are skipped when reading.
std::vector<std::uint8_t> fromBase64(const std::string& text);
std::string toBase64(const std::uint8_t* data, std::size_t size);

double maxAbsDifference(const host::AudioData& a, const host::AudioData& b);
using host::channelSlice;
using signals::rms;

} // namespace tolvane::test
