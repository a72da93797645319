// Both pages: which controls, in which order, where, with which bitmaps, fonts and entries.
#include "EditorFixture.h"

#include <cstring>
#include <set>
#include <string>

namespace tolvane::test {
namespace {

using Layout = EditorTest;
using E = HarmonizerEditor;

// Keeps list order and repeated tags, so one comparison with a hand-written vector checks order,
// count and duplicates together.
std::vector<int> tagsOf(const std::vector<CControl*>& list) {
    std::vector<int> tags;
    for (const CControl* c : list) tags.push_back(c->getTag());
    return tags;
}

// The expected tags are built by formula and compared as a whole, so inserting, dropping or moving
// a control fails here even when every control still works. Other tests depend on this order
// because they fetch controls without a unique tag by position.
TEST_F(Layout, PageListsHoldEveryControlInCreationOrder) {
    open();
    std::vector<int> main;
    // One pass per column, the first laid out differently from the other four. For i = 2 it yields
    // 155, 25, 23, 24, then the pairs 26 and 107 up to 30 and 111. The first column gives 13 tags
    // and the others 14 each, 69 in all.
    for (int i = 0; i < 5; ++i) {
        main.push_back(153 + i);
        // 8 * i + 9 is the tag of a voice's scale menu (17, 25, 33, 41). The first column has
        // none, and there the formula would give 9, which is one of its buttons.
        if (i >= 1) main.push_back(8 * i + 9);
        main.push_back(i == 0 ? 6 : 8 * i + 7);
        main.push_back(i == 0 ? 9 : 8 * i + 8);
        for (int f = 0; f < 5; ++f) {
            main.push_back(i == 0 ? 10 + f : 8 * i + 10 + f);
            main.push_back(97 + 5 * i + f);
        }
    }
    // These 23 bring the 69 column tags to 92. The tags 0 and -1 repeat, so a lookup by tag cannot
    // tell their controls apart.
    for (int tag : {7, 123, 8, 124, 4, 131, 5, 2, 1, 3, 126, 95, 0, 127, 0, 128, 0, 129, 0, 130, -1, -1, -1})
        main.push_back(tag);
    EXPECT_EQ(main.size(), 92u);
    EXPECT_EQ(tagsOf(editor->mainPageControls()), main);

    // The -1 stands at index 5, and the other tests rely on that place to find the keyboard
    // picture. With twelve columns (132 to 143) and four more controls the list has 22 entries.
    std::vector<int> user = {144, 145, 146, 147, 148, -1};
    for (int k = 0; k < 12; ++k) user.push_back(132 + k);
    for (int tag : {160, 161, 162, 163}) user.push_back(tag);
    EXPECT_EQ(user.size(), 22u);
    EXPECT_EQ(tagsOf(editor->userScalePageControls()), user);

    // Every control is in exactly one list; the page button in none.
    std::set<const CControl*> seen;
    // insert() reports false for a pointer it already holds, so a control listed twice, in one
    // list or across both, fails. Pointers are compared because tags are not unique.
    for (const auto* list : {&editor->mainPageControls(), &editor->userScalePageControls()})
        for (const CControl* c : *list) EXPECT_TRUE(seen.insert(c).second);
    EXPECT_EQ(seen.count(editor->pageButtonControl()), 0u);
}

// One expected control: its rectangle as left, top, right, bottom in unscaled window pixels, and
// the picture it shows.
struct Place {
    int tag;
    CRect rect;
    int bitmap; // resource id of the control's face, 0 for none
};

// Controls with a tag of their own are checked from the table. Those that share a tag are then
// checked by walking the page lists and matching them in creation order.
TEST_F(Layout, ControlsSitWhereThePanelDrawsThem) {
    open();
    const Place places[] = {
        {153, {10, 189, 266, 205}, 150},  {154, {10, 276, 86, 292}, 151},   {157, {10, 535, 86, 551}, 154},
        {17, {13, 245, 149, 257}, 138},   {41, {13, 504, 149, 516}, 138},   {144, {221, 446, 357, 458}, 138},
        {147, {221, 521, 357, 533}, 138}, {6, {164, 150, 185, 181}, 129},   {9, {209, 150, 230, 181}, 129},
        {39, {164, 496, 185, 527}, 129},  {40, {209, 496, 230, 527}, 129},  {10, {244, 140, 288, 174}, 130},
        {97, {251, 174, 278, 186}, 0},    {11, {308, 140, 352, 174}, 131},  {12, {374, 140, 418, 174}, 130},
        {13, {441, 140, 485, 174}, 130},  {14, {508, 140, 552, 174}, 131},  {101, {515, 174, 542, 186}, 0},
        {42, {244, 486, 288, 520}, 130},  {46, {508, 486, 552, 520}, 131},  {121, {515, 520, 542, 532}, 0},
        {28, {374, 313, 418, 347}, 130},  {7, {22, 140, 66, 174}, 130},     {123, {29, 174, 56, 186}, 0},
        {8, {89, 140, 133, 174}, 131},    {124, {96, 174, 123, 186}, 0},    {4, {374, 53, 418, 87}, 132},
        {131, {381, 87, 408, 99}, 0},     {5, {14, 18, 128, 30}, 134},      {2, {460, 88, 499, 100}, 136},
        {1, {460, 54, 499, 66}, 137},     {148, {42, 483, 81, 495}, 137},   {3, {508, 53, 552, 87}, 132},
        {126, {515, 87, 542, 99}, 0},     {95, {344, 62, 365, 93}, 129},    {127, {140, 44, 161, 75}, 129},
        {128, {299, 44, 320, 75}, 129},   {129, {140, 83, 161, 114}, 129},  {130, {299, 83, 320, 114}, 129},
        {132, {124, 56, 150, 430}, 142},  {143, {498, 56, 524, 430}, 142},  {160, {502, 438, 523, 458}, 133},
        {161, {386, 467, 522, 479}, 155}, {162, {386, 494, 522, 506}, 155}, {163, {386, 521, 522, 533}, 155},
        {125, {239, 9, 260, 29}, 133},
    };
    for (const Place& p : places) {
        CControl* c = control(p.tag);
        ASSERT_NE(c, nullptr) << p.tag;
        EXPECT_EQ(c->getViewSize(), p.rect) << "tag " << p.tag;
        // A control without a background reads as 0, so the rows with bitmap 0 also prove that the
        // control has no face at all.
        const int face = c->getBackground() ? c->getBackground()->getResourceId() : 0;
        EXPECT_EQ(face, p.bitmap) << "tag " << p.tag;
    }

    // The n-th match in the list must sit at the n-th rectangle. The name displays run left to
    // right, then down; the LEDs run from the bottom up.
    const CRect names[4] = {{14, 54, 128, 66}, {173, 54, 287, 66}, {14, 93, 128, 105}, {173, 93, 287, 105}};
    const CRect leds[3] = {{421, 88, 435, 102}, {421, 73, 435, 87}, {421, 58, 435, 72}};
    int name = 0, led = 0;
    for (CControl* c : editor->mainPageControls()) {
        // The tag test is needed because other displays are in the same list. One of those falls
        // through to the next branch, where the cast to CMovieBitmap decides.
        if (auto* display = dynamic_cast<CParamDisplay*>(c); display && c->getTag() == 0) {
            // Stops before the rectangle array is read past its end if the page has more displays
            // than expected; the counts after the loop catch too few.
            ASSERT_LT(name, 4);
            EXPECT_EQ(c->getViewSize(), names[name]);
            EXPECT_EQ(c->getBackground()->getResourceId(), 135);
            // A name display has no listener, so it reports nothing under the tag 0 it shares with
            // the others. Its value is its place in the row of names, 0 to 3.
            EXPECT_EQ(c->getListener(), nullptr);
            EXPECT_FLOAT_EQ(c->getValue(), float(name));
            ++name;
        } else if (dynamic_cast<CMovieBitmap*>(c)) {
            ASSERT_LT(led, 3);
            EXPECT_EQ(c->getViewSize(), leds[led]);
            EXPECT_EQ(c->getBackground()->getResourceId(), 139 + led);
            ++led;
        }
    }
    EXPECT_EQ(name, 4);
    EXPECT_EQ(led, 3);
    // Fetched by position because its tag is -1. Its picture is resource 142, the same one the
    // page's background and columns use.
    const CControl* keyboard = editor->userScalePageControls()[5];
    EXPECT_EQ(keyboard->getViewSize(), CRect(65, 56, 107, 351));
    EXPECT_EQ(keyboard->getBackground()->getResourceId(), 142);
}

TEST_F(Layout, ADoubleOrCtrlClickPutsAKnobBackToItsRowsDefault) {
    open();
    // Rows whose default is not the middle of the knob's travel, and one that is.
    const std::pair<int, float> rows[] = {{18, 0.0f}, {20, 0.0f}, {10, 0.0f},
                                          {22, 0.5f}, {7, 1.0f},  {3, 0.5f}};
    // Each row runs twice, once per gesture, and is moved away from its default before each, so
    // the second gesture cannot pass on the result of the first.
    for (const auto& [row, expected] : rows) {
        for (const long modifier : {kControl, kDoubleClick}) {
            SCOPED_TRACE(std::string(corinParamTable[row].name) +
                         (modifier == kControl ? " ctrl" : " double"));
            // 0.8 is none of the expected defaults (0, 0.5 and 1), so a click that does nothing is
            // noticed.
            setStored(row, 0.8f);
            idle();
            click(row, modifier);
            EXPECT_FLOAT_EQ(stored(row), expected);
        }
    }
}

// Whole lists are walked for rules that hold for every knob or display; single tags are then
// checked for their class, since a control of the wrong class could still have the right place and
// picture.
TEST_F(Layout, ControlKindsFontsAndDefaults) {
    open();
    for (CControl* c : editor->mainPageControls()) {
        const int tag = c->getTag();
        if (auto* knob = dynamic_cast<CAnimKnob*>(c)) {
            // A knob's tag is also its row in corinParamTable, so the bound must hold before the
            // tag is used as an index.
            ASSERT_LT(tag, kNumCorinParams);
            EXPECT_FLOAT_EQ(knob->getDefaultValue(), static_cast<float>(corinParamTable[tag].defaultValue()))
                << corinParamTable[tag].name;
            EXPECT_EQ(knob->getListener(), editor);
        }
        // The cast also matches classes derived from CParamDisplay, so the font and colour rule
        // covers those controls too.
        if (auto* display = dynamic_cast<CParamDisplay*>(c)) {
            EXPECT_EQ(display->getFont(), kNormalFontVerySmall) << tag;
            EXPECT_EQ(display->getFontColor(), kYellowCColor) << tag;
        }
    }
    // On this page only the font is fixed for all displays; their colour is not checked.
    for (CControl* c : editor->userScalePageControls()) {
        if (auto* display = dynamic_cast<CParamDisplay*>(c)) {
            EXPECT_EQ(display->getFont(), kNormalFontVerySmall) << c->getTag();
        }
    }
    for (int tag : {6, 9, 15, 16, 95, 127, 153}) EXPECT_NE(as<COnOffButton>(tag), nullptr) << tag;
    EXPECT_NE(as<CKickButton>(125), nullptr);
    EXPECT_NE(as<CKickButton>(160), nullptr);
    EXPECT_NE(as<CTextEdit>(97), nullptr);
    EXPECT_NE(as<ScaleMenu>(17), nullptr);
    EXPECT_NE(as<ScaleMenu>(147), nullptr);
    // Tags 132 to 143 are steps 0 to 11. All twelve columns must point to the one keyboard
    // picture, and each carries four marker bitmaps, 143 to 146, plus the reference bitmap 147.
    for (int k = 0; k < 12; ++k) {
        UserScaleColumn* column = as<UserScaleColumn>(132 + k);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->step, k);
        EXPECT_EQ(column->noteDisplay, editor->userScalePageControls()[5]);
        for (int m = 0; m < 4; ++m) EXPECT_EQ(column->markers[m].bitmap->getResourceId(), 143 + m);
        EXPECT_EQ(column->referenceBitmap->getResourceId(), 147);
    }
}

// Copies the entries into strings so that vectors compare by text and not by pointer. The menu
// must not be null, as it is used without a check.
std::vector<std::string> entriesOf(const COptionMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->getNbEntries(); ++i) out.push_back(menu->getEntry(i));
    return out;
}

// The order of entries matters as much as their text, because an entry's index is the plain value
// of its parameter: key 4 selects entry 4, "E". Reordering a list would change what stored values
// mean.
TEST_F(Layout, MenusOfferTheirEntries) {
    open();
    EXPECT_EQ(entriesOf(as<COptionMenu>(5)),
              (std::vector<std::string>{"1 - 2 - 3 - 4", "NUM 1 - 2 - 3 - 4", "Z - X - C - V", "NONE"}));
    std::vector<std::string> channels;
    for (int n = 1; n <= 16; ++n) channels.push_back(std::to_string(n));
    EXPECT_EQ(entriesOf(as<COptionMenu>(2)), channels);
    const std::vector<std::string> keys = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The key menus of both pages must offer the same list, since one key parameter drives both.
    EXPECT_EQ(entriesOf(as<COptionMenu>(1)), keys);
    EXPECT_EQ(entriesOf(as<COptionMenu>(148)), keys);
    EXPECT_EQ(entriesOf(as<COptionMenu>(161)),
              (std::vector<std::string>{"PRESET 1", "PRESET 2", "PRESET 3", "PRESET 4"}));
    EXPECT_EQ(entriesOf(as<COptionMenu>(162)),
              (std::vector<std::string>{"USER 1", "USER 2", "USER 3", "USER 4", "USER ALL", "SETTING 0",
                                        "SETTING 1", "SETTING 2", "SETTING 3", "SETTING 4", "SETTING ALL"}));
    EXPECT_EQ(entriesOf(as<COptionMenu>(163)),
              (std::vector<std::string>{"USER 1", "USER 2", "USER 3", "USER 4"}));
}

// Each voice has two scale menus, 8 * voice + 9 on the main page and 143 + voice on the user-scale
// page. Every selectable entry, in the menu or one of its sub menus, must have a record in the
// scale map.
TEST_F(Layout, ScaleMenusGroupTheScalesIntoSubMenus) {
    open();
    const std::vector<std::string> sevenths = {"Major", "Minor"};
    const std::vector<std::string> modes = {"Modal 1", "Modal 2",        "Modal 3",      "Modal 4",
                                            "Modal 5", "Harmonic Minor", "Melodic Minor"};
    for (int voice = 1; voice <= 4; ++voice) {
        for (int tag : {8 * voice + 9, 143 + voice}) {
            auto* menu = as<ScaleMenu>(tag);
            ASSERT_NE(menu, nullptr);
            const std::string user = "User " + std::to_string(voice);
            EXPECT_EQ(entriesOf(menu),
                      (std::vector<std::string>{"MIDI", user, "Low Octave", "Low 3rd", "Low 5th", "Low 7th",
                                                "Unison", "High 3rd", "High 5th", "High 7th", "High Octave"}))
                << tag;
            // A set, so two entries that map to the same scale would leave it short of 37.
            std::set<int> scales;
            // Looks up the pair of menu and entry index. A missing record adds a failure and the
            // walk goes on, so one run names every missing entry.
            auto record = [&](const COptionMenu* m, int entry) {
                const auto found = editor->scaleEntryMap().find({m, entry});
                if (found == editor->scaleEntryMap().end()) {
                    ADD_FAILURE() << "no record for entry " << entry << " of menu " << tag;
                    return -1;
                }
                scales.insert(found->second);
                return found->second;
            };
            for (int i = 0; i < menu->getNbEntries(); ++i) {
                // No sub menu means the entry is itself a choice. An entry with a sub menu needs
                // no record; only the entries below it do.
                COptionMenu* sub = menu->getSubMenu(i);
                if (!sub) {
                    record(menu, i);
                    continue;
                }
                // The sub menu carries its parent's tag and listener, so a choice made in it
                // reaches the editor as a choice of the same voice.
                EXPECT_EQ(sub->getTag(), tag);
                EXPECT_EQ(sub->getListener(), editor);
                EXPECT_EQ(sub->getBackground(), nullptr);
                EXPECT_EQ(entriesOf(sub),
                          std::string(menu->getEntry(i)).find("7th") != std::string::npos ? sevenths : modes);
                for (int j = 0; j < sub->getNbEntries(); ++j) record(sub, j);
            }
            // Five direct choices, four sub menus of seven modes and two of two sevenths make 5 +
            // 28 + 4 = 37. With 37 distinct values, a lowest of 0 and a highest of 36, no scale is
            // left out.
            EXPECT_EQ(scales.size(), 37u) << tag;
            EXPECT_EQ(*scales.begin(), 0);
            EXPECT_EQ(*scales.rbegin(), 36);
        }
    }
    // Eight menus of 37 choices. The exact size also rules out leftover records for menus not
    // walked above.
    EXPECT_EQ(editor->scaleEntryMap().size(), 8u * 37u);

    // The same choice maps to the same scale on both pages.
    auto* high3rd = as<ScaleMenu>(17)->getSubMenu(7);
    auto* high3rdPage2 = as<ScaleMenu>(144)->getSubMenu(7);
    ASSERT_NE(high3rd, nullptr);
    ASSERT_NE(high3rdPage2, nullptr);
    // Entry 7 is "High 3rd" and its entry 1 is "Modal 2". The scales below it fill 0 to 19 and its
    // first mode is 20, which makes this choice 21.
    high3rd->setCurrent(1);
    high3rdPage2->setCurrent(1);
    EXPECT_EQ(editor->scaleOfMenuChoice(high3rd), 21);
    EXPECT_EQ(editor->scaleOfMenuChoice(high3rdPage2), 21);
    // Entry 6 is "Unison", a direct choice, so the scale comes from the main menu itself.
    as<ScaleMenu>(17)->setCurrent(6);
    EXPECT_EQ(editor->scaleOfMenuChoice(as<ScaleMenu>(17)), 19);
    // This menu has a real scale menu's tag but is not in the map. The lookup goes by the menu
    // object, and an unknown one gives 0.
    COptionMenu stranger(CRect(0, 0, 10, 10), nullptr, 17);
    EXPECT_EQ(editor->scaleOfMenuChoice(&stranger), 0);
}

// The page button and the title's scale menu, on both pages beside the page's own controls.
TEST_F(Layout, PageButtonIsOnBothPages) {
    open();
    EXPECT_TRUE(frame().isChild(editor->pageButtonControl()));
    EXPECT_TRUE(frame().isChild(editor->titleMenu()));
    click(E::kTagPageButton);
    EXPECT_EQ(editor->getShownPage(), 1);
    EXPECT_EQ(frame().getBackground()->getResourceId(), 142);
    EXPECT_TRUE(frame().isChild(editor->pageButtonControl()));
    EXPECT_TRUE(frame().isChild(editor->titleMenu()));
    // Switching takes the main page's controls out of the frame but keeps them in their list,
    // ready to be put back.
    for (CControl* c : editor->mainPageControls()) EXPECT_FALSE(frame().isChild(c));
    for (CControl* c : editor->userScalePageControls()) EXPECT_TRUE(frame().isChild(c));
    // The page's 22 controls plus the page button and the title menu. Back on the main page it is
    // 92 + 2 = 94, so a view left behind by either switch would show in the count.
    EXPECT_EQ(frame().getNbViews(), 24);
    click(E::kTagPageButton);
    EXPECT_EQ(editor->getShownPage(), 0);
    EXPECT_EQ(frame().getNbViews(), 94);
}

} // namespace
} // namespace tolvane::test
