// The harmonizer on PluginBase: owns the voice engine, turns parameter changes into engine settings,
// keeps the preset rules (global settings, link, copy), handles MIDI and runs the audio blocks.
#pragma once

#include "CorinParams.h"
#include "EngineControl.h"
#include "PluginBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane {

class CorinEngine;
class HarmonizerEditorLink;

// setParameter indices beyond the host's 96, used by the editor. The five setters carry a normalised
// value; the others carry a plain number in the float.
enum : int {
    kSetTune = 149,
    kSetMidiChannel = 150,
    kSetPresetHotkey = 151,
    kSetInputGain = 152,
    kSoloVoice = 158,
    kSetLink = 159,
    kCopyNow = 160,
    kCopyFromPreset = 161,
    kCopyFromItem = 162,
    kCopyToItem = 163,
};

// Copy items: user scales 0..3 ("USER 1".."USER 4"), the direct and dual block 5 ("SETTING 0"), the blocks
// of harmony voices 6..9 ("SETTING 1".."SETTING 4").
enum : int {
    kCopyItemUser1 = 0,
    kCopyItemUserAll = 4,
    kCopyItemSetting0 = 5,
    kCopyItemSetting1 = 6,
    kCopyItemSettingAll = 10,
};

class CorinPlugin : public PluginBase {
public:
    explicit CorinPlugin(audioMasterCallback audioMaster);
    ~CorinPlugin() override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setSampleRate(float rate) override;
    void resume() override;
    void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float rate) override;
    void processBlock(float** inputs, float** outputs, VstInt32 sampleFrames, bool replacing) override;
    // The state as a chunk of our own layout: the bank (every preset, names, current preset) or the current
    // program. A chunk is checked whole before anything changes.
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    void recallParameter(VstInt32 program, VstInt32 index) override;

    static bool isLinkable(int index);
    static double panLaw(double x);
    // 0 below -12 dB, 1 up to -6 dB, 2 up to 0 dB, 3 at 0 dB and above.
    static int levelStep(float meter);

    // Read access for the editor and tests.
    int inputLevelStep() const { return levelStep(getInputMeter()); }
    // A resume clears the meter; the audio thread, its only writer, does so before its next block.
    float getInputMeter() const { return resetPending.load(std::memory_order_acquire) ? 0.0f : inputMeter; }
    float getMeterRelease() const { return meterRelease; }
    float getInputGain() const { return inputGain; }
    int getSoloVoice() const { return soloVoice; }
    int getMidiBaseChannel() const { return midiBaseChannel; }
    bool isMidiVoice(int voice) const { return voice >= 1 && voice <= 4 && midiVoiceMode[voice - 1].load(); }
    int getCopySourceItem() const { return copySourceItem; }
    int getCopyTargetItem() const { return copyTargetItem; }
    int getCopySourcePreset() const { return copySourcePreset; }
    const CorinEngine& getEngine() const { return *engine; }

protected:
    enum class VoiceControl { scale, random, formant, quantise };

    // From the current preset, or from preset `program` for a recall.
    void applyVoiceMix(int slot);
    void applyVoiceMix(int slot, int program);
    void applyVoiceControl(VoiceControl control, int slot, double plain);
    void applyVoiceControl(VoiceControl control, int slot, double plain, int program);
    void copySelection();
    void updateSampleRate(float rate);
    // Offset of the next relevant MIDI event (note-on, controller 126, program change 0..3 of a voice's
    // channel), which becomes the cursor's current event; -1 when there is none.
    VstInt32 nextMidiEventTime();
    void handleMidiEvent();

    // The only ways to the engine's controls; tests listen here. The shell's own controls arrive with a
    // name from engineControlName, which the engine recognises by its address.
    virtual void setEngineControl(const char* name, float a, float b);
    virtual void setEngineScale(int voice, const int offsets[12]);
    virtual void processEngine(int count, const float* input, float* left, float* right, bool accumulate);

    std::unique_ptr<CorinEngine> engine;
    // Settings that either thread may change while the audio thread reads them: atomics, each whole.
    std::atomic<int> midiBaseChannel{0};
    // Written by whichever thread changes a scale, read by the audio thread's note handling.
    std::atomic<bool> midiVoiceMode[kNumHarmonyVoices] = {false, false, false, false};
    // The mono input of one slice of the block: its room is made in the constructor and never grows.
    std::vector<float> monoBuffer;
    float inputMeter = 0.0f;
    float meterRelease = 0.999878f;
    std::atomic<float> inputGain{1.0f};
    std::atomic<int> soloVoice{-1};
    int copySourceItem = 0;
    int copyTargetItem = 0;
    int copySourcePreset = 0;
    // Set by CorinEffect when an editor exists.
    HarmonizerEditorLink* editorLink = nullptr;
    // The last chunk handed to the host, which owns nothing and reads it until the next getChunk.
    std::vector<std::uint8_t> chunkData;

private:
    // Applies the current preset to the engine after a restore, storing into no preset.
    void applyRestoredPreset();
    // A row's plain value is worked out again only when its stored value changed. Both threads ask: an
    // entry is taken only when read whole (its sequence count is even and unchanged across the read), and a
    // writer that finds another one at work leaves the entry to it.
    struct PlainCache {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<float> normalized{-1.0f}; // never stored: the first read computes
        std::atomic<double> plain{0.0};
    };

    bool linkOn() const;
    void sendControl(EngineControl control, float a, float b);
    float storedValue(int program, int row) const;
    double plainOf(int program, int row);
    void applyParameter(int program, int c);
    void redraw();
    // Harmony voice offset 0..3 of a MIDI status byte by the channel rule, or -1 for none.
    int midiVoiceOffset(unsigned char status) const;

    std::array<PlainCache, kNumCorinParams> plainCache{};

    // Set by resume; the audio thread resets the engine and the meter before its next block.
    std::atomic<bool> resetPending{false};
};

} // namespace tolvane
