// Both builds keep the whole bank (all four presets' values, their names, the current preset) in the
// documented chunk layout: a bank given to one instance comes back byte for byte from its component,
// controller or CLAP state, restores into a new instance with the same values, names and sound, and a
// malformed or foreign state is refused with nothing changed.
#include "BankState.h"
#include "CorinParams.h"
#include "FormatModuleTest.h"
#include "FrozenRows.h"
#include "StateFixtures.h"
#include "Vst2Reference.h"
#include "Vst3Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace tolvane::test {
namespace {

constexpr int kParams = kNumCorinParams, kPresets = kNumCorinPrograms;

// Four presets unlike each other and unlike the defaults, with names of more than 24 bytes and UTF-8.
std::vector<std::uint8_t> sampleBank(std::int32_t current = 2) {
    BankState bank;
    bank.currentPreset = current;
    // The third name is split in two because a hex escape swallows all hex digits after it, and
    // the "c" of "cke" is one.
    const char* names[kPresets] = {"Verse", "Chorus with a long name that goes on",
                                   "Br\xc3\xbc"
                                   "cke",
                                   "Outro"};
    for (int p = 0; p < kPresets; ++p) {
        PresetState preset;
        preset.name = names[p];
        for (int i = 0; i < kParams; ++i) {
            // The remainder is 0 to 28, so the values span 0 to 1. Row 3 of preset 1 gives 21 + 13
            // = 34, remainder 5, value 5/28. Neighbouring rows and presets get different values.
            preset.values.push_back(static_cast<float>((i * 7 + p * 13) % 29) / 28.0f);
        }
        // Rows 6 and 15 get the same values in each preset, the ones harmonySettings() uses as
        // well.
        preset.values[6] = 0.0f;  // direct off
        preset.values[15] = 1.0f; // h1 on
        bank.presets.push_back(preset);
    }
    return encodeBank(bank, corinStateRows);
}

// The bank with the editor scale a user chose among its instance settings.
std::vector<std::uint8_t> withChosenScale(const std::vector<std::uint8_t>& chunk, int percent) {
    // Decodes and encodes again instead of patching bytes, so the result is a well-formed chunk
    // that differs only in its settings.
    BankState bank;
    std::string reason;
    EXPECT_TRUE(decodeBank(chunk.data(), chunk.size(), kPresets, corinStateRows, bank, reason)) << reason;
    bank.settings.setInteger("editor_scale", percent);
    return encodeBank(bank, corinStateRows);
}

// The editor scale a saved state holds; 0 for none.
int chosenScaleIn(const std::vector<std::uint8_t>& chunk) {
    BankState bank;
    std::string reason;
    std::int32_t percent = 0;
    EXPECT_TRUE(decodeBank(chunk.data(), chunk.size(), kPresets, corinStateRows, bank, reason)) << reason;
    // A stored 0 would read the same as no setting; the tests use 150 and 200.
    return bank.settings.getInteger("editor_scale", percent) ? percent : 0;
}

// One way to damage a bank in place. The name is printed with a failed check, to tell which
// variant got through.
struct Variant {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
};

// What the layout's reader must refuse, one fault each.
const std::vector<Variant>& malformed() {
    // The byte positions are those of sampleBank()'s chunk: the tag at 0, the version at 4, the
    // bank or program mark at 8, the current preset at 20 and the first symbol's length at 24. A
    // change of the layout has to be followed here, or a variant would spoil another field than
    // its name says. Preset 4 is the first one out of range, as four presets count from 0 to 3.
    static const std::vector<Variant> v{
        {"empty", [](auto& b) { b.clear(); }},
        {"cut short", [](auto& b) { b.resize(b.size() - 1); }},
        {"a byte too many", [](auto& b) { b.push_back(0); }},
        {"foreign tag", [](auto& b) { b[0] = 'X'; }},
        {"newer version", [](auto& b) { b[4] = static_cast<std::uint8_t>(kStateVersion + 1); }},
        {"a program, not a bank", [](auto& b) { b[8] = 2; }},
        {"current preset out of range", [](auto& b) { b[20] = 4; }},
        {"a value not a number",
         [](auto& b) {
             // The last preset's last value, before the empty settings' count.
             const float nan = std::nanf("");
             // Eight bytes back are the four of the value and the four of the count. This holds
             // only for a bank without settings; with some, the NaN would land among them.
             std::memcpy(b.data() + b.size() - 8, &nan, 4);
         }},
        {"symbol longer than the data", [](auto& b) { b[24] = 0xFF; }},
    };
    return v;
}

// Runs the VST3 build's state tests. shown() takes a text snapshot through the host's interfaces
// and sound() a render, so two instances can be compared without looking inside the plug-in.
class Vst3State : public Vst3ModuleTest {
protected:
    Vst3State() : Vst3ModuleTest(TOLVANE_VST3_BUNDLE, "Tolvane") {}
    std::unique_ptr<Vst3Instance> instance() { return create(); }
    // What a host sees of the state: every value, every preset name, the current preset.
    static std::string shown(Vst3Instance& in) {
        // Parameter 0 is the current preset, so it goes first under a label and the loop over the
        // values starts at 1.
        std::string s = "preset " + std::to_string(in.controller()->getParamNormalized(0)) + "\n";
        auto* units = in.query<vst3::IUnitInfo>();
        for (int p = 0; p < kPresets && units != nullptr; ++p) {
            // A new zeroed buffer for each preset: a call that writes nothing shows an empty name,
            // not the one before.
            vst3::String128 name{};
            units->getProgramName(1, p, name);
            s += vst3::toUtf8(name, 128) + "\n";
        }
        for (int i = 1; i < kParams; ++i) {
            // to_string keeps six decimals, so smaller differences do not show here; the byte
            // comparison of the chunks finds those.
            s += std::to_string(in.controller()->getParamNormalized(static_cast<vst3::ParamID>(i))) + " ";
        }
        return s;
    }
    // Renders 20000 frames and stops the instance again. The checks are expectations because an
    // ASSERT can return only from a void function.
    static Stereo sound(Vst3Instance& in) {
        std::string error;
        EXPECT_TRUE(in.setup(kRenderRate, kRenderBlock, error)) << error;
        Stereo input = sungVoice(20000), out;
        EXPECT_TRUE(in.render(input.ch, out.ch, kRenderBlock));
        in.stop();
        return out;
    }
};

TEST_F(Vst3State, ComponentAndControllerStateAreTheWholeBankAndRestoreIntoANewInstance) {
    const std::vector<std::uint8_t> bank = sampleBank();
    auto a = instance();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->loadComponentState(bank), vst3::kResultOk);
    std::vector<std::uint8_t> component, controller;
    ASSERT_TRUE(a->saveComponentState(component));
    ASSERT_TRUE(a->saveControllerState(controller));
    // Both sides must hand out the full bank, not a share each: either chunk alone is enough to
    // restore from.
    EXPECT_EQ(component, bank);
    EXPECT_EQ(controller, bank);
    const std::string shownA = shown(*a);
    EXPECT_NE(shownA.find("Chorus with a long name that goes on\nBr\xc3\xbc"
                          "cke\n"),
              std::string::npos)
        << shownA;
    // A VST3 value is normalized: preset 2 of four is 2 / (4 - 1).
    EXPECT_EQ(a->controller()->getParamNormalized(0), 2.0 / 3.0);

    // As Ardour restores: the component state to both sides, then the controller's own.
    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->loadComponentState(component), vst3::kResultOk);
    ASSERT_EQ(b->loadControllerState(controller), vst3::kResultOk);
    EXPECT_EQ(shown(*b), shownA);
    // -1 means that no sample differs. The comparison is exact, with no tolerance.
    EXPECT_EQ(firstDifference(sound(*b), sound(*a)), -1);
}

// The editor's size as the host asks the view for it.
std::pair<int, int> viewSize(Vst3Instance& in) {
    // The caller owns the view that createView returns, so it is released after the size is read.
    // It is never attached to a window: the size must be right before that.
    vst3::IPlugView* view = in.controller()->createView(vst3::kViewTypeEditor);
    EXPECT_NE(view, nullptr);
    if (view == nullptr) return {0, 0};
    vst3::ViewRect size{};
    EXPECT_EQ(view->getSize(&size), vst3::kResultOk);
    view->release();
    return {size.right - size.left, size.bottom - size.top};
}

TEST_F(Vst3State, TheChosenEditorScaleSurvivesASaveAndAStateWithoutItOpensAt100) {
    auto a = instance();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->loadComponentState(withChosenScale(sampleBank(), 150)), vst3::kResultOk);
    // 150 percent of the 564 by 556 that the last check expects at 100: 564 * 1.5 = 846 and 556 *
    // 1.5 = 834.
    EXPECT_EQ(viewSize(*a), std::make_pair(846, 834));
    std::vector<std::uint8_t> component;
    ASSERT_TRUE(a->saveComponentState(component));
    EXPECT_EQ(chosenScaleIn(component), 150);

    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->loadComponentState(component), vst3::kResultOk);
    ASSERT_EQ(b->loadControllerState(component), vst3::kResultOk);
    EXPECT_EQ(viewSize(*b), std::make_pair(846, 834));
    // A state of a build before the choice existed.
    ASSERT_EQ(b->loadComponentState(readFixtureFile("vst3-component.bin")), vst3::kResultOk);
    // The instance was at 150 percent just before, so a load must put a missing setting back to
    // its default, not leave the old one standing.
    EXPECT_EQ(viewSize(*b), std::make_pair(564, 556));
}

TEST_F(Vst3State, ComponentAndControllerStatesOfAnEarlierBuildLoadWhole) {
    auto in = instance();
    ASSERT_TRUE(in);
    // As Ardour restores: the component state to both sides, then the controller's own.
    ASSERT_EQ(in->loadComponentState(readFixtureFile("vst3-component.bin")), vst3::kResultOk);
    ASSERT_EQ(in->loadControllerState(readFixtureFile("vst3-controller.bin")), vst3::kResultOk);
    std::vector<std::uint8_t> component, controller;
    ASSERT_TRUE(in->saveComponentState(component));
    ASSERT_TRUE(in->saveControllerState(controller));
    // An empty string means no difference. With it as the expected value, a failure prints what
    // differs.
    EXPECT_EQ("", fixtureDifference(component, stateFixture("vst3-component.bin")));
    EXPECT_EQ(component, controller);
    EXPECT_EQ(in->controller()->getParamNormalized(0), 2.0 / 3.0) << "the current preset as the host sees it";
}

// Hosts keep automation and mappings by parameter id, so a released row must not move or be
// renumbered. Only the first kFrozenRowCount rows are held; rows added after them are not checked
// here.
TEST_F(Vst3State, ReleasedRowsKeepTheirParamIdsAndNames) {
    auto in = instance();
    ASSERT_TRUE(in);
    for (int i = 0; i < kFrozenRowCount; ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(in->controller()->getParameterInfo(i, info), vst3::kResultOk) << i;
        EXPECT_EQ(static_cast<vst3::ParamID>(i), info.id);
        EXPECT_EQ(kFrozenRows[i].name, vst3::toUtf8(info.title, 128)) << i;
    }
}

TEST_F(Vst3State, AMalformedOrForeignStateChangesNothing) {
    auto in = instance();
    ASSERT_TRUE(in);
    // The good bank has preset 1 current and the spoiled ones preset 3, with the same names and
    // values. A load that took over the current preset before finding the fault would show as a
    // changed parameter 0.
    ASSERT_EQ(in->loadComponentState(sampleBank(1)), vst3::kResultOk);
    const std::string before = shown(*in);
    for (const Variant& v : malformed()) {
        // Built anew each round, so the faults do not add up.
        std::vector<std::uint8_t> bad = sampleBank(3);
        v.spoil(bad);
        EXPECT_NE(in->loadComponentState(bad), vst3::kResultOk) << v.name;
        EXPECT_NE(in->loadControllerState(bad), vst3::kResultOk) << v.name;
        EXPECT_EQ(shown(*in), before) << v.name;
    }
}

// The same checks for the CLAP build, which has one state instead of two. Values are plain here,
// not normalized, so the current preset reads 2.0 where VST3 gives 2/3.
class ClapState : public ClapModuleTest {
protected:
    ClapState() : ClapModuleTest(TOLVANE_CLAP_MODULE, "com.orlenk.tolvane") {}
    std::unique_ptr<ClapInstance> instance() { return create(); }
    static std::string shown(ClapInstance& in) {
        std::string s;
        for (int i = 0; i < kParams; ++i) {
            // Starts at -1 so that a value that was not written stands out in the text.
            double v = -1;
            in.paramValue(static_cast<clap::clap_id>(i), v);
            s += std::to_string(v) + " ";
        }
        for (int p = 0; p < kPresets; ++p) {
            // CLAP has no call for program names here: they are the texts of parameter 0's values
            // 0 to 3.
            s += "\n" + in.valueText(0, p);
        }
        return s;
    }
    static Stereo sound(ClapInstance& in) {
        EXPECT_TRUE(in.activate(kRenderRate, kRenderBlock));
        Stereo input = sungVoice(20000), out;
        EXPECT_TRUE(in.render(input.ch, out.ch, kRenderBlock));
        in.deactivate();
        return out;
    }
};

TEST_F(ClapState, TheStateIsTheWholeBankAndRestoresThroughShortReadsIntoANewInstance) {
    const std::vector<std::uint8_t> bank = sampleBank();
    auto a = instance();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->loadState(bank));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(a->saveState(saved));
    EXPECT_EQ(saved, bank);
    const std::string shownA = shown(*a);
    EXPECT_NE(shownA.find("\nChorus with a long name that goes on\nBr\xc3\xbc"
                          "cke"),
              std::string::npos)
        << shownA;
    double preset = -1;
    ASSERT_TRUE(a->paramValue(0, preset));
    EXPECT_EQ(preset, 2.0);

    auto b = instance();
    ASSERT_TRUE(b);
    // A CLAP stream may return fewer bytes than were asked for, so the plug-in has to go on
    // reading until the end. The 7 makes the host's reads short; it shares no factor with
    // four-byte fields, so they get split.
    ASSERT_TRUE(b->loadState(saved, 7));
    EXPECT_EQ(shown(*b), shownA);
    EXPECT_EQ(firstDifference(sound(*b), sound(*a)), -1);
    EXPECT_TRUE(b->violations().empty());
    // The host made the load and reads the values itself: telling it to read them again marks a session
    // it has just opened as modified.
    EXPECT_EQ(0, a->valueRescans());
    EXPECT_EQ(0, b->valueRescans());
    EXPECT_EQ(0, b->dirtyMarks());
}

TEST_F(ClapState, TheStateOfAnEarlierBuildLoadsWhole) {
    auto in = instance();
    ASSERT_TRUE(in);
    ASSERT_TRUE(in->loadState(readFixtureFile("clap.bin"), 5));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(in->saveState(saved));
    EXPECT_EQ("", fixtureDifference(saved, stateFixture("clap.bin")));
    double preset = -1;
    ASSERT_TRUE(in->paramValue(0, preset));
    EXPECT_EQ(preset, 2.0);
}

std::pair<std::uint32_t, std::uint32_t> guiSize(ClapInstance& in) {
    // The GUI has to be created before its size can be asked, and each successful create is paired
    // with a destroy. No parent window is set. If create fails the size stays 0 by 0, which the
    // callers' comparisons reject.
    const auto* gui = in.extension<clap::clap_plugin_gui_t>(clap::CLAP_EXT_GUI);
    EXPECT_NE(gui, nullptr);
    std::uint32_t width = 0, height = 0;
    if (gui != nullptr && gui->create(in.plugin(), clap::CLAP_WINDOW_API_X11, false)) {
        EXPECT_TRUE(gui->get_size(in.plugin(), &width, &height));
        gui->destroy(in.plugin());
    }
    return {width, height};
}

TEST_F(ClapState, TheChosenEditorScaleSurvivesASaveAndAStateWithoutItOpensAt100) {
    auto a = instance();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->loadState(withChosenScale(sampleBank(), 200)));
    // 200 percent of 564 by 556.
    EXPECT_EQ(guiSize(*a), std::make_pair(1128u, 1112u));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(a->saveState(saved));
    EXPECT_EQ(chosenScaleIn(saved), 200);

    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->loadState(saved, 7));
    EXPECT_EQ(guiSize(*b), std::make_pair(1128u, 1112u));
    // As in the VST3 test, loading a state without the setting must undo the 200 percent in force.
    ASSERT_TRUE(b->loadState(readFixtureFile("clap.bin")));
    EXPECT_EQ(guiSize(*b), std::make_pair(564u, 556u));
    EXPECT_TRUE(b->violations().empty());
}

TEST_F(ClapState, ReleasedRowsKeepTheirIdsAndNames) {
    auto in = instance();
    ASSERT_TRUE(in);
    for (int i = 0; i < kFrozenRowCount; ++i) {
        clap::clap_param_info_t info{};
        ASSERT_TRUE(in->params()->get_info(in->plugin(), static_cast<std::uint32_t>(i), &info)) << i;
        EXPECT_EQ(static_cast<clap::clap_id>(i), info.id);
        // Both names are C strings, so the texts are compared and not the pointers.
        EXPECT_STREQ(kFrozenRows[i].name, info.name) << i;
    }
}

TEST_F(ClapState, AMalformedOrForeignStateChangesNothing) {
    auto in = instance();
    ASSERT_TRUE(in);
    ASSERT_TRUE(in->loadState(sampleBank(1)));
    const std::string before = shown(*in);
    for (const Variant& v : malformed()) {
        std::vector<std::uint8_t> bad = sampleBank(3);
        v.spoil(bad);
        // A refused load must report false as well as leave everything as it was; a host learns of
        // the failure only from the result.
        EXPECT_FALSE(in->loadState(bad)) << v.name;
        EXPECT_EQ(shown(*in), before) << v.name;
    }
}

} // namespace
} // namespace tolvane::test
