// A recording host callback and an effect that records its engine traffic, for the shell's unit tests.
#pragma once

#include "CorinEffect.h"
#include "HarmonizerEditorLink.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace test {

// What the effect told the host. One log at a time; the tests run on one thread.
struct HostLog {
    VstIntPtr version = 2400;
    std::vector<std::pair<int, float>> automations;
    int wantMidiCalls = 0;
    std::vector<int> beginEdits;
    std::vector<int> endEdits;
    int updateDisplays = 0;
};

HostLog& hostLog();
VstIntPtr TOLVANE_VSTCALL recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt);

struct EngineControl {
    std::string name;
    float a;
    float b;
};

struct EngineScale {
    int voice;
    std::array<int, 12> offsets;
};

// One engine call of the block loop, or a MIDI action between them (count -1, with the control's name).
struct EngineSlice {
    int start; // offset of the slice's first sample in the host's block
    int count;
    bool accumulate;
};

class RecordingEffect : public CorinEffect {
public:
    RecordingEffect() : CorinEffect(recordingHost) {}

    using CorinPlugin::applyVoiceControl;
    using CorinPlugin::applyVoiceMix;
    using CorinPlugin::copySelection;
    using CorinPlugin::handleMidiEvent;
    using CorinPlugin::nextMidiEventTime;
    using CorinPlugin::VoiceControl;

    // Borrowed, not owned: detach before the link goes.
    void attachLink(HarmonizerEditorLink* link) { editorLink = link; }

    void clearLog() {
        controls.clear();
        scales.clear();
        slices.clear();
        timeline.clear();
    }
    // The gains last sent for a slot: primary left, primary right, secondary left, secondary right.
    std::array<float, 4> gains(int slot) const;
    // Controls with this name, in order.
    std::vector<EngineControl> controlsNamed(const char* name) const;
    const std::vector<float>& mono() const { return monoBuffer; }

    std::vector<EngineControl> controls;
    std::vector<EngineScale> scales;
    std::vector<EngineSlice> slices;
    // Engine runs ("run start+count") and controls ("name a b") in the order they happened.
    std::vector<std::string> timeline;

protected:
    void setEngineControl(const char* name, float a, float b) override;
    void setEngineScale(int voice, const int offsets[12]) override;
    void processEngine(int count, const float* input, float* left, float* right, bool accumulate) override;
};

// An editor link that records what the effect tells it.
class FakeLink : public HarmonizerEditorLink {
public:
    void setParameter(int index, float value) override { parameters.emplace_back(index, value); }
    void postUpdate() override { ++postUpdates; }
    bool presetChanged() override {
        ++presetChanges;
        return answer;
    }
    bool presetNameChanged(int program) override {
        nameChanges.push_back(program);
        return answer;
    }
    void showInputLevel(int step) override { levels.push_back(step); }

    bool answer = true;
    std::vector<std::pair<int, float>> parameters;
    int postUpdates = 0;
    int presetChanges = 0;
    std::vector<int> nameChanges;
    std::vector<int> levels;
};

// Host-style MIDI event block holding any number of events.
class MidiBlock {
public:
    MidiBlock& add(int deltaFrames, unsigned char status, unsigned char d1, unsigned char d2);
    MidiBlock& addOther(int type, int deltaFrames);
    MidiBlock& addNull();
    VstEvents* events();

private:
    std::vector<VstMidiEvent> midi;
    std::vector<bool> isNull;
    std::vector<unsigned char> storage;
};

// Stereo host buffers of a given length.
struct StereoBuffers {
    explicit StereoBuffers(int frames, float inLeft = 0.0f, float inRight = 0.0f, float outFill = 0.0f);
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inPtr[2];
    float* outPtr[2];
};

} // namespace test
} // namespace tolvane
