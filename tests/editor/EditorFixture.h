// A CorinEffect made directly with a recording host, its editor opened on a headless frame.
#pragma once

#include "CorinEffect.h"
#include "CorinKeyboard.h"
#include "HarmonizerEditor.h"
#include "ScaleMenu.h"
#include "UserScaleControls.h"
#include "toolkit/Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvane::test {

struct HostCall {
    int opcode;
    int index;
    float value;
    bool operator==(const HostCall& o) const {
        return opcode == o.opcode && index == o.index && value == o.value;
    }
};

struct ParamCall {
    int index;
    float value;
    bool operator==(const ParamCall& o) const { return index == o.index && value == o.value; }
};

inline void PrintTo(const ParamCall& c, std::ostream* os) {
    *os << "(" << c.index << ", " << c.value << ")";
}
inline void PrintTo(const HostCall& c, std::ostream* os) {
    *os << "(op " << c.opcode << ", " << c.index << ", " << c.value << ")";
}

// Same indices in the same order, values within `tolerance`.
::testing::AssertionResult sameCalls(const std::vector<ParamCall>& actual,
                                     const std::vector<ParamCall>& expected, float tolerance = 1e-6f);

// Records every setParameter and every command that reaches the effect from outside (the editor), not
// the nested ones a preset recall or a copy makes. Commands are logged as the VST 2.x setParameter
// indices that stand for them.
class RecordingEffect : public CorinEffect {
public:
    // The log has room enough that recording allocates nothing in the allocation checks.
    explicit RecordingEffect(audioMasterCallback host) : CorinEffect(host) { calls.reserve(4096); }
    void setParameter(VstInt32 index, float value) override {
        record({{index, value}});
        ++depth;
        CorinEffect::setParameter(index, value);
        --depth;
    }
    void setGlobalSetting(int parameter, float value) override {
        record({{setterOfGlobal(parameter), value}});
        ++depth;
        CorinEffect::setGlobalSetting(parameter, value);
        --depth;
    }
    void setSolo(int slot) override {
        record({{kSoloVoice, static_cast<float>(slot)}});
        CorinEffect::setSolo(slot);
    }
    void setCopySource(int preset) override {
        record({{kCopyFromPreset, static_cast<float>(preset)}});
        CorinEffect::setCopySource(preset);
    }
    void copyItems(int fromItem, int toItem) override {
        record({{kCopyFromItem, static_cast<float>(fromItem)},
                {kCopyToItem, static_cast<float>(toItem)},
                {kCopyNow, 0.0f}});
        ++depth;
        CorinEffect::copyItems(fromItem, toItem);
        --depth;
    }
    // What the audio thread publishes after a block in which the tracker followed `note`.
    void publishTrackedNote(float note) { trackedNote.store(note); }
    // What key learning publishes once it is sure: tonic 0..11, plus 12 for a minor key.
    void publishHeardKey(int key) { keyboard->heardKey.store(key); }
    void record(std::initializer_list<ParamCall> entries) {
        if (depth == 0) calls.insert(calls.end(), entries);
    }
    std::vector<ParamCall> calls;
    int depth = 0;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                                  float opt);
    static std::vector<HostCall>& hostCalls();
    // Host automation (audioMasterAutomate) only.
    std::vector<ParamCall> automation() const;
    void clearLogs();

    void open();
    CFrame& frame() const { return *editor->getFrame(); }
    CControl* control(int tag) const; // by tag, on either page
    template <class T> T* as(int tag) const { return dynamic_cast<T*>(control(tag)); }
    CPoint centre(int tag) const;
    void click(int tag, long modifiers = 0);
    void idle() { editor->idle(); }
    void setStored(int index, float value) { effect->CorinEffect::setParameter(index, value); }
    float stored(int index) { return effect->getParameter(index); }
    float norm(int row, double plain) const;

    std::unique_ptr<RecordingEffect> effect;
    HarmonizerEditor* editor = nullptr;
};

} // namespace tolvane::test
