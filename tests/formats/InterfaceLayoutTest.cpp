// What the compile-time offset checks in the interface headers cannot see: the interface identifiers'
// bytes, checked against their printed GUID form, and the vtable slot of every VST3 method, which hosts
// reach by position only.
#include "ClapExtensions.h"
#include "Vst3Controller.h"
#include "Vst3View.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace tolvane::vst3 {
namespace {

// Hex digits of a printed identifier, dashes and braces skipped, as 16 bytes in reading order.
std::string hexBytes(const unsigned char* bytes) {
    // Upper case matters here: the result is compared as text with digitsOf, which raises its
    // digits to upper case too.
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    // Reads exactly 16 bytes with no null or length check, so the caller must pass a whole
    // identifier. The result has 32 digits.
    for (int i = 0; i < 16; ++i) {
        // High half first, as a byte is printed: 0x3D gives '3' and then 'D'. The bytes are
        // unsigned, so the shift stays within 0 to 15 and indexes the digit table safely.
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Keeps the hex digits of a printed GUID in upper case and drops the rest, so braces and dashes
// need no parsing. The length is not checked: a GUID with a digit missing gives a shorter string,
// which cannot equal the 32 digits hexBytes returns, and the comparison fails.
std::string digitsOf(const std::string& printed) {
    std::string s;
    for (char c : printed) {
        // The cast is needed because the character functions are undefined for negative values,
        // which a plain char can hold.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return s;
}

// The in-memory bytes of a GUID printed as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups
// little-endian, the rest as read. This is the layout COM (and so Windows hosts) compares.
std::string comBytesOf(const std::string& printed) {
    // From here on positions count hex digits, not characters of the printed form: the groups
    // start at digits 0, 8, 12, 16 and 20. The input must hold at least 16 digits, since substr
    // throws when asked to start past the end.
    const std::string d = digitsOf(printed);
    // Reverses the bytes of one group but keeps the two digits of each byte in order. `at` is a
    // digit position while `bytes` counts bytes, hence the factor of two. For F2D5 at digit 8, b =
    // 1 takes "D5" from digit 10, then b = 0 takes "F2" from digit 8, giving D5F2.
    auto swapped = [&](size_t at, size_t bytes) {
        std::string out;
        // Testing before the decrement lets the unsigned counter run down through 0; a `b >= 0`
        // condition would never end.
        for (size_t b = bytes; b-- > 0;) {
            out += d.substr(at + 2 * b, 2);
        }
        return out;
    };
    // The groups are 4, 2 and 2 bytes long, which uses up 16 digits; the remaining 16 digits, 8
    // bytes, are appended unswapped.
    return swapped(0, 4) + swapped(8, 2) + swapped(12, 2) + d.substr(16);
}

// One row of the identifier check: the bytes the header declares beside the printed form they must
// match. The name serves only to label a failure.
struct KnownId {
    const char* name;
    Uid uid;
    const char* guid; // as published, in GUID form
};

// The GUIDs are spelled out here rather than derived from the headers, so a mistyped byte in a
// header shows as a mismatch. An interface without a row is not checked by this test, so a new one
// needs its own.
const KnownId kKnownIds[] = {
    {"FUnknown", FUnknown::iid, "{00000000-0000-0000-C000-000000000046}"},
    {"IPluginBase", IPluginBase::iid, "{22888DDB-156E-45AE-8358-B34808190625}"},
    {"IPluginFactory", IPluginFactory::iid, "{7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}"},
    {"IPluginFactory2", IPluginFactory2::iid, "{0007B650-F24B-4C0B-A464-EDB9F00B2ABB}"},
    {"IPluginFactory3", IPluginFactory3::iid, "{4555A2AB-C123-4E57-9B12-291036878931}"},
    {"IBStream", IBStream::iid, "{C3BF6EA2-3099-4752-9B6B-F9901EE33E9B}"},
    {"IComponent", IComponent::iid, "{E831FF31-F2D5-4301-928E-BBEE25697802}"},
    {"IAudioProcessor", IAudioProcessor::iid, "{42043F99-B7DA-453C-A569-E79D9AAEC33D}"},
    {"IParamValueQueue", IParamValueQueue::iid, "{01263A18-ED07-4F6F-98C9-D3564686F9BA}"},
    {"IParameterChanges", IParameterChanges::iid, "{A4779663-0BB6-4A56-B443-84A8466FEB9D}"},
    {"IEventList", IEventList::iid, "{3A2C4214-3463-49FE-B2C4-F397B9695A44}"},
    {"IEditController", IEditController::iid, "{DCD7BBE3-7742-448D-A874-AACC979C759E}"},
    {"IComponentHandler", IComponentHandler::iid, "{93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6}"},
    {"IUnitInfo", IUnitInfo::iid, "{3D4BD6B5-913A-4FD2-A886-E768A5EB92C1}"},
    {"IUnitHandler", IUnitHandler::iid, "{4B5147F8-4654-486B-8DAB-30BA163A3C56}"},
    {"IMidiMapping", IMidiMapping::iid, "{DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5}"},
    {"IHostApplication", IHostApplication::iid, "{58E595CC-DB2D-4969-8B6A-AF8C36A664E5}"},
    {"IPlugView", IPlugView::iid, "{5BC32507-D060-49EA-A615-1B522B755B29}"},
    {"IPlugFrame", IPlugFrame::iid, "{367FAF01-AFA9-4693-8D4D-A2A0ED0882A3}"},
    {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid,
     "{65ED9690-8AC4-4525-8AAD-EF7A72EA703F}"},
    {"IEventHandler", IEventHandler::iid, "{561E65C9-13A0-496F-813A-2C35654D7983}"},
    {"ITimerHandler", ITimerHandler::iid, "{10BDD94F-4142-4774-821F-AD8FECA72CA9}"},
    {"IRunLoop", IRunLoop::iid, "{18C35366-9776-4F1A-9C5B-83857A871389}"},
};

// The same GUID has two expected byte orders, chosen by platform. IComponent must start with
// 31FF31E8 on Windows, where COM order applies, and with E831FF31 elsewhere. EXPECT rather than
// ASSERT lets one run report each wrong identifier by name.
TEST(Vst3Identifiers, BytesFollowThePlatformsOrderOfThePublishedGuid) {
    for (const KnownId& k : kKnownIds) {
#if defined(_WIN32)
        EXPECT_EQ(hexBytes(k.uid.bytes), comBytesOf(k.guid)) << k.name;
#else
        EXPECT_EQ(hexBytes(k.uid.bytes), digitsOf(k.guid)) << k.name;
#endif
    }
}

// Checks the helper itself against a literal, and on all platforms, although the identifier test
// uses it only on Windows. E831FF31 becomes 31FF31E8, F2D5 becomes D5F2, 4301 becomes 0143, and
// the last eight bytes stay as they are.
TEST(Vst3Identifiers, ComOrderSwapsTheFirstThreeGroups) {
    // The form Windows hosts compare, for a GUID whose groups are not palindromes.
    EXPECT_EQ(comBytesOf("{E831FF31-F2D5-4301-928E-BBEE25697802}"), "31FF31E8D5F20143928EBBEE25697802");
}

TEST(Vst3Identifiers, SameUidComparesAllSixteenBytes) {
    TUID id;
    // Fills the array before anything reads it; it is left uninitialised by its declaration.
    copyUid(IComponent::iid, id);
    EXPECT_TRUE(sameUid(id, IComponent::iid));
    // Changes the last byte, so a comparison that stopped early would still report a match. XOR
    // with 1 alters the byte whatever its value.
    id[15] ^= 1;
    EXPECT_FALSE(sameUid(id, IComponent::iid));
    // A null identifier must compare as different, not be read.
    EXPECT_FALSE(sameUid(nullptr, IComponent::iid));
}

// The vtable slot of a virtual method, read from its member pointer: the Itanium C++ ABI (gcc and clang,
// mingw included) stores 1 + the slot's byte offset for a virtual method.
template <class C, class F> long slotOf(F C::*method) {
    // Mirrors the two words of an Itanium member pointer. Only the first, `ptr`, is used for the
    // slot; `adj`, the adjustment to `this`, is there so that the sizes agree.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // Stops the build where member pointers have another size, instead of letting the copy below
    // read a layout that does not apply.
    static_assert(sizeof(rep) == sizeof(method), "Itanium member pointer");
    // Copying the bytes avoids the undefined behaviour of reading the member pointer through an
    // unrelated type.
    std::memcpy(&rep, &method, sizeof(rep));
    // The added 1 marks a virtual method, as slot offsets are multiples of the pointer size and so
    // even. Without it the word is a function address, and the -1 returned matches no expected
    // slot, so a method that lost its `virtual` fails the test.
    if ((rep.ptr & 1) == 0) {
        return -1; // not virtual
    }
    // Takes off the mark and turns bytes into slots. With 8-byte pointers slot 5 is stored as 41,
    // and (41 - 1) / 8 = 5; with 4-byte pointers it is stored as 21 and gives 5 again.
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

// Pairs the slot read from the compiled class with the one hosts call, so that a mismatch can be
// reported under the method's name.
struct Slot {
    const char* name;
    long slot;
    long expected;
};

// Builds a row from one spelling of class and method, so the label cannot drift from what is
// measured: IBStream and read give "IBStream::read". The method must not be overloaded, or the
// type of its address could not be deduced.
#define TOLVANE_SLOT(cls, method, n)                                                                         \
    Slot {                                                                                                   \
#cls "::" #method, slotOf(&cls::method), n                                                           \
    }

// Numbers run on from the base interface. FUnknown takes 0 to 2, so a direct child starts at 3;
// IPluginBase adds 3 and 4, so IComponent and IEditController start at 5. Inserting, removing or
// reordering a virtual method shifts those after it, derived interfaces included. A virtual
// destructor would shift them as well, as it takes two slots in this ABI.
TEST(Vst3Vtables, EveryMethodSitsInItsPublishedSlot) {
    const Slot slots[] = {
        TOLVANE_SLOT(FUnknown, queryInterface, 0),
        TOLVANE_SLOT(FUnknown, addRef, 1),
        TOLVANE_SLOT(FUnknown, release, 2),
        TOLVANE_SLOT(IPluginBase, initialize, 3),
        TOLVANE_SLOT(IPluginBase, terminate, 4),
        TOLVANE_SLOT(IPluginFactory, getFactoryInfo, 3),
        TOLVANE_SLOT(IPluginFactory, countClasses, 4),
        TOLVANE_SLOT(IPluginFactory, getClassInfo, 5),
        TOLVANE_SLOT(IPluginFactory, createInstance, 6),
        TOLVANE_SLOT(IPluginFactory2, getClassInfo2, 7),
        TOLVANE_SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        TOLVANE_SLOT(IPluginFactory3, setHostContext, 9),
        TOLVANE_SLOT(IBStream, read, 3),
        TOLVANE_SLOT(IBStream, write, 4),
        TOLVANE_SLOT(IBStream, seek, 5),
        TOLVANE_SLOT(IBStream, tell, 6),
        TOLVANE_SLOT(IComponent, getControllerClassId, 5),
        TOLVANE_SLOT(IComponent, setIoMode, 6),
        TOLVANE_SLOT(IComponent, getBusCount, 7),
        TOLVANE_SLOT(IComponent, getBusInfo, 8),
        TOLVANE_SLOT(IComponent, getRoutingInfo, 9),
        TOLVANE_SLOT(IComponent, activateBus, 10),
        TOLVANE_SLOT(IComponent, setActive, 11),
        TOLVANE_SLOT(IComponent, setState, 12),
        TOLVANE_SLOT(IComponent, getState, 13),
        TOLVANE_SLOT(IAudioProcessor, setBusArrangements, 3),
        TOLVANE_SLOT(IAudioProcessor, getBusArrangement, 4),
        TOLVANE_SLOT(IAudioProcessor, canProcessSampleSize, 5),
        TOLVANE_SLOT(IAudioProcessor, getLatencySamples, 6),
        TOLVANE_SLOT(IAudioProcessor, setupProcessing, 7),
        TOLVANE_SLOT(IAudioProcessor, setProcessing, 8),
        TOLVANE_SLOT(IAudioProcessor, process, 9),
        TOLVANE_SLOT(IAudioProcessor, getTailSamples, 10),
        TOLVANE_SLOT(IParamValueQueue, getParameterId, 3),
        TOLVANE_SLOT(IParamValueQueue, getPointCount, 4),
        TOLVANE_SLOT(IParamValueQueue, getPoint, 5),
        TOLVANE_SLOT(IParamValueQueue, addPoint, 6),
        TOLVANE_SLOT(IParameterChanges, getParameterCount, 3),
        TOLVANE_SLOT(IParameterChanges, getParameterData, 4),
        TOLVANE_SLOT(IParameterChanges, addParameterData, 5),
        TOLVANE_SLOT(IEventList, getEventCount, 3),
        TOLVANE_SLOT(IEventList, getEvent, 4),
        TOLVANE_SLOT(IEventList, addEvent, 5),
        TOLVANE_SLOT(IEditController, setComponentState, 5),
        TOLVANE_SLOT(IEditController, setState, 6),
        TOLVANE_SLOT(IEditController, getState, 7),
        TOLVANE_SLOT(IEditController, getParameterCount, 8),
        TOLVANE_SLOT(IEditController, getParameterInfo, 9),
        TOLVANE_SLOT(IEditController, getParamStringByValue, 10),
        TOLVANE_SLOT(IEditController, getParamValueByString, 11),
        TOLVANE_SLOT(IEditController, normalizedParamToPlain, 12),
        TOLVANE_SLOT(IEditController, plainParamToNormalized, 13),
        TOLVANE_SLOT(IEditController, getParamNormalized, 14),
        TOLVANE_SLOT(IEditController, setParamNormalized, 15),
        TOLVANE_SLOT(IEditController, setComponentHandler, 16),
        TOLVANE_SLOT(IEditController, createView, 17),
        TOLVANE_SLOT(IComponentHandler, beginEdit, 3),
        TOLVANE_SLOT(IComponentHandler, performEdit, 4),
        TOLVANE_SLOT(IComponentHandler, endEdit, 5),
        TOLVANE_SLOT(IComponentHandler, restartComponent, 6),
        TOLVANE_SLOT(IUnitInfo, getUnitCount, 3),
        TOLVANE_SLOT(IUnitInfo, getUnitInfo, 4),
        TOLVANE_SLOT(IUnitInfo, getProgramListCount, 5),
        TOLVANE_SLOT(IUnitInfo, getProgramListInfo, 6),
        TOLVANE_SLOT(IUnitInfo, getProgramName, 7),
        TOLVANE_SLOT(IUnitInfo, getProgramInfo, 8),
        TOLVANE_SLOT(IUnitInfo, hasProgramPitchNames, 9),
        TOLVANE_SLOT(IUnitInfo, getProgramPitchName, 10),
        TOLVANE_SLOT(IUnitInfo, getSelectedUnit, 11),
        TOLVANE_SLOT(IUnitInfo, selectUnit, 12),
        TOLVANE_SLOT(IUnitInfo, getUnitByBus, 13),
        TOLVANE_SLOT(IUnitInfo, setUnitProgramData, 14),
        TOLVANE_SLOT(IUnitHandler, notifyUnitSelection, 3),
        TOLVANE_SLOT(IUnitHandler, notifyProgramListChange, 4),
        TOLVANE_SLOT(IMidiMapping, getMidiControllerAssignment, 3),
        TOLVANE_SLOT(IHostApplication, getName, 3),
        TOLVANE_SLOT(IHostApplication, createInstance, 4),
        TOLVANE_SLOT(IPlugView, isPlatformTypeSupported, 3),
        TOLVANE_SLOT(IPlugView, attached, 4),
        TOLVANE_SLOT(IPlugView, removed, 5),
        TOLVANE_SLOT(IPlugView, onWheel, 6),
        TOLVANE_SLOT(IPlugView, onKeyDown, 7),
        TOLVANE_SLOT(IPlugView, onKeyUp, 8),
        TOLVANE_SLOT(IPlugView, getSize, 9),
        TOLVANE_SLOT(IPlugView, onSize, 10),
        TOLVANE_SLOT(IPlugView, onFocus, 11),
        TOLVANE_SLOT(IPlugView, setFrame, 12),
        TOLVANE_SLOT(IPlugView, canResize, 13),
        TOLVANE_SLOT(IPlugView, checkSizeConstraint, 14),
        TOLVANE_SLOT(IPlugFrame, resizeView, 3),
        TOLVANE_SLOT(IPlugViewContentScaleSupport, setContentScaleFactor, 3),
        TOLVANE_SLOT(IEventHandler, onFDIsSet, 3),
        TOLVANE_SLOT(ITimerHandler, onTimer, 3),
        TOLVANE_SLOT(IRunLoop, registerEventHandler, 3),
        TOLVANE_SLOT(IRunLoop, unregisterEventHandler, 4),
        TOLVANE_SLOT(IRunLoop, registerTimer, 5),
        TOLVANE_SLOT(IRunLoop, unregisterTimer, 6),
    };
    for (const Slot& s : slots) {
        EXPECT_EQ(s.slot, s.expected) << s.name;
    }
}

// A host reads an interface pointer's first word as the vtable; an implementation that inherits several
// interfaces must hand out the pointer of the one asked for.
TEST(Vst3Vtables, AnInterfacesSizeIsOneVtablePointer) {
    // A data member or a second polymorphic base would make these larger than one pointer, 8 bytes
    // on a 64-bit build. The equality thus shows that the object holds its vtable pointer and
    // nothing else.
    EXPECT_EQ(sizeof(FUnknown), sizeof(void*));
    EXPECT_EQ(sizeof(IComponent), sizeof(void*));
    EXPECT_EQ(sizeof(IEditController), sizeof(void*));
    EXPECT_EQ(sizeof(IPlugView), sizeof(void*));
}

} // namespace
} // namespace tolvane::vst3
