// The audio path, MIDI included, allocates nothing after the first block of a given size.
#include "AllocationCounter.h"
#include "CorinEffect.h"
#include "CorinEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tolvane {
namespace {

// Answers without touching the heap.
VstIntPtr TOLVANE_VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct EventBlock {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[8];
};

// With keyboard rows on: chord mode with its fade, MIDI out and key learning.
void noneAfterTheFirstBlock(bool keyboardRows) {
    CorinEffect effect(quietHost);
    AEffect* record = effect.getAeffect();
    const auto dispatch = [record](VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f) {
        return record->dispatcher(record, opcode, 0, value, nullptr, opt);
    };
    dispatch(effSetSampleRate, 0, 48000.0f);
    dispatch(effSetBlockSize, 256);
    dispatch(effMainsChanged, 1);
    // Every voice sounding, two of them taking MIDI notes, a user scale on another.
    for (int voice = 1; voice <= 4; ++voice) {
        effect.setParameter(voiceParam(voice, kVoiceOn), 1.0f);
        effect.setParameter(voiceParam(voice, kVoiceDual), 1.0f);
        effect.setParameter(voiceParam(voice, kVoiceRandom), 0.5f);
    }
    effect.setParameter(voiceParam(1, kVoiceScale), 0.0f);
    effect.setParameter(voiceParam(2, kVoiceScale), 0.0f);
    effect.setParameter(voiceParam(3, kVoiceScale), 1.0f / 36.0f);
    effect.setParameter(kParamDual, 1.0f);
    if (keyboardRows) {
        for (int row : {kParamMidiMode, kParamChordRelease, kParamMidiOut, kParamKeyLearn}) {
            effect.setParameter(row, 1.0f);
        }
    }

    VstMidiEvent midi[6] = {};
    const unsigned char messages[6][3] = {{0x90, 60, 100}, {0x91, 64, 90}, {0xB0, 126, 0},
                                          {0xC0, 1, 0},    {0x90, 67, 0},  {0xC0, 0, 0}};
    const int offsets[6] = {0, 40, 80, 120, 160, 300};
    EventBlock block{};
    block.numEvents = 6;
    for (int i = 0; i < 6; ++i) {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        midi[i].deltaFrames = offsets[i];
        std::memcpy(midi[i].midiData, messages[i], 3);
        block.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }

    std::vector<float> in(1024);
    std::vector<float> outL(1024);
    std::vector<float> outR(1024);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(
            0.6 * std::sin(2.0 * 3.141592653589793 * 196.0 * static_cast<double>(i) / 48000.0));
    }
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};

    // First block of the largest size: the mono buffer may grow here.
    record->dispatcher(record, effProcessEvents, 0, 0, &block, 0.0f);
    record->processReplacing(record, inputs, outputs, 1024);

    std::size_t allocations = 0;
    {
        test::AllocationScope scope;
        for (int round = 0; round < 20; ++round) {
            record->dispatcher(record, effProcessEvents, 0, 0, &block, 0.0f);
            if (round % 2 == 0) {
                record->processReplacing(record, inputs, outputs, 512);
            } else {
                record->process(record, inputs, outputs, 1024);
            }
            record->setParameter(record, kParamDirectPan, 0.01f * static_cast<float>(round));
            record->processReplacing(record, inputs, outputs, 77);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(0u, allocations);
    {
        // The counter does see heap use.
        test::AllocationScope scope;
        std::vector<int> probe(16);
        EXPECT_GE(scope.count(), 1u);
    }
    for (float y : outL) {
        ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(AudioPathAllocations, NoneAfterTheFirstBlockOfAGivenSize) {
    noneAfterTheFirstBlock(false);
}

TEST(AudioPathAllocations, NoneWithChordModeMidiOutAndKeyLearnOn) {
    noneAfterTheFirstBlock(true);
}

// "engine" automated to "Refined" from the audio thread: its state is not made there (nothing allocated,
// the classic engine plays on) but on the host's next GUI-thread call of those that come while playing.
TEST(AudioPathAllocations, AnEngineSwitchFromTheAudioThreadWaitsForTheHostsGuiThread) {
    for (const VstInt32 opcode : {effEditIdle, effIdle, effGetChunk}) {
        SCOPED_TRACE(opcode);
        CorinEffect effect(quietHost);
        AEffect* record = effect.getAeffect();
        record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        record->dispatcher(record, effSetBlockSize, 0, 512, nullptr, 0.0f);
        record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        effect.setParameter(voiceParam(1, kVoiceOn), 1.0f);
        std::vector<float> in(512), outL(512), outR(512);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.5 * std::sin(0.031 * static_cast<double>(i)));
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        record->processReplacing(record, inputs, outputs, 512);
        {
            test::AllocationScope scope;
            record->setParameter(record, kParamEngine, 1.0f);
            for (int k = 0; k < 8; ++k) record->processReplacing(record, inputs, outputs, 512);
            EXPECT_EQ(0u, scope.count());
        }
        EXPECT_EQ(nullptr, effect.getEngine().refinedEngine());
        void* chunk = nullptr;
        record->dispatcher(record, opcode, 0, 0, &chunk, 0.0f);
        EXPECT_NE(nullptr, effect.getEngine().refinedEngine());
        test::AllocationScope scope;
        for (int k = 0; k < 8; ++k) record->processReplacing(record, inputs, outputs, 512);
        EXPECT_EQ(0u, scope.count());
    }
}

// A host that sends a block longer than it announced, and longer than any before: the effect runs it in
// slices of the room it made at construction and allocates nothing, not even in that first block.
TEST(AudioPathAllocations, NoneForABlockLongerThanAnnounced) {
    CorinEffect effect(quietHost);
    AEffect* record = effect.getAeffect();
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    record->dispatcher(record, effSetBlockSize, 0, 64, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect.setParameter(voiceParam(1, kVoiceScale), 0.0f);
    std::vector<float> in(20000, 0.25f), outL(20000), outR(20000);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    record->processReplacing(record, inputs, outputs, 64);

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.deltaFrames = 15000;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 70;
    note.midiData[2] = 100;
    EventBlock block{};
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&note);
    std::size_t allocations = 0;
    {
        test::AllocationScope scope;
        record->dispatcher(record, effProcessEvents, 0, 0, &block, 0.0f);
        record->processReplacing(record, inputs, outputs, 20000);
        allocations = scope.count();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_TRUE(std::isfinite(outL[19999]));
}

} // namespace
} // namespace tolvane
