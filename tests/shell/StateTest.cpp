// The effect's state as chunks: bank and program round trips, refusal of every malformed chunk with the
// state untouched, what a restore tells the engine, the editor and the host; the parameter properties.
#include "BankState.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>

namespace tolvane {
namespace {

using test::firstRows;
using test::RecordingEffect;
using Bytes = std::vector<std::uint8_t>;

// The name is padded to exactly 300 bytes, so a name's length needs more than one byte in the
// chunk. Each padding letter depends on the length so far and on the preset: the prefix for preset
// 0 is 28 characters, so its first letter is 'a' + 196 % 26 = 'o', and preset 1 starts with 'p'. A
// name restored into the wrong preset, or shifted by a byte, therefore shows up.
std::string longName(int preset) {
    std::string name = "Preset " + std::to_string(preset + 1) + " of a long evening: ";
    while (name.size() < 300) {
        name += static_cast<char>('a' + (name.size() * 7 + static_cast<std::size_t>(preset)) % 26);
    }
    return name;
}

// These five rows hold for the whole effect, not for one preset. fillDistinctState leaves them out
// of its per-preset loop so that the one stray global it writes at the end is the only one.
bool isGlobal(int i) {
    return i == kParamMidiChannel || i == kParamTune || i == kParamInputGain || i == kParamPresetHotkey ||
           i == kParamLink;
}

// Distinct values and names in all four presets, globals set through the editor's setters, one stray global
// written by the host into preset 3 (kept there only), and preset 3 current.
void fillDistinctState(CorinEffect& effect, bool link) {
    effect.setParameter(kSetLink, link ? 1.0f : 0.0f);
    effect.setParameter(kSetTune, 0.3f);
    effect.setParameter(kSetMidiChannel, 0.4f);
    effect.setParameter(kSetInputGain, 0.7f);
    effect.setParameter(kSetPresetHotkey, 2.0f / 3.0f);
    for (int p = 0; p < 4; ++p) {
        // The name and the values below go to the current program, so it has to be selected first.
        effect.setProgram(p);
        std::string name = longName(p);
        // setProgramName takes a writable char pointer, hence the named string and &name[0]
        // instead of c_str().
        effect.setProgramName(&name[0]);
        for (int i = 1; i < kParamLink; ++i) {
            if (!isGlobal(i)) {
                // fmod keeps the value below 1 while neighbouring rows and presets stay apart: row
                // 50 of p = 3 gives 0.685 + 0.693 + 0.05 = 1.428, stored as 0.428.
                effect.setParameter(
                    i, std::fmod(0.0137f * static_cast<float>(i) + 0.231f * static_cast<float>(p) + 0.05f,
                                 1.0f));
            }
        }
    }
    // Programs count from 0, so this is preset 3. The loop left preset 4 current, and the stray
    // tune must not land there.
    effect.setProgram(2);
    effect.setParameter(kParamTune, 0.9f);
}

// Asks the way a host does, with index 1 for the current program and 0 for the bank. The bytes are
// copied at once because the memory belongs to the effect and the next request may replace it. The
// checks are EXPECT, since ASSERT cannot be used in a function that returns a value.
Bytes chunkOf(CorinEffect& effect, bool program) {
    void* data = nullptr;
    const VstIntPtr size = effect.dispatcher(effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
    EXPECT_GT(size, 0);
    EXPECT_NE(nullptr, data);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Bytes(bytes, bytes + size);
}

// Answers 1 for a chunk taken and 0 for one refused. The chunk comes by value because the
// dispatcher wants a writable pointer, and the caller's bytes should stay as they are for later
// comparison.
VstIntPtr restore(CorinEffect& effect, Bytes chunk, bool program) {
    return effect.dispatcher(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(),
                             0.0f);
}

// Compares what is stored in all four presets, not what is currently heard. Floats are compared
// exactly, with no tolerance, because a round trip must give back the same values.
void expectSameStore(const CorinEffect& a, const CorinEffect& b) {
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(a.programName(p), b.programName(p)) << "preset " << p + 1;
        for (int i = 0; i < kNumCorinParams; ++i) {
            EXPECT_EQ(a.programValue(p, i), b.programValue(p, i)) << "preset " << p + 1 << " index " << i;
        }
    }
}

// The last value each engine control holds: per voice for the voice controls, once for the global ones.
std::map<std::string, float> engineState(const RecordingEffect& effect) {
    // Replays the log into a map, so a later value overwrites an earlier one under the same key.
    // Two effects compare equal when they end in the same engine state, however many calls they
    // made and in whatever order.
    std::map<std::string, float> state;
    for (const test::EngineControl& c : effect.controls) {
        const std::string name = c.name;
        if (name == "tune" || name == "basekey" || name == "pitchtrack_gain") {
            // These three controls carry their value in a. The others carry the voice in a and the
            // value in b, so the voice becomes part of the key.
            state[name] = c.a;
        } else {
            state[name + " " + std::to_string(static_cast<int>(c.a))] = c.b;
        }
    }
    for (const test::EngineScale& s : effect.scales) {
        for (int k = 0; k < 12; ++k) {
            // One key for each voice and scale step, such as "scale 2/7", so a difference names
            // the step that is off.
            state["scale " + std::to_string(s.voice) + "/" + std::to_string(k)] =
                static_cast<float>(s.offsets[static_cast<std::size_t>(k)]);
        }
    }
    return state;
}

// Gives each test two effects in their initial state: saved is usually the source of a chunk and
// fresh the one that receives it.
class StateTest : public ::testing::Test {
protected:
    // The host log is shared by all effects in the process. The members are built before SetUp
    // runs, so this also drops anything their construction reported.
    void SetUp() override { test::hostLog() = test::HostLog{}; }
    std::unique_ptr<RecordingEffect> saved = std::make_unique<RecordingEffect>();
    std::unique_ptr<RecordingEffect> fresh = std::make_unique<RecordingEffect>();
};

TEST_F(StateTest, BankComesBackWholeInAFreshInstanceWithLinkOffAndOn) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link on" : "link off");
        // New instances for each pass, so the pass with link on cannot succeed on state left from
        // the pass with link off.
        saved = std::make_unique<RecordingEffect>();
        fresh = std::make_unique<RecordingEffect>();
        fillDistinctState(*saved, link);
        // Checks the setup itself: without the stray value the comparison below would not show
        // that a global stored in preset 3 survives without being used.
        ASSERT_EQ(0.9f, saved->programValue(2, kParamTune)) << "the stray global stays in preset 3";
        const Bytes chunk = chunkOf(*saved, false);

        // Cleared directly before the restore, so the engine state compared below comes from the
        // restore alone. The log of saved still holds everything since its construction, so the
        // restore has to send every control that saved ever sent.
        fresh->clearLog();
        test::hostLog() = test::HostLog{};
        ASSERT_EQ(1, restore(*fresh, chunk, false));
        expectSameStore(*saved, *fresh);
        EXPECT_EQ(2, fresh->getProgram());
        for (int i = 0; i < kNumCorinParams; ++i) {
            EXPECT_EQ(saved->getParameter(i), fresh->getParameter(i)) << i;
        }
        // Preset 3 is heard as it was, with preset 1's globals; the host hears of none of it.
        EXPECT_EQ(engineState(*saved), engineState(*fresh));
        // These are derived from the parameters and kept outside the preset store, so equal stored
        // values alone would not prove that they were brought up to date.
        EXPECT_EQ(saved->getMidiBaseChannel(), fresh->getMidiBaseChannel());
        EXPECT_EQ(saved->getInputGain(), fresh->getInputGain());
        for (int v = 1; v <= 4; ++v) {
            EXPECT_EQ(saved->isMidiVoice(v), fresh->isMidiVoice(v)) << v;
        }
        EXPECT_TRUE(test::hostLog().automations.empty());
        // The same bytes come out again.
        EXPECT_EQ(chunk, chunkOf(*fresh, false));
    }
}

TEST_F(StateTest, ProgramChunkReplacesOnlyTheCurrentPreset) {
    fillDistinctState(*saved, false);
    const Bytes program = chunkOf(*saved, true);
    fresh->setProgram(1);
    std::string other = "kept";
    fresh->setProgramName(&other[0]);
    fresh->setProgram(3);
    const Bytes before = chunkOf(*fresh, false);
    test::hostLog() = test::HostLog{};

    ASSERT_EQ(1, restore(*fresh, program, true));
    EXPECT_EQ(3, fresh->getProgram());
    EXPECT_EQ(longName(2), fresh->programName(3));
    for (int i = 0; i < kNumCorinParams; ++i) {
        EXPECT_EQ(saved->programValue(2, i), fresh->programValue(3, i)) << i;
    }
    EXPECT_EQ("kept", fresh->programName(1));
    BankState untouched;
    std::string reason;
    ASSERT_TRUE(decodeBank(before.data(), before.size(), 4, corinStateRows, untouched, reason)) << reason;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < kNumCorinParams; ++i) {
            EXPECT_EQ(untouched.presets[static_cast<std::size_t>(p)].values[static_cast<std::size_t>(i)],
                      fresh->programValue(p, i));
        }
    }
    EXPECT_TRUE(test::hostLog().automations.empty());
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 becomes 04 03 02 01. The caller
// must make sure that at + 4 lies within the chunk, as nothing is checked here.
void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

void putFloat(Bytes& b, std::size_t at, float v) {
    std::uint32_t bits = 0;
    // The bit pattern is copied rather than converted, so NaN and infinity can be planted in a
    // chunk too.
    std::memcpy(&bits, &v, 4);
    putU32(b, at, bits);
}

// Chunks of the first layout, as earlier builds wrote them: refused for the same faults as then.
TEST_F(StateTest, MalformedVersion1ChunksAreRefusedAndChangeNothing) {
    fillDistinctState(*saved, true);
    const Bytes bank = encodeBankVersion1(firstRows(saved->bankState()));
    const Bytes program = encodeProgramVersion1(firstRows(saved->programState()));
    const std::size_t firstName = 24;
    const std::size_t firstValues = firstName + 4 + longName(0).size();
    std::mt19937 random(11);
    Bytes noise(bank.size());
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }

    struct Case {
        const char* what;
        bool asProgram;
        std::function<Bytes()> make;
    };
    const auto edited = [&bank](std::function<void(Bytes&)> edit) {
        return [&bank, edit] {
            Bytes b = bank;
            edit(b);
            return b;
        };
    };
    const Case cases[] = {
        {"wrong tag", false, edited([](Bytes& b) { b[0] = 'X'; })},
        {"newer version", false, edited([](Bytes& b) { putU32(b, 4, kStateVersion + 1); })},
        {"version 0", false, edited([](Bytes& b) { putU32(b, 4, 0); })},
        {"unknown kind", false, edited([](Bytes& b) { putU32(b, 8, 7); })},
        {"a program given as the bank", false, [&program] { return program; }},
        {"the bank given as a program", true, [&bank] { return bank; }},
        {"one parameter fewer", false, edited([](Bytes& b) { putU32(b, 12, kNumCorinParams - 1); })},
        {"huge parameter count", false, edited([](Bytes& b) { putU32(b, 12, 0xFFFFFFFFu); })},
        {"three presets", false, edited([](Bytes& b) { putU32(b, 16, 3); })},
        {"huge preset count", false, edited([](Bytes& b) { putU32(b, 16, 0x7FFFFFFFu); })},
        {"current preset 5", false, edited([](Bytes& b) { putU32(b, 20, 4); })},
        {"current preset negative", false, edited([](Bytes& b) { putU32(b, 20, 0xFFFFFFFFu); })},
        {"name one byte longer", false, edited([firstName](Bytes& b) {
             putU32(b, firstName, static_cast<std::uint32_t>(longName(0).size() + 1));
         })},
        {"name past the data", false, edited([firstName](Bytes& b) { putU32(b, firstName, 0xFFFFFFF0u); })},
        {"NUL inside a name", false, edited([firstName](Bytes& b) { b[firstName + 6] = 0; })},
        {"NaN value", false, edited([firstValues](Bytes& b) {
             putFloat(b, firstValues + 4 * 17, std::numeric_limits<float>::quiet_NaN());
         })},
        {"infinite value", false, edited([&bank](Bytes& b) {
             putFloat(b, bank.size() - 4, -std::numeric_limits<float>::infinity());
         })},
        {"last byte missing", false, edited([](Bytes& b) { b.pop_back(); })},
        {"cut in half", false, edited([](Bytes& b) { b.resize(b.size() / 2); })},
        {"header only", false, edited([](Bytes& b) { b.resize(24); })},
        {"cut inside the header", false, edited([](Bytes& b) { b.resize(10); })},
        {"one byte more", false, edited([](Bytes& b) { b.push_back(0); })},
        {"random bytes", false, [&noise] { return noise; }},
        {"random bytes after the tag", false,
         edited([&noise](Bytes& b) { std::copy(noise.begin() + 4, noise.end(), b.begin() + 4); })},
        {"program cut short", true, [&program] { return Bytes(program.begin(), program.end() - 3); }},
    };

    fresh->setProgram(1);
    const Bytes before = chunkOf(*fresh, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh->clearLog();
        test::hostLog() = test::HostLog{};
        EXPECT_EQ(0, restore(*fresh, c.make(), c.asProgram));
        EXPECT_EQ(before, chunkOf(*fresh, false));
        EXPECT_EQ(1, fresh->getProgram());
        EXPECT_TRUE(fresh->controls.empty()) << "the engine was touched";
        EXPECT_TRUE(test::hostLog().automations.empty());
    }
    // Nothing at all, through the host's request.
    EXPECT_EQ(0, fresh->dispatcher(effSetChunk, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(before, chunkOf(*fresh, false));
}

TEST_F(StateTest, ValuesOutsideZeroToOneAreClampedAsAHostWriteIs) {
    Bytes bank = encodeBankVersion1(firstRows(saved->bankState()));
    const std::size_t values = 24 + 4 + std::string("Init").size();
    putFloat(bank, values + 4 * kParamDirectPan, 1.5f);
    putFloat(bank, values + 4 * kParamTune, -0.25f);
    ASSERT_EQ(1, restore(*fresh, bank, false));
    EXPECT_EQ(1.0f, fresh->programValue(0, kParamDirectPan));
    EXPECT_EQ(0.0f, fresh->programValue(0, kParamTune));

    BankState state = saved->bankState();
    state.presets[1].values[kParamDirectPan] = 7.0f;
    state.presets[1].values[kParamTune] = -3.0f;
    ASSERT_EQ(1, restore(*fresh, encodeBank(state, corinStateRows), false));
    EXPECT_EQ(1.0f, fresh->programValue(1, kParamDirectPan));
    EXPECT_EQ(0.0f, fresh->programValue(1, kParamTune));
}

TEST_F(StateTest, RestoreRefreshesAnOpenEditorAndARefusalDoesNot) {
    test::FakeLink link;
    fresh->attachLink(&link);
    fillDistinctState(*saved, false);
    Bytes bank = chunkOf(*saved, false);
    // Flipping one bit of the tag makes the chunk invalid. The same operation below flips it back,
    // so the refused and the accepted chunk differ in that bit only.
    bank[0] ^= 1;
    EXPECT_EQ(0, restore(*fresh, bank, false));
    EXPECT_TRUE(link.parameters.empty());
    EXPECT_EQ(0, link.postUpdates);
    bank[0] ^= 1;

    ASSERT_EQ(1, restore(*fresh, bank, false));
    std::vector<int> told;
    for (const auto& [index, value] : link.parameters) {
        told.push_back(index);
        EXPECT_EQ(fresh->getParameter(index), value) << index;
    }
    std::vector<int> every(kNumCorinParams);
    for (int i = 0; i < kNumCorinParams; ++i) {
        every[static_cast<std::size_t>(i)] = i;
    }
    // Equal vectors mean that each row was told once and in index order, with none left out.
    EXPECT_EQ(every, told);
    EXPECT_EQ(1, link.presetChanges);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), link.nameChanges);
    // Only the fact of an update is required; how many times the editor is asked to redraw is left
    // open.
    EXPECT_GT(link.postUpdates, 0);
    // The effect belongs to the fixture and outlives the local link, so the borrowed pointer has
    // to go before the link does.
    fresh->attachLink(nullptr);
}

TEST_F(StateTest, TheChunkStaysTheEffectsUntilTheNextRequest) {
    void* first = nullptr;
    const VstIntPtr size = fresh->dispatcher(effGetChunk, 0, 0, &first, 0.0f);
    // The expected bytes are copied now. The comparison below reads through the old pointer again,
    // which works only while the effect keeps that memory in place and unchanged.
    const Bytes copy(static_cast<std::uint8_t*>(first), static_cast<std::uint8_t*>(first) + size);
    // Work between the request and the host's read does not move or change the memory.
    fresh->setParameter(kParamDirectPan, 0.1f);
    std::string name = "renamed";
    fresh->setProgramName(&name[0]);
    EXPECT_EQ(copy, Bytes(static_cast<std::uint8_t*>(first), static_cast<std::uint8_t*>(first) + size));
    EXPECT_EQ(0, fresh->dispatcher(effGetChunk, 0, 0, nullptr, 0.0f));
}

// The record is returned even when the effect refuses the index; answer tells the caller whether
// its fields mean anything.
VstParameterProperties propertiesOf(CorinEffect& effect, int index, VstIntPtr& answer) {
    // A host's record, marked so that bytes the effect must not write show.
    VstParameterProperties p;
    std::memset(&p, 0xA5, sizeof p);
    answer = effect.dispatcher(effGetParameterProperties, index, 0, &p, 0.0f);
    return p;
}

TEST_F(StateTest, ParameterPropertiesGiveNamesStepsSwitchesAndGroups) {
    struct Case {
        int index;
        const char* label;
        const char* shortLabel;
        bool isSwitch;
        int steps; // 0: continuous
        const char* category;
        int inCategory;
    };
    const Case cases[] = {
        {kParamPreset, "preset", "Preset", false, 4, "Global", 6},
        {kParamTune, "tune", "Tune", false, 26, "Global", 6},
        {kParamDirect, "direct", "Direct", true, 1, "Direct and dual", 9},
        {kParamDualLevel, "dual level", "DualLvl", false, 0, "Direct and dual", 9},
        {voiceParam(2, kVoiceOn), "h2", "H2", true, 1, "Harmony 2", 8},
        {voiceParam(3, kVoiceScale), "h3 scale", "H3 Scl", false, 36, "Harmony 3", 8},
        {voiceParam(4, kVoiceQuantise), "h4 quantise", "H4 Qnt", false, 100, "Harmony 4", 8},
        {userScaleParam(4, 11), "user4/11", "U4/11", false, 255, "User scale 4", 12},
        {kParamLink, "link", "Link", true, 1, "Link", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VstIntPtr answer = 0;
        const VstParameterProperties p = propertiesOf(*fresh, c.index, answer);
        ASSERT_EQ(1, answer);
        EXPECT_STREQ(c.label, p.label);
        EXPECT_STREQ(c.shortLabel, p.shortLabel);
        EXPECT_EQ(c.isSwitch, (p.flags & kVstParameterIsSwitch) != 0);
        // The plain range never as the host's value range: setParameter takes 0..1.
        EXPECT_EQ(0, p.flags & kVstParameterUsesIntegerMinMax);
        EXPECT_EQ(0, p.flags & kVstParameterUsesIntStep);
        EXPECT_EQ(c.steps > 0, (p.flags & kVstParameterUsesFloatStep) != 0);
        if (c.steps > 0) {
            EXPECT_EQ(1, p.stepInteger);
            EXPECT_FLOAT_EQ(1.0f / static_cast<float>(c.steps), p.stepFloat);
            EXPECT_EQ(c.steps, p.maxInteger - p.minInteger);
        }
        EXPECT_NE(0, p.flags & kVstParameterSupportsDisplayCategory);
        EXPECT_STREQ(c.category, p.categoryLabel);
        EXPECT_EQ(c.inCategory, p.numParametersInCategory);
        const auto* tail =
            reinterpret_cast<const unsigned char*>(&p) + offsetof(VstParameterProperties, future);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(0xA5, tail[k]) << "reserved byte " << k;
        }
    }
    // Every row: a short label that fits, categories numbered in table order and contiguous.
    int lastCategory = 0;
    for (int i = 0; i < kNumCorinParams; ++i) {
        VstIntPtr answer = 0;
        const VstParameterProperties p = propertiesOf(*fresh, i, answer);
        ASSERT_EQ(1, answer) << i;
        EXPECT_LT(std::strlen(p.shortLabel), sizeof p.shortLabel) << i;
        EXPECT_TRUE(p.category == lastCategory || p.category == lastCategory + 1) << i;
        lastCategory = p.category;
    }
    EXPECT_EQ(15, lastCategory);
    VstIntPtr answer = 1;
    propertiesOf(*fresh, kNumCorinParams, answer);
    EXPECT_EQ(0, answer);
    propertiesOf(*fresh, -1, answer);
    EXPECT_EQ(0, answer);
    EXPECT_EQ(0, fresh->dispatcher(effGetParameterProperties, 0, 0, nullptr, 0.0f));
}

// A host that caches every value, takes a row whose properties carry the integer step flag as an integer on
// 0..1 (truncating the cached value) and a switch as 0 or 1 (rounding), saves the chunk and its cache, and
// re-applies the cache after the chunk on reopening: the bank must come back as it was saved.
TEST_F(StateTest, AHostThatReappliesItsStepwiseCacheAfterTheChunkKeepsTheBank) {
    fillDistinctState(*saved, false);
    saved->setParameter(kParamTune, saved->getParameter(kParamTune));
    std::vector<float> cache(kNumCorinParams);
    for (int i = 0; i < kNumCorinParams; ++i) {
        VstIntPtr answer = 0;
        const VstParameterProperties p = propertiesOf(*saved, i, answer);
        float v = saved->getParameter(i);
        if ((p.flags & kVstParameterIsSwitch) != 0) {
            v = v >= 0.5f ? 1.0f : 0.0f;
        } else if ((p.flags & kVstParameterUsesIntStep) != 0) {
            v = std::trunc(v);
        }
        cache[static_cast<std::size_t>(i)] = v;
    }
    const Bytes bank = chunkOf(*saved, false);
    ASSERT_EQ(1, restore(*fresh, bank, false));
    for (int i = 0; i < kNumCorinParams; ++i) {
        fresh->setParameter(i, cache[static_cast<std::size_t>(i)]);
    }
    // A rounded switch may hold another number but means the same; every other value is as saved.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(saved->programName(p), fresh->programName(p));
        for (int i = 0; i < kNumCorinParams; ++i) {
            VstIntPtr answer = 0;
            const ParamInfo& row = corinParamTable[i];
            const float a = saved->programValue(p, i);
            const float b = fresh->programValue(p, i);
            if ((propertiesOf(*saved, i, answer).flags & kVstParameterIsSwitch) != 0) {
                EXPECT_EQ(std::lround(row.plainValue(a)), std::lround(row.plainValue(b)))
                    << "preset " << p + 1 << " index " << i;
            } else {
                EXPECT_EQ(a, b) << "preset " << p + 1 << " index " << i;
            }
        }
    }
}

// Hosts that cache values learn of a change the plug-in made behind their back from audioMasterUpdateDisplay:
// once after each chunk restore, never for a refused chunk; a recall (MIDI program change on the audio
// thread, the editor's preset choice) tells it from the host's next editor idle or chunk request, never from
// the audio thread, once per recall.
TEST_F(StateTest, RestoresAndRecallsTellTheHostToReadItsValuesAgain) {
    fillDistinctState(*saved, false);
    Bytes bank = chunkOf(*saved, false);
    const Bytes program = chunkOf(*saved, true);
    test::hostLog() = test::HostLog{};
    bank[0] ^= 1;
    EXPECT_EQ(0, restore(*fresh, bank, false));
    EXPECT_EQ(0, test::hostLog().updateDisplays);
    bank[0] ^= 1;
    ASSERT_EQ(1, restore(*fresh, bank, false));
    EXPECT_EQ(1, test::hostLog().updateDisplays);
    ASSERT_EQ(1, restore(*fresh, program, true));
    EXPECT_EQ(2, test::hostLog().updateDisplays);
    fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(2, test::hostLog().updateDisplays);

    test::MidiBlock block;
    block.add(3, 0xC0, 1, 0);
    // A recall: in an instance at its defaults, whose MIDI channel takes channel 1.
    fresh = std::make_unique<RecordingEffect>();
    test::hostLog().updateDisplays = 2;
    fresh->dispatcher(effProcessEvents, 0, 0, block.events(), 0.0f);
    test::StereoBuffers buffers(64);
    fresh->processReplacing(buffers.inPtr, buffers.outPtr, 64);
    ASSERT_EQ(1, fresh->getProgram());
    EXPECT_EQ(2, test::hostLog().updateDisplays);
    fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(3, test::hostLog().updateDisplays);
    fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(3, test::hostLog().updateDisplays);

    fresh->setParameterAutomated(kParamPreset,
                                 static_cast<float>(corinParamTable[kParamPreset].normalizedValue(3)));
    ASSERT_EQ(3, fresh->getProgram());
    EXPECT_EQ(3, test::hostLog().updateDisplays);
    chunkOf(*fresh, false);
    EXPECT_EQ(4, test::hostLog().updateDisplays);
    // The user's own edit of one value is told as that value alone.
    fresh->setParameterAutomated(kParamDirectPan, 0.3f);
    fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(4, test::hostLog().updateDisplays);
    ASSERT_FALSE(test::hostLog().automations.empty());
    EXPECT_EQ(kParamDirectPan, test::hostLog().automations.back().first);
}

// MusE refreshes its cache of values only from audioMasterAutomate, and pushes that cache back into the
// plug-in and saves it beside the chunk. Only to that host, a restore or a recall tells each value it
// changed, bracketed as an edit, from the host's thread; every other host hears no automation from them.
TEST_F(StateTest, AHostThatFollowsOnlyAutomationHearsEachValueARestoreOrRecallChanged) {
    fillDistinctState(*saved, false);
    const Bytes bank = chunkOf(*saved, false);
    for (const char* vendor : {"MusE", "", "rncbc.org"}) {
        SCOPED_TRACE(vendor);
        test::hostLog() = test::HostLog{};
        test::hostLog().vendor = vendor;
        fresh = std::make_unique<RecordingEffect>();
        std::vector<float> before(kNumCorinParams);
        for (int i = 0; i < kNumCorinParams; ++i) {
            before[static_cast<std::size_t>(i)] = fresh->getParameter(i);
        }
        Bytes refused = bank;
        refused[0] ^= 1;
        EXPECT_EQ(0, restore(*fresh, refused, false));
        ASSERT_EQ(1, restore(*fresh, bank, false));
        const bool told = std::string(vendor) == "MusE";
        std::vector<int> changed;
        for (int i = 0; i < kNumCorinParams; ++i) {
            if (fresh->getParameter(i) != before[static_cast<std::size_t>(i)]) {
                changed.push_back(i);
            }
        }
        ASSERT_GT(changed.size(), 3u);
        const test::HostLog& log = test::hostLog();
        ASSERT_EQ(log.automations.size(), told ? changed.size() : 0u);
        for (std::size_t k = 0; k < log.automations.size(); ++k) {
            EXPECT_EQ(log.automations[k].first, changed[k]);
            EXPECT_EQ(log.automations[k].second, fresh->getParameter(changed[k]));
        }
        EXPECT_EQ(log.beginEdits, log.endEdits);
        EXPECT_EQ(log.beginEdits.size(), log.automations.size());
        // The same bank again changes nothing, so nothing is told.
        ASSERT_EQ(1, restore(*fresh, bank, false));
        EXPECT_EQ(log.automations.size(), told ? changed.size() : 0u);

        // A recall from the editor: the preset choice is the user's edit; the values it brought come on
        // the host's next editor idle.
        test::hostLog().automations.clear();
        fresh->setParameterAutomated(kParamPreset,
                                     static_cast<float>(corinParamTable[kParamPreset].normalizedValue(0)));
        ASSERT_EQ(0, fresh->getProgram());
        ASSERT_EQ(1u, log.automations.size());
        EXPECT_EQ(kParamPreset, log.automations[0].first);
        fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        if (told) {
            EXPECT_GT(log.automations.size(), 3u);
            for (std::size_t k = 1; k < log.automations.size(); ++k) {
                EXPECT_EQ(log.automations[k].second, fresh->getParameter(log.automations[k].first))
                    << log.automations[k].first;
            }
        } else {
            EXPECT_EQ(1u, log.automations.size());
        }

        // A recall the host makes itself on the preset row: the host wrote that row, but the values the
        // recall brought are news to it, told on its next editor idle as for the editor's recall.
        test::hostLog().automations.clear();
        const int displaysBefore = log.updateDisplays;
        fresh->setParameter(kParamPreset,
                            static_cast<float>(corinParamTable[kParamPreset].normalizedValue(2)));
        ASSERT_EQ(2, fresh->getProgram());
        EXPECT_TRUE(log.automations.empty());
        fresh->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(displaysBefore + 1, log.updateDisplays);
        if (told) {
            EXPECT_GT(log.automations.size(), 3u);
            for (const auto& [index, value] : log.automations) {
                EXPECT_EQ(value, fresh->getParameter(index)) << index;
            }
        } else {
            EXPECT_TRUE(log.automations.empty());
        }
    }
}

} // namespace
} // namespace tolvane
