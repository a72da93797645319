/*
 * Describes the module's single class to a host and makes instances of it, all from one
 * ClassDescription that the factory holds by reference and that must therefore outlive it. The
 * host asks for class 0 in one of three record forms; each is zeroed, given the shared fields and
 * then its own texts. Creation matches the class id, calls the description's create function and
 * passes on the interface the host asked for.
 */
#include "Vst3Factory.h"

#include "Vst3Text.h"

#include <cstring>

namespace tolvane::vst3 {
namespace {

constexpr const char* kSdkVersion = "VST 3.7.0";

// The fields the three class records share.
template <class Info> void fillCommon(const ClassDescription& d, Info& info) {
    // `sizeof info` is the size of the deduced record (116, 440 or 696 bytes), not of a reference.
    // Zeroing comes first because fields not set later, such as classFlags, must read as 0.
    std::memset(&info, 0, sizeof info);
    copyUid(d.cid, info.cid);
    info.cardinality = kManyInstances;
    // The category is char8 even in PClassInfoW, so one copy serves all three records.
    copyText(kVstAudioEffectClass, info.category);
}

} // namespace

tresult SingleClassFactory::queryInterface(const TUID interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    // The factory levels form a single inheritance chain, so one pointer serves all four
    // identifiers. No addRef follows, since this object keeps no count.
    if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPluginFactory::iid) ||
        sameUid(interfaceId, IPluginFactory2::iid) || sameUid(interfaceId, IPluginFactory3::iid)) {
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult SingleClassFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) {
        return kInvalidArgument;
    }
    // url and email are never filled and stay empty strings.
    std::memset(info, 0, sizeof *info);
    copyText(description_.vendor, info->vendor);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

tresult SingleClassFactory::getClassInfo(int32 index, PClassInfo* info) {
    // countClasses answers 1, so 0 is the only valid index. A refused call leaves the record
    // untouched.
    if (index != 0 || info == nullptr) {
        return kInvalidArgument;
    }
    fillCommon(description_, *info);
    copyText(description_.name, info->name);
    return kResultOk;
}

tresult SingleClassFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (index != 0 || info == nullptr) {
        return kInvalidArgument;
    }
    fillCommon(description_, *info);
    copyText(description_.name, info->name);
    copyText(description_.subCategories, info->subCategories);
    copyText(description_.vendor, info->vendor);
    copyText(description_.version, info->version);
    copyText(kSdkVersion, info->sdkVersion);
    return kResultOk;
}

tresult SingleClassFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (index != 0 || info == nullptr) {
        return kInvalidArgument;
    }
    fillCommon(description_, *info);
    // Name, vendor and both versions are UTF-16 in this record, while subCategories stays char8
    // and needs copyText.
    toUtf16(description_.name, info->name);
    copyText(description_.subCategories, info->subCategories);
    toUtf16(description_.vendor, info->vendor);
    toUtf16(description_.version, info->version);
    toUtf16(kSdkVersion, info->sdkVersion);
    return kResultOk;
}

tresult SingleClassFactory::createInstance(FIDString classId, FIDString interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    // A null class id also ends here, because sameUid answers false for it; `obj` has already been
    // cleared.
    if (!sameUid(classId, description_.cid)) {
        return kNoInterface;
    }
    FUnknown* instance = description_.create();
    if (instance == nullptr) {
        return kOutOfMemory;
    }
    // The new instance holds one reference. A successful query adds the host's, making two, and
    // the release below leaves one. If the query fails, that release drops the last reference, so
    // it must run in both cases.
    const tresult r = instance->queryInterface(interfaceId, obj);
    instance->release();
    return r;
}

} // namespace tolvane::vst3
