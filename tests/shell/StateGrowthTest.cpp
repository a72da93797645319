// The keyed state layout: values found by symbol whatever their order, rows a chunk lacks at their
// defaults, values and settings of a newer build kept and saved again unchanged, and every malformed
// chunk refused with nothing changed. A table with one row appended stands in for a later build.
#include "BankState.h"
#include "ShellTestSupport.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

namespace tolvane {
namespace {

using test::firstRows;
using test::RecordingEffect;
using Bytes = std::vector<std::uint8_t>;

// A later build's table: today's rows and one appended.
struct GrownTable {
    GrownTable() {
        std::copy(std::begin(corinParamTable), std::end(corinParamTable), rows.begin());
        ParamInfo& added = rows[kNumCorinParams];
        // A default of 5 on the range 0 to 10 is 0.5 as a normalized value, the number the tests
        // expect wherever a chunk lacks this row.
        added = ParamInfo{5.0f, 0.0f, 10.0f, "added row", "", ParamKind::integer, nullptr};
        added.symbol = "added_row";
    }
    // The result points into rows, so the table must outlive it. The version 1 row count stays as
    // it is today: appending a row does not change what an old chunk holds.
    StateRows state() const { return {rows.data(), kNumCorinParams + 1, kVersion1Rows}; }
    std::array<ParamInfo, kNumCorinParams + 1> rows{};
};

// A version 2 chunk written field by field, so that a test can put any fault in it.
struct RawChunk {
    struct Preset {
        std::string name;
        // The number is a position in symbols, not a row of the parameter table. Nothing here
        // checks it, so a test can name a symbol that is not there.
        std::vector<std::pair<std::uint32_t, float>> values; // symbol number, value
    };
    struct Setting {
        std::string key;
        std::uint32_t type;
        Bytes bytes;
    };
    std::uint32_t version = 2;
    // 1 marks a bank and 2 a program; current counts presets from 0.
    std::uint32_t kind = 1;
    std::uint32_t current = 1;
    std::vector<std::string> symbols;
    std::vector<Preset> presets;
    std::vector<Setting> settings;

    // Writes the tag, five header numbers (24 bytes in all), the symbols, the presets and then the
    // settings. Every count and length is taken from the containers, so a spoilt field still gives
    // a well framed chunk and is refused for its own fault. Faults in the framing itself have to
    // be made on the finished bytes.
    Bytes bytes() const {
        Bytes out{'T', 'l', 'v', 'S'};
        const auto u32 = [&out](std::uint32_t v) {
            for (int k = 0; k < 4; ++k) {
                // Low byte first on any machine: 2 is written as 02 00 00 00.
                out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            }
        };
        const auto text = [&](const std::string& t) {
            // The length goes in front and no NUL follows, so "key" takes 4 + 3 bytes and a NUL
            // inside a name reaches the reader.
            u32(static_cast<std::uint32_t>(t.size()));
            out.insert(out.end(), t.begin(), t.end());
        };
        u32(version);
        u32(kind);
        u32(static_cast<std::uint32_t>(symbols.size()));
        u32(static_cast<std::uint32_t>(presets.size()));
        u32(current);
        for (const std::string& s : symbols) {
            text(s);
        }
        for (const Preset& p : presets) {
            text(p.name);
            u32(static_cast<std::uint32_t>(p.values.size()));
            for (const auto& [number, value] : p.values) {
                std::uint32_t bits = 0;
                // Copying the bits lets NaN and infinity through exactly as the test set them.
                std::memcpy(&bits, &value, 4);
                u32(number);
                u32(bits);
            }
        }
        u32(static_cast<std::uint32_t>(settings.size()));
        for (const Setting& s : settings) {
            text(s.key);
            u32(s.type);
            u32(static_cast<std::uint32_t>(s.bytes.size()));
            out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        }
        return out;
    }
};

// Four presets that name a few rows in an order of their own, one symbol no build has, one setting.
RawChunk sparseBank() {
    RawChunk c;
    // Values refer to these by position: 0 is h3_pan, 1 the unknown symbol, 2 tune and 3 key. The
    // order differs from the table's on purpose, so a reader that went by position would put
    // values in the wrong rows.
    c.symbols = {"h3_pan", "from_the_future", "tune", "key"};
    for (int p = 0; p < 4; ++p) {
        // Each preset gets tune 0.25, a pan of 0.1 times its index and 0.75 for the unknown
        // symbol. The pan differs per preset, so mixed up presets show.
        c.presets.push_back(
            {"P" + std::to_string(p), {{2, 0.25f}, {0, 0.1f * static_cast<float>(p)}, {1, 0.75f}}});
    }
    // Only preset 2 has a value for key; in the others the symbol is listed but unused, and the
    // row must take its default.
    c.presets[2].values.push_back({3, 9.0f / 11.0f});
    // Eight zero bytes are the double 0.0. This setting is the last thing in the chunk, which the
    // test of a false length relies on.
    c.settings.push_back({"editor_zoom", InstanceSettings::number, Bytes(8, 0)});
    return c;
}

// The memory behind data belongs to the effect and may change with the next request, so the bytes
// are copied out at once. A request that yields nothing gives an empty vector.
Bytes chunkOf(CorinEffect& effect, bool program) {
    void* data = nullptr;
    const VstIntPtr size = effect.dispatcher(effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return size > 0 ? Bytes(bytes, bytes + size) : Bytes();
}

// The chunk is taken by value because the dispatcher wants a pointer to writable memory; the
// caller's bytes stay as they were.
VstIntPtr restore(CorinEffect& effect, Bytes chunk, bool program) {
    return effect.dispatcher(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(),
                             0.0f);
}

TEST(StateGrowth, ValuesAreFoundBySymbolAndRowsTheChunkLacksTakeTheirDefaults) {
    const Bytes chunk = sparseBank().bytes();
    BankState bank;
    std::string reason;
    ASSERT_TRUE(decodeBank(chunk.data(), chunk.size(), 4, corinStateRows, bank, reason)) << reason;
    EXPECT_EQ(1, bank.currentPreset);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const PresetState& preset = bank.presets[static_cast<std::size_t>(p)];
        EXPECT_EQ("P" + std::to_string(p), preset.name);
        for (int i = 0; i < kNumCorinParams; ++i) {
            // Starts from the default and replaces it only for the rows the chunk names, so each
            // row not named is checked as well.
            float want = static_cast<float>(corinParamTable[i].defaultValue());
            if (i == kParamTune) {
                want = 0.25f;
            } else if (i == voiceParam(3, kVoicePan)) {
                want = 0.1f * static_cast<float>(p);
            } else if (i == kParamKey && p == 2) {
                want = 9.0f / 11.0f;
            }
            EXPECT_EQ(want, preset.values[static_cast<std::size_t>(i)]) << corinParamTable[i].symbol;
        }
        ASSERT_EQ(1u, preset.unknown.size());
        EXPECT_EQ("from_the_future", preset.unknown[0].first);
        EXPECT_EQ(0.75f, preset.unknown[0].second);
    }
    // Starts at a value the chunk does not hold, so the 0.0 below must have come from the setting.
    double zoom = -1.0;
    EXPECT_TRUE(bank.settings.getNumber("editor_zoom", zoom));
    EXPECT_EQ(0.0, zoom);
}

TEST(StateGrowth, ChunksOfEarlierBuildsLoadIntoALaterTableWithTheAppendedRowAtItsDefault) {
    const GrownTable later;
    // A version 1 chunk saved by an earlier build, and a version 2 chunk of today's table.
    test::FixtureState fixture;
    for (const test::FixtureState& f : test::stateFixtures()) {
        if (f.file == "bank.fxb") {
            fixture = f;
        }
    }
    // Also catches a missing fixture: the default constructed one has no values, and the loops
    // below would read past its end.
    ASSERT_EQ(4u, fixture.values.size());
    const Bytes v1 = test::fixtureChunk(fixture.file);
    RecordingEffect today;
    ASSERT_EQ(1, restore(today, v1, false));
    // Loading the old chunk and saving it again gives the same presets in the keyed layout, so
    // both chunks can be held to the one fixture.
    const Bytes v2 = chunkOf(today, false);
    for (const Bytes* chunk : {&v1, &v2}) {
        SCOPED_TRACE(chunk == &v1 ? "version 1" : "version 2");
        BankState bank;
        std::string reason;
        ASSERT_TRUE(decodeBank(chunk->data(), chunk->size(), 4, later.state(), bank, reason)) << reason;
        EXPECT_EQ(fixture.currentPreset, bank.currentPreset);
        for (std::size_t p = 0; p < 4; ++p) {
            EXPECT_EQ(fixture.names[p], bank.presets[p].name);
            ASSERT_EQ(static_cast<std::size_t>(kNumCorinParams + 1), bank.presets[p].values.size());
            // The fixture holds only the version 1 rows, so this compares the front of the longer
            // value list.
            EXPECT_TRUE(std::equal(fixture.values[p].begin(), fixture.values[p].end(),
                                   bank.presets[p].values.begin()));
            EXPECT_EQ(0.5f, bank.presets[p].values.back()) << "the appended row at its default";
            EXPECT_TRUE(bank.presets[p].unknown.empty());
        }
    }
}

TEST(StateGrowth, ALaterBuildsChunkSurvivesAnEarlierReaderAndComesBackByteForByte) {
    const GrownTable later;
    RecordingEffect source;
    ASSERT_EQ(1, restore(source, test::fixtureChunk("bank.fxb"), false));
    BankState grown = source.bankState();
    for (std::size_t p = 0; p < grown.presets.size(); ++p) {
        // One value more per preset, 0.1 to 0.4, brings each list to the length of the later
        // table, which encodeBank is given below.
        grown.presets[p].values.push_back(0.1f * static_cast<float>(p + 1));
    }
    grown.settings.setInteger("editor_scale", 150);
    grown.settings.setText("later_setting", "kept as it is");
    const Bytes newer = encodeBank(grown, later.state());

    // Today's effect: restores what it knows, keeps the rest, saves the same bytes.
    RecordingEffect today;
    ASSERT_EQ(1, restore(today, newer, false));
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < kNumCorinParams; ++i) {
            EXPECT_EQ(source.programValue(p, i), today.programValue(p, i)) << p << " " << i;
        }
    }
    // Equal bytes ask for more than equal values: the kept symbol, its values and the settings
    // must also come out in the order the later build wrote them.
    EXPECT_EQ(newer, chunkOf(today, false));

    // And back in the later build: the appended row's values and the settings as they were.
    const Bytes resaved = chunkOf(today, false);
    BankState back;
    std::string reason;
    ASSERT_TRUE(decodeBank(resaved.data(), resaved.size(), 4, later.state(), back, reason)) << reason;
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(0.1f * static_cast<float>(p + 1), back.presets[p].values.back());
    }
    EXPECT_TRUE(back.settings == grown.settings);

    // A program of the later build keeps its unknown value in the preset it fills, and the bank keeps it.
    PresetState program = grown.presets[3];
    program.name = "from a program";
    ASSERT_EQ(1, restore(today, encodeProgram(program, later.state()), true));
    // Each call returns its own copy, so the second request cannot pull the first one's bytes
    // away, and both copies live until decodeBank has returned. Nothing changes in between, so
    // data and size agree.
    ASSERT_TRUE(decodeBank(chunkOf(today, false).data(), chunkOf(today, false).size(), 4, later.state(), back,
                           reason))
        << reason;
    EXPECT_EQ(0.4f, back.presets[static_cast<std::size_t>(today.getProgram())].values.back());
    EXPECT_EQ(encodeProgram(program, later.state()), chunkOf(today, true));
}

TEST(StateGrowth, InstanceSettingsAreTypedAndSavedWithTheBank) {
    InstanceSettings s;
    EXPECT_TRUE(s.setInteger("editor_scale", 200));
    EXPECT_TRUE(s.setNumber("ratio", -0.125));
    EXPECT_TRUE(s.setText("label", "Stimme"));
    EXPECT_FALSE(s.setInteger("not a key", 1)) << "keys are symbols";
    EXPECT_TRUE(s.setInteger("editor_scale", 150)) << "a second set replaces";
    std::int32_t scale = 0;
    double ratio = 0.0;
    std::string label;
    EXPECT_TRUE(s.getInteger("editor_scale", scale));
    EXPECT_EQ(150, scale);
    EXPECT_TRUE(s.getNumber("ratio", ratio));
    EXPECT_EQ(-0.125, ratio);
    EXPECT_TRUE(s.getText("label", label));
    EXPECT_EQ("Stimme", label);
    EXPECT_FALSE(s.getText("editor_scale", label)) << "another type";
    EXPECT_FALSE(s.getInteger("missing", scale));
    // The refused key and the second set of editor_scale added no entry.
    EXPECT_EQ(3u, s.entries().size());
    s.erase("label");
    EXPECT_FALSE(s.getText("label", label));

    RecordingEffect a;
    // Copied after label was erased, so the instance holds editor_scale 150 and ratio.
    a.editInstanceSettings([&s](InstanceSettings& mine) { mine = s; });
    RecordingEffect b;
    ASSERT_EQ(1, restore(b, chunkOf(a, false), false));
    EXPECT_TRUE(b.instanceSettings() == s);
    // A program carries none, and leaves the instance's alone.
    RecordingEffect c;
    c.editInstanceSettings([](InstanceSettings& mine) { mine.setInteger("editor_scale", 100); });
    // The program comes from an instance whose editor_scale is 150; c must still answer 100
    // afterwards.
    ASSERT_EQ(1, restore(c, chunkOf(a, true), true));
    EXPECT_TRUE(c.instanceSettings().getInteger("editor_scale", scale));
    EXPECT_EQ(100, scale);
    // A version 1 bank has none: the restored instance has none either.
    ASSERT_EQ(1, restore(b, encodeBankVersion1(firstRows(a.bankState())), false));
    EXPECT_TRUE(b.instanceSettings().entries().empty());
}

TEST(StateGrowth, MalformedChunksAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        bool asProgram;
        std::function<void(RawChunk&)> spoil;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils one thing in a fresh sparse bank, often by the smallest step: current 4 and
    // symbol number 4 are one past the last valid index. The infinite value sits at position 2 of
    // its preset, which is the unknown symbol, so values the reader merely keeps are checked too.
    // The bank given as a program is left unspoilt; only the request is wrong.
    const Case cases[] = {
        {"newer version", false, [](RawChunk& c) { c.version = kStateVersion + 1; }},
        {"program kind as a bank", false, [](RawChunk& c) { c.kind = 2; }},
        {"bank given as a program", true, [](RawChunk&) {}},
        {"three presets", false, [](RawChunk& c) { c.presets.pop_back(); }},
        {"current preset out of range", false, [](RawChunk& c) { c.current = 4; }},
        {"a symbol named twice", false, [](RawChunk& c) { c.symbols[3] = "tune"; }},
        {"a symbol with a blank", false, [](RawChunk& c) { c.symbols[1] = "from the future"; }},
        {"a symbol starting with a digit", false, [](RawChunk& c) { c.symbols[1] = "1st"; }},
        {"an empty symbol", false, [](RawChunk& c) { c.symbols[1] = ""; }},
        {"a value of no symbol", false, [](RawChunk& c) { c.presets[0].values[0].first = 4; }},
        {"two values for one symbol", false, [](RawChunk& c) { c.presets[1].values[1].first = 2; }},
        {"more values than symbols", false,
         [](RawChunk& c) {
             // Preset 2 already has one value for each of the four symbols; two more make six.
             c.presets[2].values.push_back({0, 0.5f});
             c.presets[2].values.push_back({1, 0.5f});
         }},
        {"a value not a number", false, [nan](RawChunk& c) { c.presets[3].values[0].second = nan; }},
        {"an unknown symbol's value infinite", false,
         [inf](RawChunk& c) { c.presets[3].values[2].second = inf; }},
        {"NUL in a name", false, [](RawChunk& c) { c.presets[0].name = std::string("a\0b", 3); }},
        {"a setting key no symbol", false, [](RawChunk& c) { c.settings[0].key = "editor zoom"; }},
        {"a setting named twice", false, [](RawChunk& c) { c.settings.push_back(c.settings[0]); }},
    };
    const Bytes good = sparseBank().bytes();
    RecordingEffect effect;
    // The effect starts from a bank other than the sparse one, so even a partly applied chunk
    // would change the bytes saved here.
    ASSERT_EQ(1, restore(effect, test::fixtureChunk("bank.fxb"), false));
    const Bytes before = chunkOf(effect, false);
    const auto refused = [&](const Bytes& chunk, bool asProgram) {
        // Drops the engine calls logged so far, so any control found below comes from this
        // attempt.
        effect.clearLog();
        EXPECT_EQ(0, restore(effect, chunk, asProgram));
        EXPECT_EQ(before, chunkOf(effect, false));
        EXPECT_TRUE(effect.controls.empty()) << "the engine was touched";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawChunk chunk = sparseBank();
        c.spoil(chunk);
        refused(chunk.bytes(), c.asProgram);
    }
    // Cut anywhere, or with a byte more: refused.
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        refused(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), false);
    }
    Bytes longer = good;
    longer.push_back(0);
    refused(longer, false);
    // A setting whose length runs past the end.
    Bytes past = good;
    // The chunk ends with the setting's 4 byte length and its 8 bytes of data, so size - 12 is the
    // low byte of that length. It turns 8 into 255 with only 8 bytes left.
    past[past.size() - 12] = 0xFF;
    refused(past, false);
    // The unspoilt chunk loads.
    EXPECT_EQ(1, restore(effect, good, false));
}

} // namespace
} // namespace tolvane
