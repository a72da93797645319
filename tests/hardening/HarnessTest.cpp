// The host-call script runner must notice a plug-in that breaks its promises: a small fake plug-in with
// one fault at a time, driven by the seed scripts, each fault caught with its own message.
#include "HostScript.h"
#include "Seeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace tolvane::fuzzhost {
namespace {

// Each value but none breaks a single promise, so a failure can be traced to one cause; none is
// the control that must pass clean.
enum class Fault {
    none,
    nanParameter,
    nanOutput,
    unterminatedName,
    pinTail,
    changedRecord,
    versionZeroRecord
};

// The callbacks are plain functions, so the chosen fault and the plug-in's state live in globals.
// There is one record, hence one fake instance at a time.
Fault fault = Fault::none;
AEffect record;
audioMasterCallback host = nullptr;

char programName[24] = "";

// Keeps every promise unless a fault is chosen.
VstIntPtr TOLVANE_VSTCALL fakeDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                                         float) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effSetProgramName:
        if (text != nullptr) {
            // Copies at most 23 bytes. The last byte is never written and stays zero from static
            // initialisation, so the stored name ends in a NUL however long the input was.
            std::strncpy(programName, text, sizeof programName - 1);
        }
        return 0;
    case effGetParamName:
        if (text != nullptr && fault == Fault::unterminatedName) {
            std::memset(text, 'x', 24); // the whole bound, no NUL
            return 0;
        }
        [[fallthrough]];
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
        if (text != nullptr) {
            std::strcpy(text, "fake");
        }
        return 1;
    case effGetProgramName:
        if (text != nullptr) {
            std::strcpy(text, programName);
        }
        return 0;
    case effGetProgramNameIndexed:
        // The four programs share one stored name; an index outside 0..3 is refused and the buffer
        // left as it was.
        if (text != nullptr && index >= 0 && index < 4) {
            std::strcpy(text, programName);
            return 1;
        }
        return 0;
    case effGetInputProperties:
    case effGetOutputProperties:
        if (ptr != nullptr && index == 0) {
            // 80 bytes cover the fields in front of the reserved tail; the faulty variant clears
            // the whole structure and so overwrites the tail too.
            std::memset(ptr, 0, fault == Fault::pinTail ? sizeof(VstPinProperties) : 80);
            return 1;
        }
        return 0;
    case effMainsChanged:
        // The record announced 96 parameters at load. The change comes with either direction of
        // the switch, after the caller has seen the first value.
        if (fault == Fault::changedRecord) {
            e->numParams = 95;
        }
        return 0;
    default:
        return 0;
    }
}

// The accumulating call adds to what the output holds, and a NaN added to anything stays NaN. The
// fault touches the left channel only.
void TOLVANE_VSTCALL fakeProcess(AEffect*, float** in, float** out, VstInt32 n) {
    for (VstInt32 i = 0; i < n; ++i) {
        out[0][i] += fault == Fault::nanOutput ? std::numeric_limits<float>::quiet_NaN() : in[0][i];
        out[1][i] += in[1][i];
    }
}

void TOLVANE_VSTCALL fakeReplacing(AEffect*, float** in, float** out, VstInt32 n) {
    for (VstInt32 i = 0; i < n; ++i) {
        out[0][i] = fault == Fault::nanOutput ? std::numeric_limits<float>::quiet_NaN() : in[0][i];
        out[1][i] = in[1][i];
    }
}

// Ignores the value, so fakeGet can answer a constant.
void TOLVANE_VSTCALL fakeSet(AEffect*, VstInt32, float) {}

float TOLVANE_VSTCALL fakeGet(AEffect*, VstInt32) {
    return fault == Fault::nanParameter ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
}

// Asks for the version with a null effect because the record is not filled yet. Answer 0 means no
// effect, unless the fault is to hand out a record regardless. The record and program name are
// reset on each load, so the 95 left by changedRecord does not reach the next script.
AEffect* TOLVANE_VSTCALL fakeEntry(audioMasterCallback master) {
    host = master;
    if (master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0 && fault != Fault::versionZeroRecord) {
        return nullptr;
    }
    std::memset(&record, 0, sizeof record);
    programName[0] = '\0';
    record.magic = kEffectMagic;
    record.dispatcher = fakeDispatcher;
    record.process = fakeProcess;
    record.processReplacing = fakeReplacing;
    record.setParameter = fakeSet;
    record.getParameter = fakeGet;
    record.numPrograms = 4;
    record.numParams = 96;
    record.numInputs = 2;
    record.numOutputs = 2;
    return &record;
}

struct FaultCase {
    const char* name;
    Fault fault;
    const char* message; // part of the first failure reported
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Harness : public testing::TestWithParam<FaultCase> {};

// The sound plug-in must pass all the seed scripts, while a fault needs to be caught by at least
// one, since not each script reaches the broken call. The message compared is the first failure of
// the last script that caught it.
TEST_P(Harness, CatchesTheFault) {
    fault = GetParam().fault;
    int caught = 0;
    std::string message;
    for (const Seed& seed : seedScripts()) {
        const ScriptResult result = runHostScript(fakeEntry, seed.bytes.data(), seed.bytes.size());
        if (GetParam().fault == Fault::none) {
            EXPECT_EQ(result.failures, 0) << seed.name << ": " << result.firstFailure;
        } else if (result.failures > 0) {
            ++caught;
            message = result.firstFailure;
        }
    }
    // The fault is global, so it is put back before the checks and cannot leak into another test.
    fault = Fault::none;
    if (GetParam().fault != Fault::none) {
        EXPECT_GT(caught, 0);
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
}

// The names become part of the test names, so they use letters only.
INSTANTIATE_TEST_SUITE_P(
    Faults, Harness,
    testing::Values(FaultCase{"Sound", Fault::none, ""},
                    FaultCase{"NaNParameter", Fault::nanParameter, "outside 0..1"},
                    FaultCase{"NaNOutput", Fault::nanOutput, "non-finite output"},
                    FaultCase{"UnterminatedName", Fault::unterminatedName, "without a NUL"},
                    FaultCase{"PinTail", Fault::pinTail, "reserved tail"},
                    FaultCase{"ChangedRecord", Fault::changedRecord, "record field changed"},
                    FaultCase{"RecordForVersionZero", Fault::versionZeroRecord, "version 0"}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace tolvane::fuzzhost
