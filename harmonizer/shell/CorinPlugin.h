// The harmonizer on PluginBase: owns the voice engine, turns parameter changes into engine settings,
// keeps the preset rules (global settings, link, copy), handles MIDI and runs the audio blocks.
#pragma once

#include "CorinParams.h"
#include "EngineControl.h"
#include "PluginBase.h"

#include <array>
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

    static bool isLinkable(int index);
    static double panLaw(double x);
    // 0 below -12 dB, 1 up to -6 dB, 2 up to 0 dB, 3 at 0 dB and above.
    static int levelStep(float meter);

    // Read access for the editor and tests.
    int inputLevelStep() const { return levelStep(inputMeter); }
    float getInputMeter() const { return inputMeter; }
    float getMeterRelease() const { return meterRelease; }
    float getInputGain() const { return inputGain; }
    int getSoloVoice() const { return soloVoice; }
    int getMidiBaseChannel() const { return midiBaseChannel; }
    bool isMidiVoice(int voice) const { return voice >= 1 && voice <= 4 && midiVoiceMode[voice - 1]; }
    int getCopySourceItem() const { return copySourceItem; }
    int getCopyTargetItem() const { return copyTargetItem; }
    int getCopySourcePreset() const { return copySourcePreset; }
    const CorinEngine& getEngine() const { return *engine; }

protected:
    enum class VoiceControl { scale, random, formant, quantise };

    void applyVoiceMix(int slot);
    void applyVoiceControl(VoiceControl control, int slot, double plain);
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
    int midiBaseChannel = 0;
    bool midiVoiceMode[kNumHarmonyVoices] = {false, false, false, false};
    std::vector<float> monoBuffer;
    float inputMeter = 0.0f;
    float meterRelease = 0.999878f;
    float inputGain = 1.0f;
    int soloVoice = -1;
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
    // A row's plain value is worked out again only when its stored value changed; the same for the scale
    // lists sent to the engine.
    struct PlainCache {
        float normalized = -1.0f; // never stored: the first read computes
        double plain = 0.0;
    };

    bool linkOn() const;
    void sendControl(EngineControl control, float a, float b);
    float currentValue(int row) const;
    double plainOf(int row);
    void applyParameter(int c);
    void redraw();
    // Harmony voice offset 0..3 of a MIDI status byte by the channel rule, or -1 for none.
    int midiVoiceOffset(unsigned char status) const;

    struct SentScale {
        bool valid = false;
        std::array<int, 12> offsets{};
    };

    std::array<PlainCache, kNumCorinParams> plainCache{};
    std::array<SentScale, kNumHarmonyVoices> sentScales{};
};

} // namespace tolvane
