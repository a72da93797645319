// The VST 2.x face of the harmonizer: the AudioEffectX the host talks to on ShellCore, in one object. It
// translates the dispatcher's requests, answers the host's inquiries from the descriptor and the
// parameter table, keeps the state as chunks, hands MIDI event blocks to the core, and tells the host of
// the plug-in's own changes through its own calls. Without an editor only the core's own steps run.
#pragma once

#include "AudioEffectX.h"
#include "CorinBlockSlice.h"
#include "NoteFollower.h"
#include "ShellCore.h"
#include "Vst2Commands.h"
#include "Vst2Events.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tolvane {

class CorinEffect : public AudioEffectX, public ShellCore {
public:
    explicit CorinEffect(audioMasterCallback audioMaster);
    ~CorinEffect() override;

    // Requests both faces know: one implementation each.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override { return CorinPlugin::getProgram(); }
    void setProgramName(char* name) override;
    void setProgramName(const char* name) override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void resume() override;
    void suspend() override {}

    // The host interface's own requests.
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* block) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getPlugCategory() override;
    void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float rate) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    // The editor's scale as hosts tell it before opening the editor: index 'PreS', value 'AeCs', the factor
    // in opt (1.0 for 100 %). Our own hosts' --scale is the user's choice, as if made in the editor's title
    // menu (kept with the state): index kChooseScale, the percentage in value.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    static constexpr VstInt32 kScaleRequest = 0x50726553; // 'PreS'
    static constexpr VstIntPtr kScaleFactor = 0x41654373; // 'AeCs'
    static constexpr VstInt32 kChooseScale = 0x54765363;  // 'TvSc'
    // The state as a chunk of our own layout: the bank (every preset, names, current preset) or the current
    // program. A chunk is checked whole before anything changes.
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    // From the table row: the full name as label, whole steps for integer and list rows, a switch for
    // two-valued lists, a short label and the controls' group.
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;

    using AudioEffect::getBlockSize;
    using AudioEffect::getSampleRate;

    HarmonizerEditorLink* getEditorLink() const { return editorLink; }

    // Sends a recall's pending display update on the host's editor idle and before a chunk is taken.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

protected:
    void announceParameter(std::int32_t index, float value) override;
    // The engine always overwrites; for the host's adding `process` its output goes through scratch and is
    // added onto what the host's buffers hold.
    void processEngine(int count, const float* input, float* left, float* right) override;
    void beginParameterEdit(std::int32_t index) override;
    void endParameterEdit(std::int32_t index) override;

private:
    bool pinProperties(VstInt32 index, VstPinProperties* properties, const char* direction, VstInt32 count);
    // Hands the host the MIDI the block sent (audioMasterProcessEvents), from lists made with the effect.
    void sendMidiOut();

    // A VstEvents with room for a whole block's MIDI out, laid out as the host reads one.
    struct OutEvents {
        VstInt32 numEvents = 0;
        VstIntPtr reserved = 0;
        VstEvent* events[MidiOutBuffer::kCapacity] = {};
    };
    OutEvents outList;
    VstMidiEvent outEvents[MidiOutBuffer::kCapacity] = {};

    // Room for one engine run of the adding call, made with the effect: the core never runs the engine on
    // more than one slice of its mono input at once, and a longer run would be taken in pieces.
    static constexpr int kAddingRoom = kMonoSlice;
    std::vector<float> addingLeft, addingRight;
    bool adding = false;

    // The last chunk handed to the host, which owns nothing and reads it until the next getChunk.
    std::vector<std::uint8_t> chunkData;
    // A preset recall changed every value behind the host's back (a MIDI program change on the audio
    // thread, a recall in the editor): hosts that cache values re-read them on audioMasterUpdateDisplay,
    // which goes out from the host's own thread, never from the audio thread.
    std::atomic<bool> hostValuesStale{false};

    // Hosts whose cache of values follows only audioMasterAutomate (MusE: it pushes its cache back into
    // the plug-in and saves it beside the chunk) hear each value a restore or a recall changed, as a
    // bracketed edit, from the host's own thread. Other hosts re-read on audioMasterUpdateDisplay and take
    // audioMasterAutomate as the user's own edit, so they hear nothing more.
    void tellAutomateOnlyHost();
    enum class HostCache { unknown, rereads, followsAutomate };
    HostCache hostCache = HostCache::unknown;
    // What such a host was last told of each row (the values it read when it created the effect, then
    // what it heard); touched on the host's thread only.
    std::vector<float> valuesHostHeard;
};

} // namespace tolvane
