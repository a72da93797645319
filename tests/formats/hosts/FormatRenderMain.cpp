// tolvane-format-render PLUGIN IN.raw OUT.raw [--norm INDEX=VALUE]... [--block N]
// Our VST3 or CLAP test host as a program, for runs under wine: PLUGIN a .vst3 bundle or a .clap module;
// raw interleaved stereo 32-bit float at 44100 Hz in and out, settings as normalised values before the
// start, blocks of 512 frames unless told.
#include "ClapTestHost.h"
#include "Vst3TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tolvane;
using Settings = std::vector<std::pair<int, double>>;

// Runs the file through the first effect class of a VST3 module: load, create, set parameters, set
// up, render. INDEX is used directly as the ParamID here, while renderClap looks the id up by
// position. A false return leaves the reason in error.
bool renderVst3(const std::string& bundle, const Settings& settings, int block,
                const std::vector<float> input[2], std::vector<float> output[2], std::string& error) {
    auto module = test::Vst3Module::load(bundle, error);
    vst3::Uid cid{};
    if (!module || !module->findProcessor("", cid)) {
        // A failed load has filled error already; findProcessor reports nothing, so an empty error
        // means that the module loaded but held no effect class.
        error = error.empty() ? "no processor class" : error;
        return false;
    }
    // The instance is declared after the module and so is destroyed first, while the library that
    // holds its code is still loaded.
    auto instance = test::Vst3Instance::create(*module, cid, error);
    if (!instance) {
        return false;
    }
    for (const auto& s : settings) {
        instance->controller()->setParamNormalized(static_cast<vst3::ParamID>(s.first), s.second);
    }
    if (!instance->setup(44100.0, block, error) || !instance->render(input, output, block)) {
        error = error.empty() ? "process failed" : error;
        return false;
    }
    return true;
}

// CLAP takes plain values: a stepped row's step, the others' normalised value.
bool renderClap(const std::string& path, const Settings& settings, int block,
                const std::vector<float> input[2], std::vector<float> output[2], std::string& error) {
    auto module = test::ClapModule::load(path, error);
    if (!module || module->descriptors().empty()) {
        error = error.empty() ? "no plug-in" : error;
        return false;
    }
    auto instance = test::ClapInstance::create(*module, module->descriptors()[0]->id, error);
    if (!instance) {
        return false;
    }
    std::vector<test::ClapEvent> events;
    // Each setting is turned into an event with the parameter's own id, found by its position; a
    // position the plug-in does not know ends the run rather than being skipped.
    for (const auto& s : settings) {
        clap::clap_param_info_t info{};
        if (!instance->params()->get_info(instance->plugin(), static_cast<std::uint32_t>(s.first), &info)) {
            error = "no parameter " + std::to_string(s.first);
            return false;
        }
        // A stepped value is scaled to the top step and rounded to the nearest: with max_value 4,
        // 0.6 gives floor(2.4 + 0.5) = 2. This counts the steps from 0.
        const bool steps = (info.flags & clap::CLAP_PARAM_IS_STEPPED) != 0;
        events.push_back(
            test::clapParam(0, info.id, steps ? std::floor(s.second * info.max_value + 0.5) : s.second));
    }
    // The values are sent before activation, so the first block already starts from them.
    instance->flush(events);
    if (!instance->activate(44100.0, static_cast<std::uint32_t>(block)) ||
        !instance->render(input, output, static_cast<std::uint32_t>(block))) {
        error = "process failed";
        return false;
    }
    return true;
}

} // namespace

// Exit codes: 2 for a wrong command line, 1 when rendering or writing failed, 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: tolvane-format-render PLUGIN IN.raw OUT.raw [--norm INDEX=VALUE]... [--block N]\n");
        return 2;
    }
    int block = 512;
    Settings settings;
    // Options are read in pairs, name and value, which is why the index moves by two.
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--norm") == 0) {
            const char* eq = std::strchr(argv[i + 1], '=');
            if (eq == nullptr) {
                std::fprintf(stderr, "tolvane-format-render: --norm wants INDEX=VALUE\n");
                return 2;
            }
            // atoi stops at the equals sign, so 3=0.25 gives index 3 and value 0.25.
            settings.emplace_back(std::atoi(argv[i + 1]), std::atof(eq + 1));
        } else if (std::strcmp(argv[i], "--block") == 0) {
            block = std::atoi(argv[i + 1]);
        }
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A frame is two floats, 8 bytes; an incomplete frame at the end is dropped, so 20 bytes give
    // 2 frames.
    const std::size_t frames = raw.size() / (2 * sizeof(float));
    std::vector<float> input[2], output[2];
    for (int c = 0; c < 2; ++c) {
        input[c].resize(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            // Takes the interleaved samples apart: frame 3 of channel 1 is float 2 * 3 + 1 = 7, at
            // byte 28. memcpy is used because a char buffer may not be read through a float
            // pointer.
            std::memcpy(&input[c][f], raw.data() + (2 * f + c) * sizeof(float), sizeof(float));
        }
    }
    std::string error;
    const std::string plugin = argv[1];
    const bool clapModule = plugin.size() > 5 && plugin.compare(plugin.size() - 5, 5, ".clap") == 0;
    if (!(clapModule ? renderClap(plugin, settings, block, input, output, error)
                     : renderVst3(plugin, settings, block, input, output, error))) {
        std::fprintf(stderr, "tolvane-format-render: %s\n", error.c_str());
        return 1;
    }
    // Opened only after a successful render, so a failed run does not truncate an existing output
    // file.
    std::ofstream out(argv[3], std::ios::binary);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            out.write(reinterpret_cast<const char*>(&output[c][f]), sizeof(float));
        }
    }
    return out ? 0 : 1;
}
