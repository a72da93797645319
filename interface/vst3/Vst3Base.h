// The VST3 component model, written from the published interface facts: basic types, result codes,
// interface identifiers, FUnknown, the module's factory and the byte stream. Only what our plug-in and
// our test hosts use. Hosts call these through C++ vtables, so every class here is a pure interface
// without a destructor of its own (one would add vtable slots) and its methods stay in published order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// 32-bit Windows calls every interface method and the factory export with __stdcall; elsewhere the
// platform's own convention.
#if defined(_WIN32) && !defined(_WIN64)
#define TOLVANE_VST3_CALL __stdcall
#else
#define TOLVANE_VST3_CALL
#endif

namespace tolvane::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;
using TBool = uint8;
using tresult = int32;
using FIDString = const char8*;
using TUID = char[16];
using String128 = char16[128];

// Windows builds answer COM's HRESULT numbers; other platforms a small enumeration.
#if defined(_WIN32)
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif
constexpr tresult kResultTrue = kResultOk;

// A 16-byte identifier given as four 32-bit words. On Windows the bytes follow COM's GUID layout (the
// first word and the two halves of the second little-endian); elsewhere all four words are big-endian.
struct Uid {
    unsigned char bytes[16];
    // The form interface calls take (TUID, FIDString).
    const char* tuid() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr Uid makeUid(uint32 a, uint32 b, uint32 c, uint32 d) {
    Uid u{};
    const uint32 words[4] = {a, b, c, d};
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i) {
            u.bytes[w * 4 + i] = static_cast<unsigned char>(words[w] >> (24 - 8 * i));
        }
    }
#if defined(_WIN32)
    const Uid be = u;
    const int comOrder[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i) {
        u.bytes[i] = be.bytes[comOrder[i]];
    }
#endif
    return u;
}

// Whether the 16 bytes at `iid` are `uid`; hosts pass identifiers as raw byte pointers.
inline bool sameUid(const void* iid, const Uid& uid) {
    if (iid == nullptr) {
        return false;
    }
    const unsigned char* p = static_cast<const unsigned char*>(iid);
    for (int i = 0; i < 16; ++i) {
        if (p[i] != uid.bytes[i]) {
            return false;
        }
    }
    return true;
}

inline void copyUid(const Uid& uid, TUID out) {
    for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<char>(uid.bytes[i]);
    }
}

class FUnknown {
public:
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    virtual tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) = 0;
    virtual uint32 TOLVANE_VST3_CALL addRef() = 0;
    virtual uint32 TOLVANE_VST3_CALL release() = 0;

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    virtual tresult TOLVANE_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult TOLVANE_VST3_CALL terminate() = 0;

protected:
    ~IPluginBase() = default;
};

// Factory records. Texts are NUL-terminated UTF-8 (char16 ones UTF-16) cut to their field.
struct PFactoryInfo {
    enum : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

constexpr int32 kManyInstances = 0x7FFFFFFF;
// The category hosts look for: a processor component.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128]; // '|'-separated, e.g. "Fx|Pitch Shift"
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// Component class flags.
enum : uint32 {
    kDistributable = 1 << 0,
    kSimpleModeSupported = 1 << 1,
};

class IPluginFactory : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult TOLVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 TOLVANE_VST3_CALL countClasses() = 0;
    virtual tresult TOLVANE_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult TOLVANE_VST3_CALL createInstance(FIDString classId, FIDString interfaceId,
                                                     void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult TOLVANE_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult TOLVANE_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult TOLVANE_VST3_CALL setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

// The host's stream for component and controller state.
class IBStream : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    enum : int32 {
        kIBSeekSet = 0,
        kIBSeekCur = 1,
        kIBSeekEnd = 2,
    };
    virtual tresult TOLVANE_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult TOLVANE_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult TOLVANE_VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult TOLVANE_VST3_CALL tell(int64* pos) = 0;

protected:
    ~IBStream() = default;
};

// The module's exports: GetPluginFactory everywhere; ModuleEntry/ModuleExit on Linux (the argument is
// the dlopen handle), InitDll/ExitDll on Windows.
using GetFactoryProc = IPluginFactory*(TOLVANE_VST3_CALL*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using ModuleExitProc = bool (*)();

#define TOLVANE_VST3_OFFSET(type, field, off32, off64)                                                       \
    static_assert(offsetof(type, field) == (sizeof(void*) == 8 ? (off64) : (off32)), #type "::" #field)

static_assert(sizeof(char16) == 2 && sizeof(TBool) == 1, "VST3 scalar sizes");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(std::is_same<decltype(&FUnknown::addRef), uint32 (__stdcall FUnknown::*)()>::value &&
                  std::is_same<GetFactoryProc, IPluginFactory*(__stdcall*)()>::value,
              "32-bit Windows interface methods are __stdcall");
#endif

TOLVANE_VST3_OFFSET(PFactoryInfo, vendor, 0, 0);
TOLVANE_VST3_OFFSET(PFactoryInfo, url, 64, 64);
TOLVANE_VST3_OFFSET(PFactoryInfo, email, 320, 320);
TOLVANE_VST3_OFFSET(PFactoryInfo, flags, 448, 448);
static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo size");

TOLVANE_VST3_OFFSET(PClassInfo, cid, 0, 0);
TOLVANE_VST3_OFFSET(PClassInfo, cardinality, 16, 16);
TOLVANE_VST3_OFFSET(PClassInfo, category, 20, 20);
TOLVANE_VST3_OFFSET(PClassInfo, name, 52, 52);
static_assert(sizeof(PClassInfo) == 116, "PClassInfo size");

TOLVANE_VST3_OFFSET(PClassInfo2, classFlags, 116, 116);
TOLVANE_VST3_OFFSET(PClassInfo2, subCategories, 120, 120);
TOLVANE_VST3_OFFSET(PClassInfo2, vendor, 248, 248);
TOLVANE_VST3_OFFSET(PClassInfo2, version, 312, 312);
TOLVANE_VST3_OFFSET(PClassInfo2, sdkVersion, 376, 376);
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 size");

TOLVANE_VST3_OFFSET(PClassInfoW, name, 52, 52);
TOLVANE_VST3_OFFSET(PClassInfoW, classFlags, 180, 180);
TOLVANE_VST3_OFFSET(PClassInfoW, subCategories, 184, 184);
TOLVANE_VST3_OFFSET(PClassInfoW, vendor, 312, 312);
TOLVANE_VST3_OFFSET(PClassInfoW, version, 440, 440);
TOLVANE_VST3_OFFSET(PClassInfoW, sdkVersion, 568, 568);
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW size");

} // namespace tolvane::vst3
