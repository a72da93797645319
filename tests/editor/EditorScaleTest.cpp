// The window's scale the user chooses: a right click on the title opens the choice, the window opens again
// at that size at the next idle, the choice is kept with the bank (before the host's scale), and a VST 2.x
// host is asked to size its window.
#include "BankState.h"
#include "EditorFixture.h"
#include "StateFixtures.h"
#include "Vst2Editor.h"

#include <cstring>

namespace tolvane::test {
namespace {

using E = HarmonizerEditor;

class EditorScale : public EditorTest {
protected:
    // A right click on the title's middle (released there: the list stays open), then a click on the
    // entry of `percent`, all in the window's own pixels.
    void chooseInTitleMenu(int percent) {
        COptionMenu* menu = editor->titleMenu();
        ASSERT_NE(menu, nullptr);
        const int s = editor->getScale();
        auto at = [s](const CRect& r) {
            return CPoint(scaleToDevice((r.left + r.right) / 2, s), scaleToDevice((r.top + r.bottom) / 2, s));
        };
        int entry = 0;
        while (E::kTitleScales[entry] != percent) ++entry;
        const CRect row = menu->rowRect(menu->popupOrigin(CRect(0, 0, 564, 556)), entry);
        const CPoint press = at(CRect(E::kTitleLeft, E::kTitleTop, E::kTitleRight, E::kTitleBottom));
        headless::queueMouse(frame(), press, 0);
        headless::queueMouse(frame(), at(row), 0);
        headless::queueMouse(frame(), at(row), kLButton);
        headless::mouseDown(frame(), press, kRButton);
    }
    std::vector<HostCall> sizeRequests() const {
        std::vector<HostCall> out;
        for (const HostCall& c : hostCalls())
            if (c.opcode == audioMasterSizeWindow) out.push_back(c);
        return out;
    }
    std::vector<std::uint8_t> bankChunk() {
        void* data = nullptr;
        const VstInt32 size = effect->getChunk(&data, false);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return std::vector<std::uint8_t>(bytes, bytes + size);
    }
};

TEST_F(EditorScale, RightClickOnTheTitleChoosesAndTheWindowOpensAgainAtThatSize) {
    struct Case {
        int from, to;
        bool userScalePage;
    } cases[] = {{100, 150, false}, {150, 200, true}, {200, 100, false}, {100, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        effect->chooseEditorScale(c.from);
        open();
        if (c.userScalePage) click(E::kTagPageButton);
        ASSERT_EQ(editor->getScale(), c.from);
        effect->setSolo(2);
        chooseInTitleMenu(c.to);
        EXPECT_EQ(effect->chosenEditorScale(), c.to);
        idle();
        EXPECT_EQ(editor->getScale(), c.to);
        EXPECT_EQ(frame().getDeviceWidth(), scaleToDevice(564, c.to));
        EXPECT_EQ(frame().getDeviceHeight(), scaleToDevice(556, c.to));
        EXPECT_EQ(editor->getWidth(), scaleToDevice(564, c.to));
        EXPECT_EQ(editor->getShownPage(), c.userScalePage ? 1 : 0);
        EXPECT_EQ(editor->titleMenu()->getCurrent(), c.to / 50 - 2);
        // A change of size is no close: the solo goes on. No host parameter moved.
        EXPECT_EQ(effect->getSoloVoice(), 2);
        EXPECT_TRUE(automation().empty());
        editor->close();
    }
}

TEST_F(EditorScale, ALeftClickOnTheTitleChangesNothingThatShows) {
    open();
    const std::vector<std::uint32_t> before(frame().getPixels(), frame().getPixels() + 564 * 556);
    bool poppedUp = false;
    headless::setIdleHook(frame(), [&] { poppedUp = poppedUp || editor->titleMenu()->isPoppedUp(); });
    headless::click(frame(), CPoint(400, 18));
    headless::setIdleHook(frame(), nullptr);
    idle();
    EXPECT_FALSE(poppedUp);
    EXPECT_EQ(effect->chosenEditorScale(), 0);
    EXPECT_EQ(editor->getScale(), 100);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), frame().getPixels()));
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(EditorScale, TheChoiceGoesBeforeTheHostsScale) {
    EXPECT_EQ(editor->setScale(200), 200);
    EXPECT_EQ(editor->getWidth(), 1128);
    effect->chooseEditorScale(150);
    EXPECT_EQ(editor->getWidth(), 846);
    EXPECT_EQ(editor->setScale(100), 150);
    EXPECT_EQ(editor->getHeight(), 834);
    open();
    EXPECT_EQ(frame().getDeviceWidth(), 846);
}

TEST_F(EditorScale, TheChoiceTravelsWithTheBankAndAStateWithoutItOpensAt100) {
    effect->chooseEditorScale(150);
    const std::vector<std::uint8_t> saved = bankChunk();
    BankState decoded;
    std::string reason;
    ASSERT_TRUE(decodeBank(saved.data(), saved.size(), kNumCorinPrograms, corinStateRows, decoded, reason))
        << reason;
    std::int32_t stored = 0;
    EXPECT_TRUE(decoded.settings.getInteger("editor_scale", stored));
    EXPECT_EQ(stored, 150);

    // Into a new instance whose host asks for 200 %: the choice holds.
    effect = std::make_unique<RecordingEffect>(&EditorTest::hostCallback);
    editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
    ASSERT_NE(editor, nullptr);
    editor->setScale(200);
    ASSERT_EQ(
        effect->setChunk(const_cast<std::uint8_t*>(saved.data()), static_cast<VstInt32>(saved.size()), false),
        1);
    EXPECT_EQ(effect->chosenEditorScale(), 150);
    EXPECT_EQ(editor->getWidth(), 846);
    open();
    EXPECT_EQ(editor->getScale(), 150);

    // A program restores no instance setting.
    void* program = nullptr;
    const VstInt32 programSize = effect->getChunk(&program, true);
    const std::vector<std::uint8_t> programBytes(static_cast<std::uint8_t*>(program),
                                                 static_cast<std::uint8_t*>(program) + programSize);
    effect->chooseEditorScale(100);
    ASSERT_EQ(effect->setChunk(const_cast<std::uint8_t*>(programBytes.data()), programSize, true), 1);
    EXPECT_EQ(effect->chosenEditorScale(), 100);

    // A bank saved before the choice existed: the open window goes back to the host's scale at its idle.
    std::vector<std::uint8_t> old = readFixtureFile("clap.bin");
    ASSERT_FALSE(old.empty());
    effect->chooseEditorScale(150);
    editor->setScale(100);
    idle();
    ASSERT_EQ(editor->getScale(), 150);
    ASSERT_EQ(effect->setChunk(old.data(), static_cast<VstInt32>(old.size()), false), 1);
    EXPECT_EQ(effect->chosenEditorScale(), 0);
    idle();
    EXPECT_EQ(editor->getScale(), 100);
    EXPECT_EQ(frame().getDeviceWidth(), 564);
    BankState resaved;
    const std::vector<std::uint8_t> again = bankChunk();
    ASSERT_TRUE(decodeBank(again.data(), again.size(), kNumCorinPrograms, corinStateRows, resaved, reason));
    EXPECT_FALSE(resaved.settings.getInteger("editor_scale", stored));
}

TEST_F(EditorScale, AVst2HostHearsOfTheNewSizeAndMayTellAScale) {
    AEffEditor* adapter = effect->getEditor();
    ASSERT_NE(adapter, nullptr);
    // The scale request hosts send before opening, the factor in opt.
    EXPECT_EQ(effect->dispatcher(effVendorSpecific, 0x50726553, 0x41654373, nullptr, 1.5f), 1);
    EXPECT_EQ(effect->dispatcher(effVendorSpecific, 0x50726553, 0, nullptr, 2.0f), 0);
    ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 846);
    EXPECT_EQ(rect->bottom - rect->top, 834);
    EXPECT_EQ(effect->chosenEditorScale(), 0);

    ASSERT_TRUE(adapter->open(nullptr));
    adapter->idle();
    EXPECT_TRUE(sizeRequests().empty());
    chooseInTitleMenu(200);
    adapter->idle();
    EXPECT_EQ(sizeRequests(), (std::vector<HostCall>{{audioMasterSizeWindow, 1128, 1112.0f}}));
    adapter->idle();
    EXPECT_EQ(sizeRequests().size(), 1u);

    // Our own hosts' --scale: the user's choice.
    EXPECT_EQ(effect->dispatcher(effVendorSpecific, 0x54765363, 150, nullptr, 0.0f), 1);
    EXPECT_EQ(effect->chosenEditorScale(), 150);
    adapter->idle();
    EXPECT_EQ(sizeRequests().back(), (HostCall{audioMasterSizeWindow, 846, 834.0f}));
    adapter->close();
}

} // namespace
} // namespace tolvane::test
