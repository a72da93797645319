// The audio calls of both builds allocate nothing once the first block has run: blocks with parameter
// points or events (a program change included) at several offsets, counted around the plug-in's process
// alone.
#include "AllocationCounter.h"
#include "ClapTestHost.h"
#include "Vst2Reference.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tolvane::test
