// The start the format tests share: a module of ours loaded for each test, fresh instances made from it,
// and the probes' input.
#pragma once

#include "ClapTestHost.h"
#include "SameMidi.h"
#include "Vst2Reference.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {

// A VST3 bundle and its processor class named `processor`.
class Vst3ModuleTest : public ::testing::Test {
protected:
    Vst3ModuleTest(const char* bundle, const char* processor) : bundle_(bundle), processor_(processor) {}
    void SetUp() override {
        std::string error;
        module = Vst3Module::load(bundle_, error);
        ASSERT_TRUE(module) << error;
        ASSERT_TRUE(module->findProcessor(processor_, cid));
    }
    // An instance as created, not set up.
    std::unique_ptr<Vst3Instance> create() {
        std::string error;
        auto in = Vst3Instance::create(*module, cid, error);
        EXPECT_TRUE(in) << error;
        return in;
    }

    std::unique_ptr<Vst3Module> module;
    vst3::Uid cid{};

private:
    const char* bundle_;
    const char* processor_;
};

// A CLAP module and its plug-in `id`.
class ClapModuleTest : public ::testing::Test {
protected:
    ClapModuleTest(const char* path, const char* id) : path_(path), id_(id) {}
    void SetUp() override {
        std::string error;
        module = ClapModule::load(path_, error);
        ASSERT_TRUE(module) << error;
    }
    // An instance as created, not activated.
    std::unique_ptr<ClapInstance> create() {
        std::string error;
        auto in = ClapInstance::create(*module, id_, error);
        EXPECT_TRUE(in) << error;
        return in;
    }

    std::unique_ptr<ClapModule> module;

private:
    const char* path_;
    const char* id_;
};

// One block's buffers: a constant stereo input, and the outputs.
struct BlockBuffers {
    explicit BlockBuffers(int frames, float level = 0.1f)
        : x(static_cast<std::size_t>(frames), level), y(x.size()), z(x.size()) {}
    std::vector<float> x, y, z;
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), z.data()};
};

// A rising input whose every sample differs, so that a sample moved or lost shows.
inline std::vector<float> ramp(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
    }
    return x;
}

} // namespace tolvane::test
