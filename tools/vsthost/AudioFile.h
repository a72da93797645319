// Reading and writing audio files for the command-line host and the renderer.
// With libsndfile (Linux) every format it reads; without it (Windows builds) WAV with 16/24/32-bit
// PCM or 32-bit float. Files ending in .raw or .f32 are headerless interleaved little-endian float.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

struct AudioData {
    int channels = 0;
    double sampleRate = 0.0;
    std::vector<float> samples; // interleaved, channels values a frame
    int sourceFormat = 0;       // the file's own format code (libsndfile's, or our WAV subset's); 0 for raw

    long frames() const {
        return channels > 0 ? static_cast<long>(samples.size() / static_cast<size_t>(channels)) : 0;
    }
};

// One channel of frames [start, start + count) as its own buffer, cut short at the end of the data.
std::vector<float> channelSlice(const AudioData& data, int channel, long start, long count);

// How a raw file is read: raw files carry no header.
struct RawLayout {
    int channels = 1;
    double sampleRate = 44100.0;
};

enum class OutputFormat {
    Float32, // 32-bit float in the container the output name implies
    Source,  // the input file's own format
};

bool isRawPath(const std::string& path);

// On failure the message names the file and the reason, and data is left empty. Notes are what a
// successful read has to tell (a file shorter than its header says).
bool readAudio(const std::string& path, const RawLayout& raw, AudioData& data, std::string& error,
               std::vector<std::string>* notes = nullptr);

// Checks that the file can be written in that format, and that the path takes it, without writing it:
// call before a long render.
bool checkWritable(const std::string& path, const AudioData& like, OutputFormat format, std::string& error);

// What a write did to the samples: an integer format clips those beyond full scale, float keeps them.
struct WriteReport {
    bool integer = false;
    long samples = 0;
    long clipped = 0;            // beyond full scale, clipped in an integer format
    float peak = 0.0f;           // the largest magnitude in the data
    bool floatRequested = false; // float was asked for, and `bits` says what the file type took instead
    int bits = 0;                // 24 or 16 for integer PCM, 0 otherwise
};

// A line saying that a file type without float samples got its best integer depth, or "".
std::string formatNote(const WriteReport& report, const std::string& path);

// Replaces a regular file in one step, writes a pipe or a device directly (OutputFile.h).
bool writeAudio(const std::string& path, const AudioData& data, OutputFormat format, std::string& error,
                WriteReport* report = nullptr);

// A line saying how much was clipped and how to avoid it, or "" when nothing was; `keepPeaks` names the
// option that writes float instead.
std::string clippingNote(const WriteReport& report, const std::string& path, const std::string& keepPeaks);

} // namespace tolvane::host
