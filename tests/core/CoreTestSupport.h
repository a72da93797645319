// A core that records its engine traffic, and the small fixtures its tests share with the shells' tests.
#pragma once

#include "EditorForwardingPlugin.h"
#include "HarmonizerEditorLink.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace test {

// One engine control as sent, by name.
struct EngineControl {
    std::string name;
    float a;
    float b;
};

struct EngineScale {
    int voice;
    std::array<int, 12> offsets;
};

// One engine call of the block loop.
struct EngineSlice {
    int start; // offset of the slice's first sample in the host's block
    int count;
};

// Base is the core or a shell's effect on it: the engine's controls, scales and runs are recorded, then
// passed on.
template <class Base> class Recording : public Base {
public:
    template <class... Args> explicit Recording(Args&&... args) : Base(std::forward<Args>(args)...) {}

    using Base::applyVoiceControl;
    using Base::applyVoiceMix;
    using Base::copySelection;
    using Base::handleMidiEvent;
    using Base::nextMidiEventTime;
    using Base::storeValue;
    using VoiceControl = typename Base::VoiceControl;

    // Borrowed, not owned: detach before the link goes.
    void attachLink(HarmonizerEditorLink* link) { this->editorLink = link; }

    // A block of no frames: the engine takes the rows written since the last block, as at every block's
    // start.
    void nextBlock() {
        float* none[2] = {nullptr, nullptr};
        this->processBlock(none, none, 0);
    }
    // What was written so far reaches the engine, then the log starts afresh.
    void clearLog() {
        nextBlock();
        controls.clear();
        scales.clear();
        slices.clear();
        timeline.clear();
    }
    // The gains last sent for a slot: primary left, primary right, secondary left, secondary right.
    std::array<float, 4> gains(int slot) const {
        static const char* const names[4] = {"pri_gain_l", "pri_gain_r", "sec_gain_l", "sec_gain_r"};
        std::array<float, 4> result{-1.0f, -1.0f, -1.0f, -1.0f};
        for (const EngineControl& control : controls) {
            for (int k = 0; k < 4; ++k) {
                if (control.name == names[k] && control.a == static_cast<float>(slot)) {
                    result[static_cast<std::size_t>(k)] = control.b;
                }
            }
        }
        return result;
    }
    // Controls with this name, in order.
    std::vector<EngineControl> controlsNamed(const char* name) const {
        std::vector<EngineControl> result;
        for (const EngineControl& control : controls) {
            if (control.name == name) {
                result.push_back(control);
            }
        }
        return result;
    }
    const std::vector<float>& mono() const { return this->monoBuffer; }

    std::vector<EngineControl> controls;
    std::vector<EngineScale> scales;
    std::vector<EngineSlice> slices;
    // Engine runs ("run start+count") and controls ("name a b") in the order they happened.
    std::vector<std::string> timeline;

protected:
    void setEngineControl(tolvane::EngineControl control, float a, float b) override {
        const char* name = engineControlName(control);
        controls.push_back({name, a, b});
        char line[96];
        std::snprintf(line, sizeof line, "%s %g %g", name, static_cast<double>(a), static_cast<double>(b));
        timeline.emplace_back(line);
        Base::setEngineControl(control, a, b);
    }
    void setEngineScale(int voice, const int offsets[12]) override {
        EngineScale scale{voice, {}};
        std::memcpy(scale.offsets.data(), offsets, sizeof(int) * 12);
        scales.push_back(scale);
        Base::setEngineScale(voice, offsets);
    }
    void processEngine(int count, const float* input, float* left, float* right) override {
        const int start = static_cast<int>(input - this->monoBuffer.data());
        slices.push_back({start, count});
        timeline.push_back("run " + std::to_string(start) + "+" + std::to_string(count));
        Base::processEngine(count, input, left, right);
    }
};

// The format-neutral core as every shell runs it with an editor, recording.
using RecordingCore = Recording<EditorForwardingPlugin>;

// An editor link that records what the plug-in tells it.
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

// Stereo host buffers of a given length.
struct StereoBuffers {
    explicit StereoBuffers(int frames, float inLeft = 0.0f, float inRight = 0.0f, float outFill = 0.0f) {
        const auto n = static_cast<std::size_t>(frames > 0 ? frames : 1);
        in[0].assign(n, inLeft);
        in[1].assign(n, inRight);
        out[0].assign(n, outFill);
        out[1].assign(n, outFill);
        for (int c = 0; c < 2; ++c) {
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inPtr[2];
    float* outPtr[2];
};

// A row's normalised value of a plain one.
inline float norm(int index, double plain) {
    return static_cast<float>(corinParamTable[index].normalizedValue(plain));
}

} // namespace test
} // namespace tolvane
