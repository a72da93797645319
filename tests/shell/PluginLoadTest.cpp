// The built plug-in module as a host meets it: dlopen, the exported entry points, the record's dispatcher
// and its function pointers. Nothing of the project is linked in but the interface's record layout.
#include "VstInterface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifndef TOLVANE_PLUGIN_PATH
#error "TOLVANE_PLUGIN_PATH names the built plug-in module"
#endif

namespace tolvane {
namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

// What the callback answers and records. A test changes version before it calls an entry point,
// and reads automations (row and value) and wantMidi (number of requests) afterwards.
struct Host {
    VstIntPtr version = 2400;
    std::vector<std::pair<int, float>> automations;
    int wantMidi = 0;
};

// The callback is a plain function pointer and cannot carry an object of the test's, so its state
// is global and SetUp renews it.
Host host;

// Opcodes not listed are answered with 0, so the module has to get by with a host that supports
// little.
VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                       float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return host.version;
    case audioMasterAutomate:
        host.automations.emplace_back(index, opt);
        return 0;
    case audioMasterWantMidi:
        ++host.wantMidi;
        return 1;
    case audioMasterGetSampleRate:
        return 44100;
    default:
        return 0;
    }
}

// Loads the module afresh for a test and looks up both entry points. Tests that need an effect
// call load, and those that need the host's usual sequence call start after it; dispatch, text and
// start all go through the effect that load stored.
class PluginLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before an entry point is called, since the callback already reads
        // version while the effect is being made.
        host = Host{};
        // RTLD_NOW resolves the symbols at load, so an undefined function fails here and not in
        // the middle of a test. RTLD_LOCAL keeps the module's symbols from being used to resolve
        // those of libraries loaded later.
        module = dlopen(TOLVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, module) << dlerror();
        entry = reinterpret_cast<EntryPoint>(dlsym(module, "VSTPluginMain"));
        // The lookup goes through the module's handle, so it does not find the test program's own
        // main.
        legacyEntry = reinterpret_cast<EntryPoint>(dlsym(module, "main"));
        ASSERT_NE(nullptr, entry);
        ASSERT_NE(nullptr, legacyEntry);
    }
    void TearDown() override {
        // The effect is closed before the module is unloaded, because the dispatcher is code
        // inside the module. The null checks matter because TearDown also runs after a failed
        // SetUp and after tests that never called load.
        if (effect != nullptr) {
            dispatch(effClose);
        }
        if (module != nullptr) {
            dlclose(module);
        }
    }
    // The effect is kept in the fixture, so TearDown closes it and a test must not.
    void load() {
        effect = entry(hostCallback);
        ASSERT_NE(nullptr, effect);
        ASSERT_EQ(kEffectMagic, effect->magic);
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0) {
        // The buffer is zeroed so that an opcode that writes nothing yields an empty string and
        // not stray bytes.
        char buffer[256];
        std::memset(buffer, 0, sizeof buffer);
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    // The host's usual start: rate, block size, resume.
    void start(float rate = 44100.0f, int block = 512) {
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        // Unlike the rate, which travels in the float argument, the block size goes in the integer
        // value argument.
        dispatch(effSetBlockSize, 0, block);
        // A value of 1 resumes the effect and 0 suspends it.
        dispatch(effMainsChanged, 0, 1);
    }

    void* module = nullptr;
    EntryPoint entry = nullptr;
    EntryPoint legacyEntry = nullptr;
    AEffect* effect = nullptr;
};

// Owns two input and two output channels together with the pointer arrays a host passes. The
// pointers refer to this object's own vectors, so the vectors must not be resized, and a copy
// would still point into the original.
struct Audio {
    explicit Audio(int frames, float outFill = 0.0f) : n(frames) {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(static_cast<std::size_t>(n));
            // A fill other than 0 lets a test tell samples that were overwritten, added to or left
            // alone.
            out[c].assign(static_cast<std::size_t>(n), outFill);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
        for (int i = 0; i < n; ++i) {
            // The offset of 0.1 keeps the first sample from being 0, where the sine is 0 and a
            // wrong gain would not show.
            const float x = static_cast<float>(0.5 * std::sin(0.05 * i) + 0.1);
            in[0][static_cast<std::size_t>(i)] = x;
            in[1][static_cast<std::size_t>(i)] = x;
        }
    }
    int n;
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inPtr[2];
    float* outPtr[2];
};

// Builds the event list a host hands over: a header with a count, followed by pointers to the
// events. The pointers refer to the elements of midi, so midi must not grow after construction,
// and a copied object would point into the original.
struct Events {
    explicit Events(std::vector<VstMidiEvent> list) : midi(std::move(list)) {
        // This is the whole header plus one pointer for each event, somewhat more than needed,
        // since the header already declares some pointers.
        storage.assign(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*), 0);
        auto* block = reinterpret_cast<VstEvents*>(storage.data());
        block->numEvents = static_cast<VstInt32>(midi.size());
        for (std::size_t i = 0; i < midi.size(); ++i) {
            VstEvent* event = reinterpret_cast<VstEvent*>(&midi[i]);
            // The pointer's bytes are copied to their computed place, because indexing past the
            // declared length of the array would be undefined. Entry i lies i pointer sizes after
            // the start of events.
            std::memcpy(storage.data() + offsetof(VstEvents, events) + i * sizeof event, &event,
                        sizeof event);
        }
    }
    VstEvents* block() { return reinterpret_cast<VstEvents*>(storage.data()); }
    std::vector<VstMidiEvent> midi;
    std::vector<unsigned char> storage;
};

VstMidiEvent midiEvent(int deltaFrames, unsigned char status, unsigned char d1, unsigned char d2) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = 24; // as some hosts write it
    event.deltaFrames = deltaFrames;
    // The casts keep the bits: where char is signed, 0xC0 is stored as a negative number, and the
    // module has to read it as unsigned again.
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(d1);
    event.midiData[2] = static_cast<char>(d2);
    return event;
}

// The two effects are separate instances and neither is stored in the fixture, so the test closes
// both itself.
TEST_F(PluginLoad, BothEntryPointsMakeAnEffect) {
    AEffect* first = entry(hostCallback);
    AEffect* second = legacyEntry(hostCallback);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(kEffectMagic, second->magic);
    first->dispatcher(first, effClose, 0, 0, nullptr, 0.0f);
    second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);
}

// An entry point makes no effect if the host reports version 0 or if there is no callback to ask.
TEST_F(PluginLoad, NoEffectWithoutAHost) {
    host.version = 0;
    EXPECT_EQ(nullptr, entry(hostCallback));
    EXPECT_EQ(nullptr, legacyEntry(hostCallback));
    EXPECT_EQ(nullptr, entry(nullptr));
}

TEST_F(PluginLoad, RecordAndIdentity) {
    load();
    EXPECT_EQ(4, effect->numPrograms);
    EXPECT_EQ(104, effect->numParams);
    EXPECT_EQ(2, effect->numInputs);
    EXPECT_EQ(2, effect->numOutputs);
    EXPECT_EQ(0x71377732, effect->uniqueID);
    EXPECT_EQ(1, effect->version);
    EXPECT_EQ(0, effect->initialDelay);
    // The editor flag is masked out, so the check holds for a module built with or without an
    // editor.
    EXPECT_EQ(effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks,
              effect->flags & ~effFlagsHasEditor);
    EXPECT_NE(nullptr, effect->process);
    EXPECT_NE(nullptr, effect->processReplacing);
    // One function adds to the host's buffers and the other overwrites them, so the record must
    // not offer the same one twice.
    EXPECT_NE(effect->process, effect->processReplacing);

    // Inquiries before effOpen, as some hosts send them.
    EXPECT_EQ(0x4E764566, dispatch(effIdentify));
    EXPECT_EQ("Tolvane", text(effGetEffectName));
    EXPECT_EQ("Orlenk", text(effGetVendorString));
    EXPECT_EQ("Tolvane Multivoice Vocal Transposer", text(effGetProductString));
    EXPECT_EQ(1, dispatch(effGetVendorVersion));
    EXPECT_EQ(2200, dispatch(effGetVstVersion));
    EXPECT_EQ(kPlugCategEffect, dispatch(effGetPlugCategory));
    dispatch(effOpen);
    // The second open must be harmless: the inquiries after it expect the usual answers.
    dispatch(effOpen);

    // The dispatcher takes a non-const pointer, so the text is held in an array and not passed as
    // a literal.
    char canDo[] = "2in2out";
    EXPECT_EQ(1, dispatch(effCanDo, 0, 0, canDo));
    char midi[] = "receiveVstMidiEvent";
    EXPECT_EQ(1, dispatch(effCanDo, 0, 0, midi));
    char send[] = "plugAsSend";
    EXPECT_EQ(1, dispatch(effCanDo, 0, 0, send));

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ("Init", text(effGetProgramNameIndexed, i));
    }
    EXPECT_EQ(0, dispatch(effGetProgramNameIndexed, 4, 0, canDo));

    VstPinProperties pin{};
    EXPECT_EQ(1, dispatch(effGetInputProperties, 0, 0, &pin));
    EXPECT_STREQ("Tolvane 1 In", pin.label);
    EXPECT_EQ(kVstPinIsActive | kVstPinIsStereo, pin.flags);
    EXPECT_EQ(1, dispatch(effGetOutputProperties, 0, 0, &pin));
    EXPECT_STREQ("Tolvane 1 Out", pin.label);
    // Index 1 is refused although there are two inputs: pin 0 is flagged stereo and stands for the
    // pair.
    EXPECT_EQ(0, dispatch(effGetInputProperties, 1, 0, &pin));

    EXPECT_EQ("h3 quantise", text(effGetParamName, 36));
    EXPECT_EQ("Hz", text(effGetParamLabel, 3));
    EXPECT_EQ("440", text(effGetParamDisplay, 3));
    // The record's functions are plain C pointers, so the effect is passed again as the first
    // argument.
    effect->setParameter(effect, 3, 1.0f);
    EXPECT_EQ(1.0f, effect->getParameter(effect, 3));
    EXPECT_EQ("453", text(effGetParamDisplay, 3));
    EXPECT_EQ(0.0f, effect->getParameter(effect, 0));
}

TEST_F(PluginLoad, DirectVoiceAtCentrePassesAtMinusThreeDecibels) {
    load();
    start();
    // Loading and starting together must ask the host for MIDI exactly once.
    EXPECT_EQ(1, host.wantMidi);
    Audio audio(512);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, audio.n);
    for (int i = 0; i < audio.n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The gain is 1 / sqrt(2), and 20 * log10(0.7071) is about -3 dB. Both inputs hold the
        // same signal, so the left one serves as the reference for both outputs.
        ASSERT_NEAR(0.70710678f * audio.in[0][k], audio.out[0][k], 1e-6) << i;
        ASSERT_NEAR(0.70710678f * audio.in[0][k], audio.out[1][k], 1e-6) << i;
    }
}

TEST_F(PluginLoad, ProcessAddsAndProcessReplacingOverwrites) {
    load();
    start();
    Audio replaced(256, 0.25f);
    effect->processReplacing(effect, replaced.inPtr, replaced.outPtr, replaced.n);
    // Both blocks go through the same effect, so it is suspended and resumed to start the second
    // one from a fresh state.
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 1);
    Audio added(256, 0.25f);
    effect->process(effect, added.inPtr, added.outPtr, added.n);
    for (std::size_t k = 0; k < 256; ++k) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_NEAR(0.70710678f * replaced.in[0][k], replaced.out[c][k], 1e-6) << k;
            ASSERT_NEAR(0.25f + replaced.out[c][k], added.out[c][k], 1e-6) << k;
        }
    }
}

TEST_F(PluginLoad, ProcessBeforeResumeAndOddBlockLengths) {
    load();
    Audio audio(64, 3.0f);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, 0);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, -10);
    // Lengths of 0 and -10 must leave the output at its fill of 3.
    EXPECT_EQ(3.0f, audio.out[0][0]);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, 64); // never resumed
    EXPECT_NEAR(0.70710678f * audio.in[0][5], audio.out[0][5], 1e-6);
    dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, 1);
}

TEST_F(PluginLoad, MidiProgramChangeSilencesFromItsSampleOn) {
    load();
    start();
    // Preset 2 without the direct voice.
    dispatch(effSetProgram, 0, 1);
    // The write goes to the preset that is current, which is program 1 here, so it has to come
    // before the switch back to program 0.
    effect->setParameter(effect, 6, 0.0f);
    dispatch(effSetProgram, 0, 0);
    // Only what the MIDI event causes may be counted below, so anything the preparation reported
    // is dropped.
    host.automations.clear();

    Events events({midiEvent(100, 0xC0, 1, 0)});
    EXPECT_EQ(1, dispatch(effProcessEvents, 0, 0, events.block()));
    Audio audio(512, 9.0f);
    effect->processReplacing(effect, audio.inPtr, audio.outPtr, audio.n);
    for (int i = 0; i < audio.n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Samples 0 to 99 still have the direct voice. From 100 on the output is 0 at once, with
        // no fade, and not the 9 it was filled with.
        const float expected = i < 100 ? 0.70710678f * audio.in[0][k] : 0.0f;
        ASSERT_NEAR(expected, audio.out[0][k], 1e-6) << i;
        ASSERT_NEAR(expected, audio.out[1][k], 1e-6) << i;
    }
    EXPECT_EQ(1, dispatch(effGetProgram));
    ASSERT_EQ(1u, host.automations.size());
    EXPECT_EQ(0, host.automations[0].first);
    // Program 1 is reported as (1 + 1) / 4 = 0.5.
    EXPECT_EQ(0.5f, host.automations[0].second);
}

TEST_F(PluginLoad, PresetNamesThroughTheHost) {
    load();
    char name[] = "Four-part choir, close voicing";
    dispatch(effSetProgram, 0, 3);
    dispatch(effSetProgramName, 0, 0, name);
    char buffer[64];
    // The fill makes stray writes visible: the byte just past the name field must still be '#'
    // afterwards.
    std::memset(buffer, '#', sizeof buffer);
    dispatch(effGetProgramName, 0, 0, buffer);
    // The length limit includes the terminating zero, so one character fewer than the limit is
    // kept.
    EXPECT_EQ(std::string(name, kVstMaxProgNameLen - 1), std::string(buffer));
    EXPECT_EQ('#', buffer[kVstMaxProgNameLen]);
    // The current program, 3, is copied to program 0 together with its name. Index 4 is refused
    // below, as the last program is 3.
    EXPECT_EQ(1, dispatch(effCopyProgram, 0));
    EXPECT_EQ(std::string(name, kVstMaxProgNameLen - 1), text(effGetProgramNameIndexed, 0));
    EXPECT_EQ(0, dispatch(effCopyProgram, 4));
}

} // namespace
} // namespace tolvane
