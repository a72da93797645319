// tolvane-demo OUT.wav: the synthetic sung voice through the engine with one harmony voice a third
// above ("High 3rd|Modal 1", key C, quantise 100) beside the direct voice, as 16-bit stereo WAV.
#include "CorinEngine.h"
#include "HarmonyData.h"
#include "SyntheticVoice.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Writes the low byte first, as WAV requires, whatever the byte order of the host: 0x1234 becomes
// 34 12.
void put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

// The frame count comes from left, so right must be at least as long. Returns false if the file
// cannot be opened, written or closed.
bool writeWav(const char* path, const std::vector<float>& left, const std::vector<float>& right) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::uint32_t frames = static_cast<std::uint32_t>(left.size());
    // Two channels of two bytes make 4 bytes a frame; the byte rate and block size below use the
    // same factor.
    const std::uint32_t dataBytes = frames * 4;
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8 bytes: 36 bytes of remaining header plus the samples.
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, kRate);
    put32(f, kRate * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (float v : {left[i], right[i]}) {
            // Clamped before scaling, because a value beyond 16 bits would wrap to the opposite
            // sign. Full scale becomes 32767 or -32767.
            const float c = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
            put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(c * 32767.0f))));
        }
    }
    // The error flag must be read while the stream is still open. Calling fclose first in the next
    // expression closes the file even after a failed write, and its result covers data flushed
    // only then.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.wav\n", argc > 0 ? argv[0] : "tolvane-demo");
        return 2;
    }
    using namespace tolvane;

    signals::SyntheticVoiceOptions options;
    options.noteCount = 9;
    const signals::SyntheticVoice voice(options);
    const std::vector<float>& input = voice.samples();

    CorinEngine engine;
    engine.init(static_cast<float>(kRate));
    // Sets all four gains of the five voices to zero, so that only voices 0 and 1, raised below,
    // have gain.
    for (int v = 0; v < 5; ++v) {
        for (const char* gain : {"pri_gain_l", "pri_gain_r", "sec_gain_l", "sec_gain_r"})
            engine.setControl(gain, static_cast<float>(v), 0.0f);
    }
    engine.setControl("pri_gain_l", 0.0f, 0.5f); // direct voice, centre
    engine.setControl("pri_gain_r", 0.0f, 0.5f);
    engine.setControl("pri_gain_l", 1.0f, 0.3f); // h1, a little to the right
    engine.setControl("pri_gain_r", 1.0f, 0.5f);
    int values[12];
    parseScaleString(scaleStrings[20], values, false);
    engine.setScale(1, values, kScaleGap);
    engine.setControl("basekey", 0.0f, 0.0f);
    engine.setControl("quantize", 1.0f, 100.0f);

    std::vector<float> left(input.size()), right(input.size());
    const int block = 512;
    const int n = static_cast<int>(input.size());
    for (int i = 0; i < n; i += block) {
        // The last block may be shorter: 1100 samples are processed as 512, 512 and 76.
        const int count = n - i < block ? n - i : block;
        engine.process(count, input.data() + i, 1, left.data() + i, right.data() + i, 1, false);
    }

    if (!writeWav(argv[1], left, right)) {
        std::fprintf(stderr, "tolvane-demo: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
