// The module's exports and its factory: one class, "Tolvane", an "Audio Module Class" of the pitch
// effects. Hosts find the class by this name in stored sessions.
#include "PluginModule.h"
#include "Vst3Harmonizer.h"
#include "Vst3Text.h"

#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#define TOLVANE_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVANE_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolvane::vst3 {
namespace {

const char* const kVendor = "Orlenk";
const char* const kName = "Tolvane";
const char* const kVersion = "1.0.0";
const char* const kSubCategories = "Fx|Pitch Shift";

class Factory final : public IPluginFactory3 {
public:
    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override {
        if (obj == nullptr) {
            return kInvalidArgument;
        }
        if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPluginFactory::iid) ||
            sameUid(interfaceId, IPluginFactory2::iid) || sameUid(interfaceId, IPluginFactory3::iid)) {
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory lives as long as the module.
    uint32 TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32 TOLVANE_VST3_CALL release() override { return 1; }

    tresult TOLVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof *info);
        copyText(kVendor, info->vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 TOLVANE_VST3_CALL countClasses() override { return 1; }
    tresult TOLVANE_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || info == nullptr) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof *info);
        copyUid(kHarmonizerClassId, info->cid);
        info->cardinality = kManyInstances;
        copyText(kVstAudioEffectClass, info->category);
        copyText(kName, info->name);
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof *info);
        copyUid(kHarmonizerClassId, info->cid);
        info->cardinality = kManyInstances;
        copyText(kVstAudioEffectClass, info->category);
        copyText(kName, info->name);
        info->classFlags = 0;
        copyText(kSubCategories, info->subCategories);
        copyText(kVendor, info->vendor);
        copyText(kVersion, info->version);
        copyText("VST 3.7.0", info->sdkVersion);
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof *info);
        copyUid(kHarmonizerClassId, info->cid);
        info->cardinality = kManyInstances;
        copyText(kVstAudioEffectClass, info->category);
        toUtf16(kName, info->name);
        copyText(kSubCategories, info->subCategories);
        toUtf16(kVendor, info->vendor);
        toUtf16(kVersion, info->version);
        toUtf16("VST 3.7.0", info->sdkVersion);
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }

    tresult TOLVANE_VST3_CALL createInstance(FIDString classId, FIDString interfaceId, void** obj) override {
        if (obj == nullptr) {
            return kInvalidArgument;
        }
        *obj = nullptr;
        if (!sameUid(classId, kHarmonizerClassId)) {
            return kNoInterface;
        }
        Vst3Harmonizer* plugin = new (std::nothrow) Vst3Harmonizer;
        if (plugin == nullptr) {
            return kOutOfMemory;
        }
        const tresult r = plugin->queryInterface(interfaceId, obj);
        plugin->release();
        return r;
    }
};

Factory factory;

} // namespace
} // namespace tolvane::vst3

TOLVANE_VST3_EXPORT tolvane::vst3::IPluginFactory* TOLVANE_VST3_CALL GetPluginFactory() {
    return &tolvane::vst3::factory;
}

#if defined(_WIN32)
TOLVANE_VST3_EXPORT bool InitDll() { return true; }
TOLVANE_VST3_EXPORT bool ExitDll() { return true; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        tolvane::setPluginModuleHandle(instance);
    }
    return TRUE;
}
#else
TOLVANE_VST3_EXPORT bool ModuleEntry(void*) { return true; }
TOLVANE_VST3_EXPORT bool ModuleExit() { return true; }
#endif
