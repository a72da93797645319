// The controller side of a VST3 plug-in: IEditController with its parameter records, the host's
// component handler, program lists (IUnitInfo) and MIDI controller mapping, and the host application.
#pragma once

#include "Vst3Processor.h"

namespace tolvane::vst3 {

// IPlugView is only returned by pointer, from createView, so the incomplete type is enough here.
class IPlugView;

using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;

// Units form a tree: the root has id 0, and its parentUnitId is kNoParentUnitId because 0 is
// already a real unit.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

// MIDI controller numbers of IMidiMapping beyond the 128 control changes.
enum : CtrlNumber {
    // Control changes take 0 to 127, so these values continue the same number space, and one
    // CtrlNumber argument can carry either kind.
    kAfterTouch = 128,
    kPitchBend = 129,
    kCtrlProgramChange = 130,
};

// Filled in by the controller and read by the host as raw memory, so the order and width of the
// fields are part of the binary interface; the asserts at the end of the header pin them.
struct ParameterInfo {
    enum : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        // Bits 5 to 14 are not named here, so the values jump from 16 to 32768; do not renumber
        // them into a dense sequence.
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0: continuous; n: n + 1 discrete values
    // Given in the normalized range 0..1, not in the plain units shown to the user.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// restartComponent flags.
enum : int32 {
    // These are bits to be combined in one call: kLatencyChanged | kParamTitlesChanged is 8 + 16 =
    // 24.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

// Implemented by the host and called by the controller. An edit made by the user is bracketed per
// parameter: beginEdit, any number of performEdit calls, then endEdit with the same id, so the
// host can record it as one gesture.
class IComponentHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    virtual tresult TOLVANE_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult TOLVANE_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

// The three FUnknown methods and the two of IPluginBase come first in the vtable, so
// setComponentState is slot 5 counting from 0. Inserting or moving a method shifts every later
// slot, and hosts would then call the wrong function.
class IEditController : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    // Takes the processor's state, the data IComponent::getState wrote, so that the controller can
    // show matching values. setState and getState below carry the controller's own data instead.
    virtual tresult TOLVANE_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 TOLVANE_VST3_CALL getParameterCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // As a parameter, String128 decays to a plain char16 pointer, so the compiler does not check
    // its length. An implementation must keep the text within 128 units, the terminating NUL
    // included.
    virtual tresult TOLVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                            String128 string) = 0;
    virtual tresult TOLVANE_VST3_CALL getParamValueByString(ParamID id, char16* string,
                                                            ParamValue& valueNormalized) = 0;
    // The host works in 0..1 and uses this pair to convert. For a linear range of -12 to 12,
    // normalized 0.5 is plain 0 and plain 6 is normalized 0.75; the two methods must stay
    // inverses.
    virtual ParamValue TOLVANE_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue TOLVANE_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue TOLVANE_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult TOLVANE_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* TOLVANE_VST3_CALL createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};

// The view name createView serves.
constexpr const char* kViewTypeEditor = "editor";

// programListId refers to a ProgramListInfo by its id, or is kNoProgramListId for a unit without
// programs.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Lists are found by position and then addressed by id: getProgramListInfo takes an index below
// getProgramListCount, while the program methods take the id found in that record. Both are int32,
// so mixing them up still compiles.
class IUnitInfo : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    virtual int32 TOLVANE_VST3_CALL getUnitCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 TOLVANE_VST3_CALL getProgramListCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramName(ProgramListID listId, int32 programIndex,
                                                     String128 name) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramInfo(ProgramListID listId, int32 programIndex,
                                                     const char8* attributeId, String128 attributeValue) = 0;
    // The answer is a tresult, where kResultTrue is 0 and kResultFalse is 1. Testing it as a bool
    // would invert it.
    virtual tresult TOLVANE_VST3_CALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramPitchName(ProgramListID listId, int32 programIndex,
                                                          int16 midiPitch, String128 name) = 0;
    virtual UnitID TOLVANE_VST3_CALL getSelectedUnit() = 0;
    virtual tresult TOLVANE_VST3_CALL selectUnit(UnitID unitId) = 0;
    virtual tresult TOLVANE_VST3_CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex,
                                                   int32 channel, UnitID& unitId) = 0;
    // A list id and a unit id share this one argument, and both types are int32, so nothing in the
    // signature tells which was passed.
    virtual tresult TOLVANE_VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                                         IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

// The host side of program lists: told when a program's name changes.
class IUnitHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
    virtual tresult TOLVANE_VST3_CALL notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult TOLVANE_VST3_CALL notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

protected:
    ~IUnitHandler() = default;
};

// Lets the host turn a MIDI controller on a given bus and channel into changes of the parameter
// returned in `id`; the processor then receives them through its parameter queues rather than as
// events.
class IMidiMapping : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
    virtual tresult TOLVANE_VST3_CALL getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                  CtrlNumber midiControllerNumber,
                                                                  ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};

class IHostApplication : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    virtual tresult TOLVANE_VST3_CALL getName(String128 name) = 0;
    // The identifiers are non-const TUIDs here, unlike the FIDString arguments of the factory's
    // createInstance, so the const pointer from Uid::tuid() cannot be passed directly.
    virtual tresult TOLVANE_VST3_CALL createInstance(TUID classId, TUID interfaceId, void** obj) = 0;

protected:
    ~IHostApplication() = default;
};

// A String128 is 256 bytes, so the three texts start at 4, 260 and 516 and end at 772. With
// stepCount the double lands on 776, a multiple of 8, and needs no padding. The record holds no
// pointers, so both columns agree.
TOLVANE_VST3_OFFSET(ParameterInfo, title, 4, 4);
TOLVANE_VST3_OFFSET(ParameterInfo, shortTitle, 260, 260);
TOLVANE_VST3_OFFSET(ParameterInfo, units, 516, 516);
TOLVANE_VST3_OFFSET(ParameterInfo, stepCount, 772, 772);
TOLVANE_VST3_OFFSET(ParameterInfo, defaultNormalizedValue, 776, 776);
TOLVANE_VST3_OFFSET(ParameterInfo, unitId, 784, 784);
TOLVANE_VST3_OFFSET(ParameterInfo, flags, 788, 788);
static_assert(sizeof(ParameterInfo) == 792, "ParameterInfo size");

// Two ids take 8 bytes and the name 256, which puts programListId at 264.
TOLVANE_VST3_OFFSET(UnitInfo, name, 8, 8);
TOLVANE_VST3_OFFSET(UnitInfo, programListId, 264, 264);
static_assert(sizeof(UnitInfo) == 268, "UnitInfo size");
TOLVANE_VST3_OFFSET(ProgramListInfo, programCount, 260, 260);
static_assert(sizeof(ProgramListInfo) == 264, "ProgramListInfo size");

} // namespace tolvane::vst3
