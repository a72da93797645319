// tolvane-vst3-render BUNDLE IN.raw OUT.raw [--norm INDEX=VALUE]... [--block N]
// Our VST3 test host as a program, for runs under wine: raw interleaved stereo 32-bit float at 44100 Hz
// in and out, settings as normalised values before the start, blocks of 512 frames unless told.
#include "Vst3TestHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Exit status 2 means the arguments were wrong, 1 that loading, setup, processing or writing
// failed, and 0 that the output was written.
int main(int argc, char** argv) {
    using namespace tolvane;
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: tolvane-vst3-render BUNDLE IN.raw OUT.raw [--norm INDEX=VALUE]... [--block N]\n");
        return 2;
    }
    int block = 512;
    std::vector<std::pair<int, double>> settings;
    // Options are read in pairs, so a last word without a partner is passed over, and an unknown
    // option is skipped along with its value.
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--norm") == 0) {
            const char* eq = std::strchr(argv[i + 1], '=');
            if (eq == nullptr) {
                std::fprintf(stderr, "tolvane-vst3-render: --norm wants INDEX=VALUE\n");
                return 2;
            }
            // atoi stops at the equals sign, so "3=0.25" gives index 3 and value 0.25.
            settings.emplace_back(std::atoi(argv[i + 1]), std::atof(eq + 1));
        } else if (std::strcmp(argv[i], "--block") == 0) {
            block = std::atoi(argv[i + 1]);
        }
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Integer division drops a tail that does not fill a stereo frame: 20 bytes give 2 frames, and
    // the last 4 bytes are ignored.
    const std::size_t frames = raw.size() / (2 * sizeof(float));
    std::vector<float> input[2], output[2];
    for (int c = 0; c < 2; ++c) {
        input[c].resize(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            // Frame 3 of the right channel, for example, starts at byte (2 * 3 + 1) * 4 = 28.
            std::memcpy(&input[c][f], raw.data() + (2 * f + c) * sizeof(float), sizeof(float));
        }
    }
    std::string error;
    auto module = test::Vst3Module::load(argv[1], error);
    vst3::Uid cid{};
    // The empty name takes the first audio effect class; if there is none, error is still empty
    // and the fallback text below is used.
    if (!module || !module->findProcessor("", cid)) {
        std::fprintf(stderr, "tolvane-vst3-render: %s\n",
                     error.empty() ? "no processor class" : error.c_str());
        return 1;
    }
    // Declared after module, so it is destroyed first, while the plug-in's library is still
    // loaded.
    auto instance = test::Vst3Instance::create(*module, cid, error);
    if (!instance) {
        std::fprintf(stderr, "tolvane-vst3-render: %s\n", error.c_str());
        return 1;
    }
    for (const auto& s : settings) {
        instance->controller()->setParamNormalized(static_cast<vst3::ParamID>(s.first), s.second);
    }
    if (!instance->setup(44100.0, block, error) || !instance->render(input, output, block)) {
        std::fprintf(stderr, "tolvane-vst3-render: %s\n", error.empty() ? "process failed" : error.c_str());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            out.write(reinterpret_cast<const char*>(&output[c][f]), sizeof(float));
        }
    }
    return out ? 0 : 1;
}
