// The harmonizer on PluginBase, knowing no plug-in format: owns the voice engine, turns parameter changes
// into engine settings, keeps the preset rules (global settings, link, copy), handles MIDI, runs the audio
// blocks, keeps and restores the saved state, and answers the editor's typed interface.
#pragma once

#include "BankState.h"
#include "CorinParams.h"
#include "EngineControl.h"
#include "HarmonizerControl.h"
#include "PluginBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane {

class CorinEngine;
class HarmonizerEditorLink;
struct CorinKeyboard;
class MidiOutBuffer;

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
    CorinPlugin();
    ~CorinPlugin() override;

    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    // The "preset" row's text: the number and name of the preset a value recalls ("3 Bridge low"), and of
    // the current preset for the value hosts read back, which names none.
    std::string presetDisplay(double normalized) const;
    void setSampleRate(float rate) override;
    void resume() override;
    // Host threads only, never the audio thread: makes what the engine mode asked for needs (the refined
    // engine's state, on its first use), which a switch arriving on the audio thread cannot. The sample
    // rate, resume and state restores call it; a shell calls it from a host-thread call of its own once
    // enginePreparationPending() (any thread) says a switch waits. Until then the classic engine plays.
    void prepareEngine();
    bool enginePreparationPending() const;
    void processBlock(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    // The saved state (framework/BankState.h): the whole bank, or the current preset alone.
    BankState bankState() const;
    PresetState programState() const;
    // A decoded state taken exactly as stored (no link or global rule on the way: they shaped it before it
    // was saved); then the current preset goes to the engine, storing into no preset and telling the host
    // nothing, and the editor shows it. False, with nothing changed, for a state of another shape.
    bool restoreBank(BankState bank);
    bool restoreProgram(PresetState program);
    // The same as chunks of the saved-state layout (written in its newest version), as every shell stores
    // them; a restore checks the whole chunk first and changes nothing when it is refused.
    std::vector<std::uint8_t> bankChunk() const;
    std::vector<std::uint8_t> programChunk() const;
    bool restoreBankChunk(const void* data, std::size_t size);
    bool restoreProgramChunk(const void* data, std::size_t size);
    // Settings of this instance that are not host parameters, saved with the bank (never touched by the
    // audio thread). A bank restore replaces them with the chunk's (none from a version 1 chunk).
    InstanceSettings instanceSettings() const;
    void editInstanceSettings(const std::function<void(InstanceSettings&)>& edit);
    // The editor scale the user chose, saved among the instance settings as "editor_scale": 100, 150 or
    // 200 (other numbers snap to the nearest), 0 for none. Any thread, the audio thread among them (the LV2
    // UI's choice arrives there): the value lives in an atomic that the settings take when they are read.
    int chosenEditorScale() const { return chosenScale.load(std::memory_order_relaxed); }
    void chooseEditorScale(int percent);
    // The nearest of 100, 150 and 200; halfway goes to the larger.
    static int snapEditorScale(int percent);
    static constexpr const char* kEditorScaleKey = "editor_scale";
    void recallParameter(std::int32_t program, std::int32_t index) override;

    // The editor's commands, which are no host parameters. Tests listen here.
    // A row of global scope in the table (tune, MIDI channel, input gain, preset hotkey, link, MIDI out,
    // engine, ...) written into every preset, whichever is current; turning link on also copies the current
    // preset's linkable rows into the others. Other rows are refused.
    virtual void setGlobalSetting(int parameter, float value);
    static bool isGlobalSetting(int parameter);
    // Voice slot 0..4 alone; -1 ends the solo; other numbers change nothing.
    virtual void setSolo(int slot);
    // The stored preset 0..3 that copies read from; other numbers change nothing.
    virtual void setCopySource(int preset);
    // Copies item fromItem of the copy source onto item toItem of the current preset (kCopyItem...); an
    // item outside them (or "all") keeps the one chosen before.
    virtual void copyItems(int fromItem, int toItem);
    // The steps of copyItems one by one.
    void setCopyFromItem(int item);
    void setCopyToItem(int item);
    void copySelection();

    static bool isLinkable(int index);
    static double panLaw(double x);
    // 0 below -12 dB, 1 up to -6 dB, 2 up to 0 dB, 3 at 0 dB and above.
    static int levelStep(float meter);

    // Read access for the editor and tests.
    int inputLevelStep() const { return levelStep(getInputMeter()); }
    // A resume clears the meter; the audio thread, its only writer, does so before its next block.
    float getInputMeter() const { return resetPending.load(std::memory_order_acquire) ? 0.0f : inputMeter; }
    // The note the tracker follows at the end of the last block, a MIDI note number with its fraction (69.0:
    // A 440 Hz at the tuning's reference); 0 while no pitch is tracked. Published by the audio thread, read
    // by any.
    float getTrackedNote() const { return trackedNote.load(std::memory_order_relaxed); }
    // The key that key learning last heard (tonic 0..11, plus 12 for minor), -1 before any; any thread.
    int getHeardKey() const;
    float getMeterRelease() const { return meterRelease; }
    float getInputGain() const { return inputGain; }
    int getSoloVoice() const { return soloVoice; }
    int getMidiBaseChannel() const { return midiBaseChannel; }
    bool isMidiVoice(int voice) const { return voice >= 1 && voice <= 4 && midiVoiceMode[voice - 1].load(); }
    int getCopySourceItem() const { return copySourceItem; }
    int getCopyTargetItem() const { return copyTargetItem; }
    int getCopySourcePreset() const { return copySourcePreset; }
    const CorinEngine& getEngine() const { return *engine; }
    // Chord mode's voicing and levels, and the keyboard rows as the audio thread last took them.
    const CorinKeyboard& keyboardState() const { return *keyboard; }
    // The MIDI the last block sent (the lead and the harmony voices as notes, "midi out"), for the shell to
    // deliver after processBlock; empty while "midi out" is off, but for the note-offs that end it.
    const MidiOutBuffer& midiOutEvents() const;
    // The editor's typed way in.
    HarmonizerControl& editorControl() { return editorCommands; }

protected:
    enum class VoiceControl { scale, random, formant, quantise };

    // From the current preset, or from preset `program` for a recall.
    void applyVoiceMix(int slot);
    void applyVoiceMix(int slot, int program);
    void applyVoiceControl(VoiceControl control, int slot, double plain);
    void applyVoiceControl(VoiceControl control, int slot, double plain, int program);
    // Harmony voice slot 1..4 out of MIDI mode.
    void leaveMidiMode(int slot);
    void updateSampleRate(float rate);
    // Offset of the next relevant MIDI event (note-on, controller 126, program change 0..3 of a voice's
    // channel), which becomes the cursor's current event; -1 when there is none.
    std::int32_t nextMidiEventTime();
    void handleMidiEvent();

    // Begin and end of a user's drag on a host parameter; a format without such calls ignores them.
    virtual void beginParameterEdit(std::int32_t) {}
    virtual void endParameterEdit(std::int32_t) {}

    // The only ways to the engine's controls; tests listen here.
    virtual void setEngineControl(EngineControl control, float a, float b);
    virtual void setEngineScale(int voice, const int offsets[12]);
    virtual void processEngine(int count, const float* input, float* left, float* right);

    std::unique_ptr<CorinEngine> engine;
    std::unique_ptr<CorinKeyboard> keyboard;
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
    // Held by the host's and the editor's threads for a copy or an edit of the settings, never by the audio
    // thread (a flag, as the Windows builds' thread model has no std::mutex).
    mutable std::atomic<bool> settingsBusy{false};
    InstanceSettings settings;
    std::atomic<int> chosenScale{0};
    std::atomic<float> trackedNote{0.0f};

private:
    // The editor's commands as the parameter calls they stand for.
    class Control final : public HarmonizerControl {
    public:
        explicit Control(CorinPlugin& owner) : plugin(owner) {}
        float parameter(int index) override { return plugin.getParameter(index); }
        int currentPreset() override { return plugin.getProgram(); }
        bool presetName(int preset, char* text, std::size_t capacity) override;
        void automate(int index, float value) override { plugin.setParameterAutomated(index, value); }
        void setValue(int index, float value) override { plugin.setParameter(index, value); }
        void setGlobal(int parameter, float value, bool tellHost) override;
        void solo(int slot) override { plugin.setSolo(slot); }
        void chooseCopySource(int preset) override { plugin.setCopySource(preset); }
        void copy(int fromItem, int toItem) override { plugin.copyItems(fromItem, toItem); }
        void beginEdit(int index) override { plugin.beginParameterEdit(index); }
        void endEdit(int index) override { plugin.endParameterEdit(index); }
        int chosenEditorScale() override { return plugin.chosenEditorScale(); }
        float trackedNote() override { return plugin.getTrackedNote(); }
        int heardKey() override { return plugin.getHeardKey(); }
        void chooseEditorScale(int percent) override { plugin.chooseEditorScale(percent); }

    private:
        CorinPlugin& plugin;
    };

    Control editorCommands{*this};

    // Applies the current preset to the engine after a restore, storing into no preset.
    void applyRestoredPreset();
    // Shows the editor a restored state whole.
    void showRestoredState();
    // A level row's plain value is a power of ten, worked out again only when its stored value changed.
    // Both threads ask, so every entry is read whole or not at all, and no writer waits for another: an
    // entry is taken only when its sequence count is even and unchanged across the read, and a writer
    // that finds another one at work leaves it to that one. A linear row's value costs less to work out
    // than to look up.
    struct PlainCache {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<float> normalized{-1.0f}; // never stored: the first read computes
        std::atomic<double> plain{0.0};
    };
    double levelPlainOf(int row, float v);
    // Stores a row in the current preset (and, by the link and global rules, in others) and applies it;
    // allPresets is the global settings' rule.
    void writeRow(int c, float value, bool allPresets);

    bool linkOn() const;
    void sendControl(EngineControl control, float a, float b);
    float storedValue(int program, int row) const;
    double plainOf(int program, int row);
    // A row's write: the cheap routes act at once, those that reach the engine mark the row for the audio
    // thread (markRow), which applies every marked row once at the next entry into its block loop
    // (applyMarkedRows); then tells the editor.
    void applyParameter(int program, int c);
    // The route of row c from preset `program`, now.
    void applyRoute(int program, int c);
    void markRow(int c);
    // On the audio thread, at the start of every block and after a MIDI event that may have marked rows:
    // each marked row once, one mix per voice slot and one scale per harmony voice, however many of their
    // rows were written.
    void applyMarkedRows();
    void redraw();
    // Harmony voice offset 0..3 of a MIDI status byte by the channel rule, or -1 for none.
    int midiVoiceOffset(unsigned char status) const;
    // Sends harmony voice d + 1 (0..3) its MIDI note unless it left MIDI mode meanwhile.
    void sendMidiNote(int d, int note);

    // The keyboard rows (CorinKeyboard.cpp; chord mode's MIDI rules in CorinMidi.cpp), on the audio thread. A
    // block's start takes the rows; a stretch of audio runs the engine in pieces split where a gathered chord
    // takes effect and a fade steps.
    void keyboardBlockStart(std::int32_t frames);
    void keyboardBlockEnd();
    void processStretch(std::int32_t pos, std::int32_t count, const float* input, float* left, float* right);
    // A note-on, note-off or sustain pedal on the chord's channel in chord mode: true when it was taken.
    bool chordEvent(const MidiEvent& event);
    bool isChordEvent(const MidiEvent& event) const;
    // The voicing's pending change if due at `now`, and the voices' notes and levels from it.
    void chordStep(std::int64_t now, bool notesChanged);
    // Every harmony voice's level back to 1 (chord mode off, the engine reset).
    void restoreVoiceLevels();
    // Key learning: the tracker's pitch at a block's end counts for the block; once sure, "key" is set for
    // the scales of the voices that sound, as an automation the host hears, and "key learn" goes off.
    void keyLearnStep();
    // MIDI out on the audio thread: the stretch's settings and pitches at its first sample, the engine
    // call's reports replayed at their samples, the events due before a sample, one update.
    void midiOutStart(std::int32_t offset);
    void midiOutReplay(std::int32_t start, std::int32_t count);
    void midiOutDue(std::int32_t before);
    void midiOutAt(std::int32_t offset);

    // Row c's writes, counted by the writing thread; the audio thread applies a row whose count moved since
    // it last looked. Only plain stores on either side: a write costs no locked instruction. The flag is
    // raised after the count, and lowered by the audio thread before it looks, so that a count it misses
    // leaves the flag raised for the next look.
    std::array<std::atomic<std::uint32_t>, kNumCorinParams> rowWrites{};
    // The audio thread's alone: each row's count and value as it last applied them.
    std::array<std::uint32_t, kNumCorinParams> rowsApplied{};
    std::array<std::uint32_t, kNumCorinParams> valuesApplied{};
    std::atomic<bool> rowsMarked{false};

    std::array<PlainCache, kNumCorinParams> plainCache{};

    // Set by resume; the audio thread resets the engine and the meter before its next block.
    std::atomic<bool> resetPending{false};
};

} // namespace tolvane
