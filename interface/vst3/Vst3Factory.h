// A module's factory of one processor class, the form every plug-in of ours takes: the class's
// identity answered in all three factory levels, and instances made by a function of the plug-in's.
// The factory lives as long as the module, so its reference count is not kept.
#pragma once

#include "Vst3Base.h"

namespace tolvane::vst3 {

struct ClassDescription {
    Uid cid;
    const char* name;
    const char* vendor;
    const char* version;
    const char* subCategories;
    // A new instance holding one reference, or null.
    FUnknown* (*create)();
};

class SingleClassFactory final : public IPluginFactory3 {
public:
    explicit SingleClassFactory(const ClassDescription& description) : description_(description) {}

    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override;
    uint32 TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32 TOLVANE_VST3_CALL release() override { return 1; }
    tresult TOLVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) override;
    int32 TOLVANE_VST3_CALL countClasses() override { return 1; }
    tresult TOLVANE_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override;
    tresult TOLVANE_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult TOLVANE_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult TOLVANE_VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }
    tresult TOLVANE_VST3_CALL createInstance(FIDString classId, FIDString interfaceId, void** obj) override;

private:
    const ClassDescription& description_;
};

} // namespace tolvane::vst3
