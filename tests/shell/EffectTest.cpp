// The effect object as the host meets it: identity, inquiries, presets' names, text bounds, and requests
// sent at awkward times through the record's dispatcher.
#include "ShellTestSupport.h"

#include "AEffEditor.h"
#include "CorinEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tolvane {
namespace {

using test::hostLog;
using test::RecordingEffect;

// Checks the effect through the same C record a host holds, then the free helpers for text,
// parameters and MIDI events. The fixture gives each test its own effect with nothing opened or
// resumed, and the helper below turns a request into a call through the record's function pointer.
// Results are read back from the return value, the caller's buffer, the effect's accessors or the
// shared host log. The fixture's pointer owns the effect, so a test that sends effClose must
// release it first and keep the raw record. Two editor classes count calls and deletions to pin
// down who deletes an editor and when.
class EffectTest : public ::testing::Test {
protected:
    // The log is shared by the tests and outlives them. The effect member is constructed before
    // SetUp runs, so this also drops whatever its constructor made the host log.
    void SetUp() override { hostLog() = test::HostLog{}; }
    // Fetches the record from the effect on every call, so it cannot be used once the pointer has
    // been released or reset. Tests that go that far call the record directly.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        AEffect* record = effect->getAeffect();
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    std::unique_ptr<RecordingEffect> effect = std::make_unique<RecordingEffect>();
};

TEST_F(EffectTest, RecordFields) {
    const AEffect* record = effect->getAeffect();
    EXPECT_EQ(0x56737450, record->magic);
    EXPECT_EQ(4, record->numPrograms);
    EXPECT_EQ(kNumCorinParams, record->numParams);
    EXPECT_EQ(2, record->numInputs);
    EXPECT_EQ(2, record->numOutputs);
    // No editor in this build: can mono, can replacing and the state as chunks.
    EXPECT_EQ(effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks, record->flags);
    EXPECT_EQ(0x71377732, record->uniqueID);
    EXPECT_EQ(1, record->version);
    EXPECT_EQ(0, record->initialDelay);
    EXPECT_EQ(1.0f, record->ioRatio);
    // The cast to AudioEffect comes before the one to void* because a base subobject may sit at
    // another address than the whole object, and void* would hide the difference.
    EXPECT_EQ(static_cast<void*>(static_cast<AudioEffect*>(effect.get())), record->object);
    EXPECT_EQ(nullptr, record->user);
    EXPECT_EQ(0, record->resvd1);
    // Two distinct entry points: in VST 2.x process adds to the output buffers while
    // processReplacing overwrites them, so one function cannot serve both.
    EXPECT_NE(record->process, record->processReplacing);
    EXPECT_EQ(nullptr, record->processDoubleReplacing);
    EXPECT_EQ(nullptr, effect->getEditor());
}

TEST_F(EffectTest, IdentityInquiries) {
    char text[128];
    EXPECT_EQ(1, dispatch(effGetEffectName, 0, 0, text));
    EXPECT_STREQ("Tolvane", text);
    EXPECT_EQ(1, dispatch(effGetVendorString, 0, 0, text));
    EXPECT_STREQ("Orlenk", text);
    EXPECT_EQ(1, dispatch(effGetProductString, 0, 0, text));
    EXPECT_STREQ("Tolvane Multivoice Vocal Transposer", text);
    EXPECT_EQ(1, dispatch(effGetVendorVersion));
    EXPECT_EQ(kPlugCategEffect, dispatch(effGetPlugCategory));
    EXPECT_EQ(2200, dispatch(effGetVstVersion));
    EXPECT_EQ(0x4E764566, dispatch(effIdentify));
    EXPECT_EQ(0, dispatch(effGetProgram));
    char data[4] = {};
    EXPECT_EQ(0, dispatch(effSetChunk, 0, 4, data));
    EXPECT_EQ(0, dispatch(effGetTailSize));
}

TEST_F(EffectTest, CanDoAnswers) {
    // The answers have three values: 1 for yes, -1 for no, and 0 when there is no text to judge.
    // "2IN2OUT" gets -1 where "2in2out" gets 1, so the match is case-sensitive.
    const std::pair<const char*, VstIntPtr> cases[] = {
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"plugAsChannelInsert", 1},
        {"plugAsSend", 1},
        {"1in1out", -1},
        {"1in2out", -1},
        {"2in1out", -1},
        {"2in2out", 1},
        {"offline", -1},
        {"2IN2OUT", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        // The dispatcher takes a plain void*, so the literal is copied into a writable string
        // instead of casting away its const.
        std::string text = c.first;
        EXPECT_EQ(c.second, dispatch(effCanDo, 0, 0, &text[0])) << c.first;
    }
    EXPECT_EQ(0, dispatch(effCanDo, 0, 0, nullptr));
}

TEST_F(EffectTest, PinPropertiesWriteLabelAndFlagsOnly) {
    for (int output = 0; output < 2; ++output) {
        VstPinProperties pin;
        // The fill makes untouched bytes recognisable: whatever still reads 0xAB after the call
        // was not written. It also means the label must bring its own terminator to compare equal.
        std::memset(&pin, 0xAB, sizeof pin);
        EXPECT_EQ(1, dispatch(output ? effGetOutputProperties : effGetInputProperties, 0, 0, &pin));
        EXPECT_STREQ(output ? "Tolvane 1 Out" : "Tolvane 1 In", pin.label);
        EXPECT_EQ(kVstPinIsActive | kVstPinIsStereo, pin.flags);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&pin);
        // Label and flags lie before arrangementType, so everything from that offset to the end of
        // the struct has to keep the fill.
        for (std::size_t i = offsetof(VstPinProperties, arrangementType); i < sizeof pin; ++i) {
            ASSERT_EQ(0xAB, bytes[i]) << "byte " << i;
        }
        // One stereo pin per direction, so index 0 is the only valid one. Index 1 does not stand
        // for the right channel.
        EXPECT_EQ(0, dispatch(output ? effGetOutputProperties : effGetInputProperties, 1, 0, &pin));
        EXPECT_EQ(0, dispatch(output ? effGetOutputProperties : effGetInputProperties, -1, 0, &pin));
        EXPECT_EQ(0, dispatch(output ? effGetOutputProperties : effGetInputProperties, 0, 0, nullptr));
    }
}

TEST_F(EffectTest, FreshPresetsAreNamedInit) {
    for (int i = 0; i < 4; ++i) {
        char name[kVstMaxProgNameLen];
        EXPECT_EQ(1, dispatch(effGetProgramNameIndexed, i, 0, name));
        EXPECT_STREQ("Init", name);
    }
    // Starts with text in it to show that a refused index returns 0 and still leaves the host an
    // empty string, not its old contents.
    char name[kVstMaxProgNameLen] = "unchanged";
    EXPECT_EQ(0, dispatch(effGetProgramNameIndexed, 4, 0, name));
    EXPECT_EQ(0, dispatch(effGetProgramNameIndexed, -1, 0, name));
    EXPECT_STREQ("", name);
    dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ("Init", name);
}

// The length limit belongs to the host's buffer and not to the preset. The 45-character name is
// stored in full and cut only on the way out.
TEST_F(EffectTest, PresetNamesAreStoredWholeAndWrittenWithinTwentyFourBytes) {
    std::string longName = "A preset name far longer than any host buffer";
    dispatch(effSetProgram, 0, 2);
    dispatch(effSetProgramName, 0, 0, &longName[0]);
    EXPECT_EQ(longName, effect->programName(2));

    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    dispatch(effGetProgramName, 0, 0, buffer);
    // 23 characters and a terminator fill the 24 bytes, so the host reads "A preset name far
    // longe". The 'x' at index 24 is the first byte past the bound and must survive.
    EXPECT_EQ(longName.substr(0, kVstMaxProgNameLen - 1), std::string(buffer));
    EXPECT_EQ('x', buffer[kVstMaxProgNameLen]);

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, dispatch(effGetProgramNameIndexed, 2, 0, buffer));
    EXPECT_EQ(kVstMaxProgNameLen - 1, std::strlen(buffer));
    EXPECT_EQ('x', buffer[kVstMaxProgNameLen]);

    // A null name leaves the stored one alone instead of clearing it.
    dispatch(effSetProgramName, 0, 0, nullptr);
    EXPECT_EQ(longName, effect->programName(2));
}

// The request's index is the destination and the current preset is the source. The copy works on
// stored presets: the current one stays 1 and no control value is sent.
TEST_F(EffectTest, CopyProgramCopiesNameAndValuesOnly) {
    std::string name = "Lead";
    dispatch(effSetProgram, 0, 1);
    dispatch(effSetProgramName, 0, 0, &name[0]);
    effect->setParameter(kParamDirectPan, 0.25f);
    effect->clearLog();
    EXPECT_EQ(1, dispatch(effCopyProgram, 3));
    EXPECT_EQ("Lead", effect->programName(3));
    EXPECT_EQ(0.25f, effect->programValue(3, kParamDirectPan));
    EXPECT_TRUE(effect->controls.empty()); // nothing applied
    EXPECT_EQ(1, effect->getProgram());

    // Destinations run from 0 to 3. Anything else returns 0 and writes nowhere, which the still
    // unnamed preset 0 helps to confirm.
    EXPECT_EQ(0, dispatch(effCopyProgram, 4));
    EXPECT_EQ(0, dispatch(effCopyProgram, -1));
    EXPECT_EQ("Init", effect->programName(0));
}

TEST_F(EffectTest, ParameterTextsThroughTheDispatcher) {
    struct Case {
        int opcode;
        int index;
        const char* text;
    } cases[] = {
        {effGetParamName, kParamPresetHotkey, "Preset hotkey"},
        {effGetParamName, 66, "user2/7"},
        {effGetParamLabel, kParamTune, "Hz"},
        {effGetParamLabel, kParamDirectLevel, "dB"},
        {effGetParamLabel, kParamKey, ""},
        {effGetParamDisplay, kParamTune, "440"},
        {effGetParamDisplay, 17, "Unison"},
        {effGetParamDisplay, kParamDirectLevel, "+0.0"},
        {effGetParamDisplay, kParamPreset, "1 Init"},
        {effGetParamName, kNumCorinParams, ""},
        {effGetParamName, -1, ""},
        {effGetParamDisplay, 200, ""},
        {effGetParamLabel, -5, ""},
    };
    // The 'x' fill gives the out-of-range rows their meaning: an index outside the table must
    // write an empty string, since a buffer left alone would not compare equal to one.
    for (const Case& c : cases) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        dispatch(c.opcode, c.index, 0, text);
        EXPECT_STREQ(c.text, text) << c.opcode << " " << c.index;
    }
    // The longest display text arrives whole and nothing is written past the bound.
    effect->setParameter(17, 25.0f / 36.0f);
    // The normalized value 25/36 picks step 25 of the scale row. Its text has 23 characters, so
    // with the terminator it needs 24 bytes.
    char text[64];
    std::memset(text, 'x', sizeof text);
    dispatch(effGetParamDisplay, 17, 0, text);
    EXPECT_STREQ("High 3rd|Harmonic Minor", text);
    EXPECT_EQ('x', text[kParamTextLen]);
}

TEST_F(EffectTest, ThePresetParameterShowsTheCurrentPresetsNumberAndNameAndStillReadsZero) {
    dispatch(effSetProgram, 0, 2);
    std::string name = "Bridge low";
    dispatch(effSetProgramName, 0, 0, &name[0]);
    // A recall through the parameter itself, as a host's automation makes it.
    dispatch(effSetProgram, 0, 0);
    // Going back to preset 0 first makes this a real change. The value 0.75 recalls index 2, which
    // the display shows as 3 because it counts from 1, followed by the name given above.
    effect->setParameter(kParamPreset, 0.75f);
    char text[64];
    dispatch(effGetParamDisplay, kParamPreset, 0, text);
    EXPECT_STREQ("3 Bridge low", text);
    EXPECT_EQ(2, dispatch(effGetProgram));
    // What hosts read back and store is unchanged.
    EXPECT_EQ(0.0f, effect->getParameter(kParamPreset));
}

// Values are brought into 0 to 1 before they are stored: 2.0 reads back as 1.0, and NaN, which no
// comparison would catch, as 0. Reading an index outside the table gives 0.
TEST_F(EffectTest, HostParametersThroughTheRecord) {
    AEffect* record = effect->getAeffect();
    record->setParameter(record, kParamDirectPan, 0.75f);
    EXPECT_EQ(0.75f, record->getParameter(record, kParamDirectPan));
    record->setParameter(record, kParamDirectPan, 2.0f);
    EXPECT_EQ(1.0f, record->getParameter(record, kParamDirectPan));
    record->setParameter(record, kParamDirectPan, std::nanf(""));
    EXPECT_EQ(0.0f, record->getParameter(record, kParamDirectPan));
    EXPECT_EQ(0.0f, record->getParameter(record, kNumCorinParams));
    EXPECT_EQ(0.0f, record->getParameter(record, -1));
    record->setParameter(record, 120, 0.5f); // ignored
    record->setParameter(record, -3, 0.5f);
}

TEST_F(EffectTest, RequestsAtAnyTimeAreSafe) {
    // Before effOpen, with null pointers, out-of-range indices and odd values.
    const int textOpcodes[] = {
        effGetProgramName, effGetParamLabel,   effGetParamDisplay,  effGetParamName,
        effGetEffectName,  effGetVendorString, effGetProductString, effGetProgramNameIndexed,
        effSetProgramName, effProcessEvents,   effString2Parameter, effEditGetRect,
        effEditOpen,       effGetChunk};
    // Each opcode is sent with a null pointer twice, once with a valid index and once with a
    // negative index and value. Reaching the next line is the check.
    for (int opcode : textOpcodes) {
        dispatch(opcode, 0, 0, nullptr);
        dispatch(opcode, -7, -7, nullptr);
    }
    EXPECT_EQ(0, dispatch(effEditGetRect, 0, 0, nullptr));
    // With no editor set, the request must answer 0 whatever the host's pointer held before. The
    // test never dereferences this value.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(0, dispatch(effEditGetRect, 0, 0, &rect));
    EXPECT_EQ(0, dispatch(effEditOpen, 0, 0, nullptr));
    EXPECT_EQ(0, dispatch(effEditKeyDown, 'a', 0, nullptr, 1.0f));
    EXPECT_EQ(0, dispatch(effSetEditKnobMode, 0, 2));
    dispatch(effEditIdle);
    dispatch(effEditClose);
    dispatch(effOpen);
    dispatch(effOpen);
    // Presets are numbered 0 to 3, so 4 and -1 are ignored and the current one stays 0.
    dispatch(effSetProgram, 0, 4);
    dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(0, dispatch(effGetProgram));
    dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(3, dispatch(effGetProgram));
    dispatch(effSetBlockSize, 0, -5);
    dispatch(effSetBlockSize, 0, 0);
    // Neither -5 nor 0 is taken as a block size, so the initial 1024 stands.
    EXPECT_EQ(1024, effect->getBlockSize());
    dispatch(999, 1, 2, nullptr, 3.0f);
    dispatch(-1);

    // Process before resume, with zero and negative frame counts and null buffers.
    AEffect* record = effect->getAeffect();
    // The outputs are prefilled with 7.0, a value that shows whether a call wrote to them. It must
    // survive the calls with no frames, negative frames or missing buffers, and change on the one
    // complete call.
    test::StereoBuffers buffers(64, 0.5f, 0.5f, 7.0f);
    record->processReplacing(record, buffers.inPtr, buffers.outPtr, 0);
    record->processReplacing(record, buffers.inPtr, buffers.outPtr, -64);
    record->process(record, buffers.inPtr, buffers.outPtr, -1);
    EXPECT_EQ(7.0f, buffers.out[0][0]);
    record->processReplacing(record, nullptr, buffers.outPtr, 64);
    record->processReplacing(record, buffers.inPtr, nullptr, 64);
    // The array itself is present but its second channel is null, so checking only the outer
    // pointer would not be enough. It serves first as output and then as input.
    float* holes[2] = {buffers.outPtr[0], nullptr};
    record->processReplacing(record, buffers.inPtr, holes, 64);
    record->process(record, holes, buffers.outPtr, 64);
    EXPECT_EQ(7.0f, buffers.out[0][0]);
    record->processReplacing(record, buffers.inPtr, buffers.outPtr, 64);
    EXPECT_NE(7.0f, buffers.out[0][0]);
    // Close without open; the record is gone afterwards.
    effect.release();
    // effClose deletes the effect, which is why the unique_ptr let go of it beforehand; otherwise
    // it would be deleted twice. The answer 1 must not be read from the deleted object.
    EXPECT_EQ(1, record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f));
}

TEST_F(EffectTest, ForeignOrNullRecordsAreIgnored) {
    AEffect* record = effect->getAeffect();
    EXPECT_EQ(0, record->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f));
    // Zero-initialized, so its object pointer is null and its magic does not match. The callbacks
    // have to notice this before they turn the record into an effect.
    AEffect stranger{};
    EXPECT_EQ(0, record->dispatcher(&stranger, effGetVstVersion, 0, 0, nullptr, 0.0f));
    record->setParameter(nullptr, 0, 0.5f);
    EXPECT_EQ(0.0f, record->getParameter(nullptr, 1));
    record->process(nullptr, nullptr, nullptr, 16);
    record->processReplacing(&stranger, nullptr, nullptr, 16);
}

// The meter's release factor per sample is 0.999878 at 44100 Hz and is raised to 44100 / rate, so
// that the decay takes the same time at other rates. At 88200 the exponent is 0.5, which gives the
// square root, about 0.999939.
TEST_F(EffectTest, SampleRateFromTheHost) {
    dispatch(effSetSampleRate, 0, 0, nullptr, 88200.0f);
    EXPECT_EQ(88200.0f, effect->getSampleRate());
    EXPECT_NEAR(std::sqrt(0.999878), effect->getMeterRelease(), 1e-7);
    EXPECT_NEAR(0.999939, effect->getMeterRelease(), 1e-6);
    // 0, negative and non-finite rates keep the previous one.
    dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, -44100.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    dispatch(effSetSampleRate, 0, 0, nullptr, INFINITY);
    EXPECT_EQ(88200.0f, effect->getSampleRate());
    EXPECT_NEAR(std::sqrt(0.999878), effect->getMeterRelease(), 1e-7);

    // This request carries the block size in value and the rate in opt. At 48000 the exponent is
    // 0.91875, which gives about 0.999888.
    dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f);
    EXPECT_EQ(48000.0f, effect->getSampleRate());
    EXPECT_EQ(256, effect->getBlockSize());
    EXPECT_NEAR(std::pow(0.999878, 44100.0 / 48000.0), effect->getMeterRelease(), 1e-7);
    EXPECT_NEAR(0.999888, effect->getMeterRelease(), 1e-6);
    // The two halves are judged separately: the rate 0 is refused and 48000 stays, while the block
    // size 512 is still taken.
    dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, 0.0f);
    EXPECT_EQ(48000.0f, effect->getSampleRate());
    EXPECT_EQ(512, effect->getBlockSize());
}

// Audio is processed first so that there is a meter reading to clear. Switching off asks the host
// for nothing; switching on asks for MIDI once, and after the pair the meter reads 0.
TEST_F(EffectTest, ResumeAsksForMidiAndClearsTheMeter) {
    test::StereoBuffers buffers(32, 1.0f, 1.0f);
    effect->processReplacing(buffers.inPtr, buffers.outPtr, 32);
    EXPECT_GT(effect->getInputMeter(), 0.9f);
    dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(0, hostLog().wantMidiCalls);
    dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(1, hostLog().wantMidiCalls);
    EXPECT_EQ(0.0f, effect->getInputMeter());
}

TEST_F(EffectTest, AutomationAndEditGesturesReachTheHost) {
    // Does two things that must agree: it stores the value in the effect and reports the same
    // index and value to the host.
    effect->setParameterAutomated(kParamDirectPan, 0.3f);
    EXPECT_EQ(0.3f, effect->getParameter(kParamDirectPan));
    ASSERT_EQ(1u, hostLog().automations.size());
    EXPECT_EQ(kParamDirectPan, hostLog().automations[0].first);
    EXPECT_EQ(0.3f, hostLog().automations[0].second);
    EXPECT_TRUE(effect->beginEdit(7));
    EXPECT_TRUE(effect->endEdit(7));
    EXPECT_EQ(std::vector<int>{7}, hostLog().beginEdits);
    EXPECT_EQ(std::vector<int>{7}, hostLog().endEdits);
}

// A stand-in editor: the dispatcher's editor requests reach it, the effect owns and deletes it.
class ProbeEditor : public AEffEditor {
public:
    // The deletion count lives in the test, because the editor no longer exists when the count is
    // read.
    ProbeEditor(AudioEffect* owner, int* deleted) : AEffEditor(owner), deletedCount(deleted) {
        rect.top = 0;
        rect.left = 0;
        rect.bottom = 556;
        rect.right = 564;
    }
    ~ProbeEditor() override { ++*deletedCount; }
    // Hands out the address of the editor's own member, so the host's pointer is valid only as
    // long as the editor.
    bool getRect(ERect** out) override {
        *out = &rect;
        return true;
    }
    // Calls the base class after counting, as close does too, because the base keeps the open
    // state that isOpen reports.
    bool open(void* parent) override {
        ++opens;
        return AEffEditor::open(parent);
    }
    void close() override {
        ++closes;
        AEffEditor::close();
    }
    void idle() override { ++idles; }
    int onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return 1;
    }
    // Answers -1 where onKeyDown answers 1, so a test can see that the dispatcher turns only a
    // handled key into 1 and this one into 0.
    int onKeyUp(VstKeyCode&) override { return -1; }
    bool setKnobMode(int mode) override {
        knobMode = mode;
        return true;
    }
    ERect rect;
    int* deletedCount;
    int opens = 0;
    int closes = 0;
    int idles = 0;
    int knobMode = -1;
    VstKeyCode lastKey{};
};

TEST_F(EffectTest, EditorRequestsReachTheEditorWhichTheEffectOwns) {
    int deleted = 0;
    auto* editor = new ProbeEditor(effect.get(), &deleted);
    effect->setEditor(editor);
    // Registering an editor also raises the flag in the record, which is how a host learns that
    // there is one.
    EXPECT_EQ(effFlagsHasEditor, effect->getAeffect()->flags & effFlagsHasEditor);

    ERect* rect = nullptr;
    EXPECT_EQ(1, dispatch(effEditGetRect, 0, 0, &rect));
    ASSERT_EQ(&editor->rect, rect);
    EXPECT_EQ(564, rect->right - rect->left);
    EXPECT_EQ(556, rect->bottom - rect->top);

    dispatch(effEditIdle); // closed: no idle
    EXPECT_EQ(0, editor->idles);
    // Only its address matters: it stands in for a parent window handle and has to be non-null.
    int window = 0;
    EXPECT_EQ(1, dispatch(effEditOpen, 0, 0, &window));
    EXPECT_EQ(1, dispatch(effEditOpen, 0, 0, &window)); // a second open closes the first
    EXPECT_EQ(2, editor->opens);
    EXPECT_EQ(1, editor->closes);
    dispatch(effEditIdle);
    EXPECT_EQ(1, editor->idles);

    // The key is spread over the arguments: character in index, virtual key in value, and the
    // modifier bits as a float in opt. Here 9.0 is 1 + 8, shift and control. NaN has no integer
    // value and must come out as no modifiers.
    EXPECT_EQ(1, dispatch(effEditKeyDown, '1', VKEY_NUMPAD1, nullptr, 9.0f));
    EXPECT_EQ('1', editor->lastKey.character);
    EXPECT_EQ(VKEY_NUMPAD1, editor->lastKey.virt);
    EXPECT_EQ(MODIFIER_SHIFT | MODIFIER_CONTROL, editor->lastKey.modifier);
    EXPECT_EQ(1, dispatch(effEditKeyDown, 'z', 0, nullptr, std::nanf("")));
    EXPECT_EQ(0, editor->lastKey.modifier);
    EXPECT_EQ(0, dispatch(effEditKeyUp, 'z', 0, nullptr, 0.0f));
    EXPECT_EQ(1, dispatch(effSetEditKnobMode, 0, 2));
    EXPECT_EQ(2, editor->knobMode);

    dispatch(effEditClose);
    // One close came from the second open and one from this request.
    EXPECT_EQ(2, editor->closes);
    EXPECT_FALSE(editor->isOpen());

    effect.reset();
    EXPECT_EQ(1, deleted);
}

// An editor that unregisters itself on the way out.
class SelfRemovingEditor : public ProbeEditor {
public:
    using ProbeEditor::ProbeEditor;
    // The effect here is the base editor's pointer to its owner, not the fixture's. This body runs
    // while the owner is deleting the editor, so the owner must already have forgotten it, or the
    // nested call would delete it again.
    ~SelfRemovingEditor() override { effect->setEditor(nullptr); }
};

TEST_F(EffectTest, ReplacingOrUnregisteringEditorsDeletesEachOnce) {
    int deleted = 0;
    effect->setEditor(new SelfRemovingEditor(effect.get(), &deleted));
    effect->setEditor(effect->getEditor()); // the same editor again: kept
    EXPECT_EQ(0, deleted);
    // The count of 1 also depends on the order inside setEditor. If the new editor were in place
    // before the old one was deleted, the old one's destructor could unregister and delete the new
    // one, giving 2.
    effect->setEditor(new SelfRemovingEditor(effect.get(), &deleted));
    EXPECT_EQ(1, deleted);
    effect->setEditor(nullptr);
    EXPECT_EQ(2, deleted);
    EXPECT_EQ(0, effect->getAeffect()->flags & effFlagsHasEditor);
    // Covers the last path, an effect destroyed with its editor still registered: the editor calls
    // back into an owner that is itself being torn down and must still be deleted just once.
    effect->setEditor(new SelfRemovingEditor(effect.get(), &deleted));
    effect.reset();
    EXPECT_EQ(3, deleted);
}

TEST_F(EffectTest, CloseRequestDestroysTheEffect) {
    int deleted = 0;
    // effClose ends the effect's life, so ownership passes out of the fixture first. After that
    // request only the test's own counter may be read.
    RecordingEffect* raw = effect.release();
    raw->setEditor(new ProbeEditor(raw, &deleted));
    AEffect* record = raw->getAeffect();
    record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(1, record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1, deleted);
}

// The capacity includes the terminator. "Tolvane" has 7 letters, so 8 bytes hold it whole, 7 give
// "Tolvan" and 1 leaves room for the terminator alone. A null source counts as empty text.
TEST(BoundedText, CutsShortAndAlwaysTerminates) {
    struct Case {
        const char* src;
        std::size_t capacity;
        const char* expected;
    } cases[] = {{"Tolvane", 32, "Tolvane"}, {"Tolvane", 8, "Tolvane"}, {"Tolvane", 7, "Tolvan"},
                 {"Tolvane", 1, ""},         {nullptr, 8, ""},          {"", 4, ""}};
    for (const Case& c : cases) {
        char buffer[40];
        std::memset(buffer, 'x', sizeof buffer);
        copyBoundedText(buffer, c.src, c.capacity);
        EXPECT_STREQ(c.expected, buffer);
        // The first byte past the capacity must keep its fill, also when the text was cut.
        EXPECT_EQ('x', buffer[c.capacity]);
    }
    // With capacity 0 there is no room even for a terminator, so nothing may be written.
    char untouched = 'x';
    copyBoundedText(&untouched, "abc", 0);
    EXPECT_EQ('x', untouched);
    copyBoundedText(nullptr, "abc", 8);
}

// The VST 2.x bound on a parameter's texts holds every name, unit and display of the table.
TEST(ParamConversion, EveryTextOfTheTableFitsTheHostBound) {
    std::size_t longestName = 0;
    std::size_t longestDisplay = 0;
    for (int i = 0; i < kNumCorinParams; ++i) {
        const ParamInfo& row = corinParamTable[i];
        longestName = std::max(longestName, std::strlen(row.name));
        EXPECT_LT(std::strlen(row.unit), kParamTextLen);
        // Level rows are continuous and are sampled at 1001 points. The other rows have one text
        // per whole step, so a row from 0 to 36 is tried at its 37 values, each passed as s /
        // steps.
        const int steps = row.kind == ParamKind::level ? 1000 : static_cast<int>(row.max - row.min);
        for (int s = 0; s <= steps; ++s) {
            char text[64];
            row.formatValue(static_cast<double>(s) / steps, text, sizeof text);
            longestDisplay = std::max(longestDisplay, std::strlen(text));
        }
    }
    // The exact lengths are pinned so that a longer text added to the table shows up here: 13 is
    // "Preset hotkey" and 23 is "High 3rd|Harmonic Minor".
    EXPECT_EQ(13u, longestName);
    EXPECT_EQ(23u, longestDisplay);
    EXPECT_LT(longestDisplay, kParamTextLen);
}

TEST(Vst2Events, CopiesOnlyMidiEvents) {
    MidiEvent out[8];
    EXPECT_EQ(0, copyMidiEvents(nullptr, out, 8));

    test::MidiBlock block;
    // Two MIDI events among a system-exclusive event, a null entry and another type. The filter
    // goes by event type and not by status byte, so the program change 0xC0 passes like the note,
    // and the order is kept.
    block.add(5, 0x90, 60, 100).addOther(kVstSysExType, 6).addNull().add(7, 0xC0, 1, 0).addOther(3, 8);
    ASSERT_EQ(2, copyMidiEvents(block.events(), out, 8));
    EXPECT_EQ(5, out[0].deltaFrames);
    EXPECT_EQ(0x90, out[0].midiData[0]);
    EXPECT_EQ(60, out[0].midiData[1]);
    EXPECT_EQ(100, out[0].midiData[2]);
    EXPECT_EQ(7, out[1].deltaFrames);
    EXPECT_EQ(0xC0, out[1].midiData[0]);
    // With nowhere to copy to, the count is 0 even though the block holds MIDI events.
    EXPECT_EQ(0, copyMidiEvents(block.events(), nullptr, 8));

    test::MidiBlock empty;
    EXPECT_EQ(0, copyMidiEvents(empty.events(), out, 8));
}

// Copies: the host may free or reuse its list as soon as it has handed it over.
TEST(Vst2Events, KeepCopiesUpToTheBlocksCapacity) {
    MidiEventList list;
    {
        test::MidiBlock block;
        // Offers 20 events more than fit. The offset carries the full index, while the note wraps
        // at 128 because a MIDI data byte has only 7 bits.
        for (int i = 0; i < MidiEventList::kCapacity + 20; ++i) {
            block.add(i, 0x90, static_cast<unsigned char>(i % 128), 100);
        }
        MidiEvent copies[MidiEventList::kCapacity];
        // The capacity passed here bounds the copy, so the earliest events are kept and the last
        // 20 dropped. Block and copies both end with this scope, before the list is read.
        list.add(copies, copyMidiEvents(block.events(), copies, MidiEventList::kCapacity));
    }
    int count = 0;
    // The cursor starts before the first event, so next has to succeed once before current may be
    // used.
    while (list.next()) {
        ASSERT_EQ(count, list.current()->deltaFrames);
        ASSERT_EQ(count % 128, list.current()->midiData[1]);
        ++count;
    }
    EXPECT_EQ(MidiEventList::kCapacity, count);
}

// The offsets are 10, 30, 30 in the first list and 5, 30, 40 in the second, merged to 5, 10, 30,
// 30, 30, 40. At the tie on 30 the first list's notes 2 and 3 keep their order and come before the
// second's 5, so a later block cannot overtake events already queued.
TEST(Vst2Events, ASecondListMergesByOffsetEarlierListFirstOnTies) {
    test::MidiBlock first, second;
    first.add(10, 0x90, 1, 100).add(30, 0x90, 2, 100).add(30, 0x90, 3, 100);
    second.add(5, 0x90, 4, 100).addOther(kVstSysExType, 7).add(30, 0x90, 5, 100).add(40, 0x90, 6, 100);
    MidiEventList list;
    for (test::MidiBlock* block : {&first, &second}) {
        MidiEvent copies[8];
        list.add(copies, copyMidiEvents(block->events(), copies, 8));
    }
    std::vector<int> notes;
    while (list.next()) {
        notes.push_back(list.current()->midiData[1]);
    }
    EXPECT_EQ((std::vector<int>{4, 1, 2, 3, 5, 6}), notes);
    list.clear();
    EXPECT_FALSE(list.next());
}

} // namespace
} // namespace tolvane
