// The audio calls of both builds allocate nothing once the first block has run: blocks with parameter
// points or events (a program change included) at several offsets, counted around the plug-in's process
// alone.
#include "AllocationCounter.h"
#include "ClapTestHost.h"
#include "Vst2Reference.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tolvane::test {
namespace {

constexpr int kFrames = 512;

// Stereo input and output buffers with the pointer arrays that process calls take. The pointers
// lead into the object's own vectors, so a copied Block would still point at the original's
// buffers, and the object must outlive the calls that use it.
struct Block {
    std::vector<float> in[2], out[2];
    const float* inputs[2];
    float* outputs[2];
    Block() {
        const Stereo voice = sungVoice();
        for (int c = 0; c < 2; ++c) {
            // Takes frames 20000 to 20511 of the voice, so the voice must hold at least 20512
            // samples.
            in[c].assign(voice.ch[c].begin() + 20000, voice.ch[c].begin() + 20000 + kFrames);
            out[c].assign(kFrames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
};

TEST(Realtime, Vst3ProcessAllocatesNothingAfterTheFirstBlock) {
    std::string error;
    auto module = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    vst3::Uid cid{};
    ASSERT_TRUE(module->findProcessor("Tolvane", cid));
    auto in = Vst3Instance::create(*module, cid, error);
    ASSERT_TRUE(in && in->setup(kRenderRate, kFrames, error)) << error;
    Block b;
    // Points out of order and at equal offsets, notes, the preset parameter.
    const std::vector<ParamPoint> points{
        {7, 300, 0.5}, {15, 10, 1.0}, {7, 100, 0.9}, {17, 100, 0.0}, {0, 400, 1.0 / 3.0}};
    // Like the points above, these are not in time order: the note at 200 comes before the one at
    // 50. Note 64 gets no note-off, so it is still held when the block ends.
    const std::vector<vst3::Event> events{noteOn(200, 0, 64, 0.8f), noteOn(50, 0, 60, 0.8f),
                                          noteOff(450, 0, 60)};
    // The first block runs outside any counting scope, so whatever it allocates is left out of the
    // result.
    ASSERT_TRUE(in->process(b.inputs, b.outputs, kFrames, points, events));
    for (int i = 0; i < 3; ++i) {
        // A new scope for each pass gives each block its own count, and the message can name the
        // block that allocated.
        AllocationScope scope;
        ASSERT_TRUE(in->processAgain(b.inputs, b.outputs, kFrames));
        EXPECT_EQ(scope.count(), 0u) << "block " << i;
    }
}

TEST(Realtime, ClapProcessAllocatesNothingAfterTheFirstBlock) {
    std::string error;
    auto module = ClapModule::load(TOLVANE_CLAP_MODULE, error);
    ASSERT_TRUE(module) << error;
    auto in = ClapInstance::create(*module, "com.orlenk.tolvane", error);
    ASSERT_TRUE(in && in->activate(kRenderRate, kFrames)) << error;
    Block b;
    // CLAP requires events sorted by time, so unlike the VST3 lists these ascend, with two at
    // frame 100. Raw MIDI and CLAP note events are mixed, and 0xC0 at 400 is a program change to
    // program 1.
    const std::vector<ClapEvent> events{clapParam(10, 15, 1.0),      clapMidi(50, 0x90, 60, 100),
                                        clapParam(100, 7, 0.9),      clapParam(100, 17, 0.0),
                                        clapNoteOn(200, 0, 64, 0.8), clapMidi(400, 0xC0, 1, 0),
                                        clapNoteOff(450, 0, 60)};
    ASSERT_TRUE(in->processHere(b.inputs, b.outputs, kFrames, events));
    for (int i = 0; i < 3; ++i) {
        // Comes before the scope so that clearing is not counted, and keeps the output events of
        // one block from piling up on those of the next.
        in->clearOutEvents();
        AllocationScope scope;
        ASSERT_TRUE(in->processHere(b.inputs, b.outputs, kFrames, events));
        EXPECT_EQ(scope.count(), 0u) << "block " << i;
    }
}

// "engine" at "Refined": its state is made on the host's main or UI thread, not in the audio call.
constexpr int kEngineRow = 102;

// Blocks of the sung voice from `from`, the frame at which the switch is automated.
struct Voice {
    Stereo voice = sungVoice();
    std::vector<float> out[2], classic[2];
    const float* at(int c, int block) const { return voice.ch[c].data() + block * kFrames; }
    int blocks() const { return static_cast<int>(voice.ch[0].size()) / kFrames; }
};

// Once made, the refined engine plays after its warm-up: the output leaves the classic one's.
double departure(const std::vector<float>& a, const std::vector<float>& b, std::size_t from) {
    double d = 0.0;
    for (std::size_t i = from; i < a.size() && i < b.size(); ++i) d += std::fabs(a[i] - b[i]);
    return d;
}

TEST(Realtime, ClapEngineSwitchInProcessWaitsForTheMainThread) {
    std::string error;
    auto module = ClapModule::load(TOLVANE_CLAP_MODULE, error);
    ASSERT_TRUE(module) << error;
    auto switched = ClapInstance::create(*module, "com.orlenk.tolvane", error);
    auto classic = ClapInstance::create(*module, "com.orlenk.tolvane", error);
    ASSERT_TRUE(switched && classic) << error;
    // A harmony voice sounds, so that the engines differ.
    for (ClapInstance* in : {switched.get(), classic.get()}) {
        std::vector<ClapEvent> settings;
        for (const NormSetting& h : harmonySettings()) {
            clap::clap_param_info_t info{};
            ASSERT_TRUE(in->params()->get_info(in->plugin(), static_cast<std::uint32_t>(h.index), &info));
            const bool stepped = (info.flags & clap::CLAP_PARAM_IS_STEPPED) != 0;
            settings.push_back(clapParam(0, static_cast<clap::clap_id>(h.index),
                                         stepped ? std::floor(h.value * info.max_value + 0.5) : h.value));
        }
        in->flush(settings);
    }
    ASSERT_TRUE(switched->activate(kRenderRate, kFrames) && classic->activate(kRenderRate, kFrames));
    Voice v;
    ASSERT_GT(v.blocks(), 60);
    const int asked = 4, lent = 30;
    std::vector<float> a[2], b[2];
    for (int k = 0; k < v.blocks(); ++k) {
        if (k == lent) switched->idle(); // the main-thread callback the plug-in asked for
        const float* in[2] = {v.at(0, k), v.at(1, k)};
        float la[kFrames], ra[kFrames], lb[kFrames], rb[kFrames];
        float* outA[2] = {la, ra};
        float* outB[2] = {lb, rb};
        std::vector<ClapEvent> events;
        if (k == asked) events.push_back(clapParam(100, kEngineRow, 1.0));
        {
            AllocationScope scope;
            ASSERT_TRUE(switched->processHere(in, outA, kFrames, events));
            EXPECT_EQ(scope.count(), 0u) << "block " << k;
        }
        ASSERT_TRUE(classic->processHere(in, outB, kFrames, {}));
        for (int c = 0; c < 2; ++c) {
            a[c].insert(a[c].end(), outA[c], outA[c] + kFrames);
            b[c].insert(b[c].end(), outB[c], outB[c] + kFrames);
        }
    }
    // Until the main thread made the state, the classic engine plays on, sample for sample.
    const std::size_t waited = static_cast<std::size_t>(lent) * kFrames;
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(
            std::equal(a[c].begin(), a[c].begin() + static_cast<std::ptrdiff_t>(waited), b[c].begin()));
    EXPECT_GT(departure(a[0], b[0], waited + 8192), 1.0);
}

TEST(Realtime, Vst3EngineSwitchInProcessWaitsForTheControllersUiThreadCall) {
    std::string error;
    auto module = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    vst3::Uid cid{};
    ASSERT_TRUE(module->findProcessor("Tolvane", cid));
    auto switched = Vst3Instance::create(*module, cid, error);
    auto classic = Vst3Instance::create(*module, cid, error);
    ASSERT_TRUE(switched && switched->setup(kRenderRate, kFrames, error)) << error;
    ASSERT_TRUE(classic && classic->setup(kRenderRate, kFrames, error)) << error;
    Voice v;
    const int asked = 4, told = 30;
    std::vector<ParamPoint> harmony; // a harmony voice sounds, so that the engines differ
    for (const NormSetting& h : harmonySettings())
        harmony.push_back({static_cast<vst3::ParamID>(h.index), 0, h.value});
    std::vector<float> a, b;
    for (int k = 0; k < v.blocks(); ++k) {
        // The host tells the controller of the automated value on its UI thread.
        if (k == told) switched->controller()->setParamNormalized(kEngineRow, 1.0);
        const float* in[2] = {v.at(0, k), v.at(1, k)};
        float la[kFrames], ra[kFrames], lb[kFrames], rb[kFrames];
        float* outA[2] = {la, ra};
        float* outB[2] = {lb, rb};
        if (k == 0 || k == asked) {
            // The host's own queues are made here; the blocks after repeat the point without them.
            std::vector<ParamPoint> points;
            if (k == 0) points = harmony;
            if (k == asked) points.push_back({kEngineRow, 100, 1.0});
            ASSERT_TRUE(switched->process(in, outA, kFrames, points, {}));
        } else {
            AllocationScope scope;
            ASSERT_TRUE(switched->processAgain(in, outA, kFrames));
            EXPECT_EQ(scope.count(), 0u) << "block " << k;
        }
        ASSERT_TRUE(classic->process(in, outB, kFrames, k == 0 ? harmony : std::vector<ParamPoint>{}, {}));
        a.insert(a.end(), la, la + kFrames);
        b.insert(b.end(), lb, lb + kFrames);
    }
    const std::size_t waited = static_cast<std::size_t>(told) * kFrames;
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(waited), b.begin()));
    EXPECT_GT(departure(a, b, waited + 8192), 1.0);
}

} // namespace
} // namespace tolvane::test
