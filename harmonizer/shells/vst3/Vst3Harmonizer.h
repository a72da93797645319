// The harmonizer as a VST3 plug-in: one object serving as component (IComponent, IAudioProcessor) and
// controller (IEditController, IUnitInfo for the preset list), translating every call to ShellCore.
// Parameter ids are the parameter indices; the "preset" parameter is the program-change parameter of
// the root unit's program list, through which hosts recall presets and MIDI program changes arrive.
#pragma once

#include "ShellCore.h"
#include "Vst3Controller.h"

#include <atomic>
#include <vector>

namespace tolvane::vst3 {

class Vst3EditorView;

constexpr Uid kHarmonizerClassId = makeUid(0x5A1F4C37, 0x9E2B4D68, 0xB07D31C5, 0x6E8A2F14);
constexpr ProgramListID kPresetListId = 1;

class Vst3Harmonizer final : public IComponent,
                             public IAudioProcessor,
                             public IEditController,
                             public IUnitInfo,
                             public ShellListener {
public:
    Vst3Harmonizer();
    static std::atomic<int>& liveObjects();

    // FUnknown
    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override;
    uint32 TOLVANE_VST3_CALL addRef() override;
    uint32 TOLVANE_VST3_CALL release() override;

    // IPluginBase: reached as component and as controller, so counted.
    tresult TOLVANE_VST3_CALL initialize(FUnknown* context) override;
    tresult TOLVANE_VST3_CALL terminate() override;

    // IComponent
    tresult TOLVANE_VST3_CALL getControllerClassId(TUID classId) override;
    tresult TOLVANE_VST3_CALL setIoMode(IoMode mode) override;
    int32 TOLVANE_VST3_CALL getBusCount(MediaType type, BusDirection dir) override;
    tresult TOLVANE_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) override;
    tresult TOLVANE_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult TOLVANE_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                          TBool state) override;
    tresult TOLVANE_VST3_CALL setActive(TBool state) override;
    // Component and controller state are one: the whole bank.
    tresult TOLVANE_VST3_CALL setState(IBStream* state) override;
    tresult TOLVANE_VST3_CALL getState(IBStream* state) override;

    // IAudioProcessor
    tresult TOLVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) override;
    tresult TOLVANE_VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                                SpeakerArrangement& arr) override;
    tresult TOLVANE_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 TOLVANE_VST3_CALL getLatencySamples() override;
    tresult TOLVANE_VST3_CALL setupProcessing(ProcessSetup& setup) override;
    tresult TOLVANE_VST3_CALL setProcessing(TBool state) override;
    tresult TOLVANE_VST3_CALL process(ProcessData& data) override;
    uint32 TOLVANE_VST3_CALL getTailSamples() override;

    // IEditController
    tresult TOLVANE_VST3_CALL setComponentState(IBStream* state) override;
    int32 TOLVANE_VST3_CALL getParameterCount() override;
    tresult TOLVANE_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult TOLVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                    String128 string) override;
    tresult TOLVANE_VST3_CALL getParamValueByString(ParamID id, char16* string,
                                                    ParamValue& valueNormalized) override;
    ParamValue TOLVANE_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue TOLVANE_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue TOLVANE_VST3_CALL getParamNormalized(ParamID id) override;
    tresult TOLVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult TOLVANE_VST3_CALL setComponentHandler(IComponentHandler* handler) override;
    IPlugView* TOLVANE_VST3_CALL createView(FIDString name) override;

    // IUnitInfo: one root unit holding the list of the four presets.
    int32 TOLVANE_VST3_CALL getUnitCount() override;
    tresult TOLVANE_VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 TOLVANE_VST3_CALL getProgramListCount() override;
    tresult TOLVANE_VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult TOLVANE_VST3_CALL getProgramName(ProgramListID listId, int32 programIndex,
                                             String128 name) override;
    tresult TOLVANE_VST3_CALL getProgramInfo(ProgramListID listId, int32 programIndex,
                                             const char8* attributeId, String128 attributeValue) override;
    tresult TOLVANE_VST3_CALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult TOLVANE_VST3_CALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                  String128 name) override;
    UnitID TOLVANE_VST3_CALL getSelectedUnit() override;
    tresult TOLVANE_VST3_CALL selectUnit(UnitID unitId) override;
    tresult TOLVANE_VST3_CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                           UnitID& unitId) override;
    tresult TOLVANE_VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                                 IBStream* data) override;

    // ShellListener: edits of the editor go to the host's component handler.
    void edited(const ShellEdit& edit) override;
    void displayChanged() override;
    // The MIDI out of the slice that began at `start`, onto the event output bus.
    void sliceDone(int start) override;

    ShellCore& core() { return core_; }
    // The view closes; the next createView may make another.
    void viewGone(Vst3EditorView* view);

private:
    ~Vst3Harmonizer() override;
    tresult readBank(IBStream* state);
    // The block's parameter points into points_ (unsorted), within its bounds.
    void readPoints(IParameterChanges* changes);

    std::atomic<uint32> refs_{1};
    int initialized_ = 0;
    ShellCore core_;
    IComponentHandler* handler_ = nullptr;
    Vst3EditorView* view_ = nullptr;
    bool active_ = false;
    int maxBlock_ = 1024;
    double rate_ = 44100;
    // Reserved at setup: the audio thread never allocates.
    struct Point {
        int32 offset;
        int32 index;
        float value;
    };
    std::vector<Point> points_;
    struct Queue {
        IParamValueQueue* queue;
        ParamID id;
        int32 points;
    };
    std::vector<Queue> queues_;
    IEventList* outputEvents_ = nullptr; // the event output of the block in hand
    std::vector<ShellEdit> blockEdits_;
};

} // namespace tolvane::vst3
