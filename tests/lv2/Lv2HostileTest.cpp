// The LV2 plug-in given what a careless or hostile host may write on its atom input: sizes that do not
// fit at every level of a sequence, placed against an unreadable page so that any read past the host's
// bytes faults, and events out of order or before the block. Nothing that does not fit may change the
// state; a misplaced event costs only its own timing.
#include "BankState.h"
#include "CorinParams.h"
#include "GuardedBytes.h"
#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "Lv2TestHost.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {
namespace {

constexpr int kBlock = 256;

// One event of a sequence written byte by byte: `claimed` (when not 0) is the size its header states.
struct RawEvent {
    std::int64_t frame = 0;
    LV2_URID type = 0;
    std::vector<std::uint8_t> body;
    std::uint32_t claimed = 0;
};

template <class T> void put(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// A whole atom:Sequence (header included); `claimedSize` (when not 0) is the size its header states.
std::vector<std::uint8_t> sequence(UridMap& u, const std::vector<RawEvent>& events,
                                   std::uint32_t claimedSize = 0) {
    std::vector<std::uint8_t> out;
    put(out, LV2_Atom{0, u.map(LV2_ATOM__Sequence)});
    put(out, LV2_Atom_Sequence_Body{0, 0});
    for (const RawEvent& e : events) {
        while ((out.size() - sizeof(LV2_Atom)) % 8 != 0) {
            out.push_back(0);
        }
        LV2_Atom_Event header{};
        header.time.frames = e.frame;
        header.body.size = e.claimed != 0 ? e.claimed : static_cast<std::uint32_t>(e.body.size());
        header.body.type = e.type;
        put(out, header);
        out.insert(out.end(), e.body.begin(), e.body.end());
    }
    auto* atom = reinterpret_cast<LV2_Atom*>(out.data());
    atom->size = claimedSize != 0 ? claimedSize : static_cast<std::uint32_t>(out.size() - sizeof(LV2_Atom));
    return out;
}

class Lv2Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
        ASSERT_TRUE(host.instantiate(44100.0, kBlock, error)) << error;
    }

    RawEvent command(int index, float value) {
        const Lv2Atom atom = uiCommand(host.urids(), index, value);
        return {0, atom.type, atom.body};
    }

    // A command whose value property states `valueSize` bytes, the object itself sized for four.
    RawEvent commandWithValueSize(int index, float value, std::uint32_t valueSize) {
        UridMap& u = host.urids();
        std::vector<std::uint8_t> body;
        put(body, LV2_Atom_Object_Body{0, u.map(lv2::kCommandUri)});
        put(body, LV2_Atom_Property_Body{u.map(lv2::kIndexUri), 0, {4, u.map(LV2_ATOM__Int)}});
        put(body, std::int64_t{index});
        put(body, LV2_Atom_Property_Body{u.map(lv2::kValueUri), 0, {valueSize, u.map(LV2_ATOM__Float)}});
        put(body, value);
        return {0, u.map(LV2_ATOM__Object), body};
    }

    // The current preset's stored value of a parameter, from the saved state.
    float stored(int index) {
        const auto properties = host.saveProperties();
        // The bank, then the ports' values at the save.
        EXPECT_EQ(properties.size(), 2u);
        BankState bank;
        std::string reason;
        if (properties.empty() || !decodeBank(properties[0].value.data(), properties[0].value.size(),
                                              kNumCorinPrograms, corinStateRows, bank, reason)) {
            ADD_FAILURE() << reason;
            return -1.0f;
        }
        return bank.presets[static_cast<std::size_t>(bank.currentPreset)]
            .values[static_cast<std::size_t>(index)];
    }

    std::vector<std::uint8_t> state() {
        const auto properties = host.saveProperties();
        return properties.empty() ? std::vector<std::uint8_t>{} : properties[0].value;
    }

    // Against an unreadable page, then in a heap block of exactly their size (which AddressSanitizer
    // watches to the byte).
    void runGuarded(const std::vector<std::uint8_t>& bytes) {
        GuardedBytes guarded(bytes);
        ASSERT_NE(guarded.data(), nullptr);
        host.runWithControl(guarded.data(), kBlock);
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        host.runWithControl(exact.get(), kBlock);
    }

    Lv2TestHost host;
};

TEST_F(Lv2Hostile, SizesThatDoNotFitAtAnyLevelAreNeverReadAndChangeNoState) {
    UridMap& u = host.urids();
    const LV2_URID object = u.map(LV2_ATOM__Object);
    const RawEvent good = command(7, 0.25f);
    // The first 16 bytes of an object: its header and half a property.
    const std::vector<std::uint8_t> head(good.body.begin(), good.body.begin() + 16);
    std::vector<std::uint8_t> cut = sequence(u, {good});
    cut.resize(sizeof(LV2_Atom) + 13);
    reinterpret_cast<LV2_Atom*>(cut.data())->size = 13;
    RawEvent midi{0, u.map(LV2_MIDI__MidiEvent), {0x90, 60, 100}, 0x7FFFFFF0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"an object claiming 0xFFFFFFF0 bytes in a 40-byte sequence",
         sequence(u, {{0, object, head, 0xFFFFFFF0}})},
        {"an object claiming 60 000 bytes", sequence(u, {{0, object, head, 60000}})},
        {"a MIDI event claiming 2 GB", sequence(u, {midi})},
        {"a last property claiming 4 000 bytes past its object",
         sequence(u, {commandWithValueSize(7, 0.25f, 4000)})},
        {"a sequence of 13 bytes cutting its first event's header", cut},
    };
    const std::vector<std::uint8_t> before = state();
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        // A fault here is the over-read itself: the bytes end at an unreadable page.
        runGuarded(c.bytes);
        EXPECT_EQ(state(), before) << c.name;
    }
}

TEST_F(Lv2Hostile, ABadPropertySkipsItsEventOnlyAndAnEventPastTheEndEndsTheWalk) {
    UridMap& u = host.urids();
    const float seven = stored(7);
    const float nine = stored(9);
    ASSERT_NE(seven, 0.5f);
    ASSERT_NE(nine, 0.75f);
    RawEvent overlong = command(9, 0.75f);
    overlong.claimed = 60000;
    RawEvent after = command(9, 0.75f);
    runGuarded(sequence(u, {commandWithValueSize(7, 0.5f, 4000), command(8, 0.25f), overlong, after}));
    EXPECT_EQ(stored(7), seven) << "the event with the bad property";
    EXPECT_EQ(stored(8), 0.25f) << "the well-formed event after it";
    EXPECT_EQ(stored(9), nine) << "events from the one past the end on";
}

// The MIDI-mode voice's pitch follows the notes: a note moved or lost shows in the sound.
class Lv2EventOrder : public Lv2Hostile {
protected:
    void SetUp() override {
        Lv2Hostile::SetUp();
        signals::SyntheticVoiceOptions options;
        options.noteCount = 3;
        voice = signals::SyntheticVoice(options).samples();
        voice.resize(24 * kBlock);
    }
    std::vector<float> render(const std::vector<Lv2Midi>& firstBlock) {
        Lv2TestHost h;
        std::string error;
        EXPECT_TRUE(h.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
        EXPECT_TRUE(h.instantiate(44100.0, kBlock, error)) << error;
        const struct {
            const char* name;
            float value;
        } settings[] = {{"h1", 1}, {"h1 scale", 0}, {"midi ch", 3}, {"direct", 0}};
        for (const auto& s : settings) {
            h.setPort(lv2::portSymbol(s.name), s.value);
        }
        std::vector<float> out, left(kBlock), right(kBlock);
        for (std::size_t start = 0; start < voice.size(); start += kBlock) {
            h.run(voice.data() + start, voice.data() + start, left.data(), right.data(), kBlock,
                  start == 0 ? firstBlock : std::vector<Lv2Midi>{});
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        return out;
    }
    std::vector<float> voice;
};

TEST_F(Lv2EventOrder, AnEventOutOfOrderOrBeforeTheBlockCostsOnlyItsOwnTiming) {
    const Lv2Midi off{0, {0x82, 50, 0}}, low{100, {0x92, 60, 100}}, high{180, {0x92, 67, 100}};
    auto at = [](Lv2Midi m, long frame) {
        m.frame = frame;
        return m;
    };
    struct Case {
        const char* name;
        std::vector<Lv2Midi> sent, meant;
    } cases[] = {
        {"an event at -1 before a note", {at(off, -1), low}, {off, low}},
        {"a note at -1 and one after it", {at(low, -1), high}, {at(low, 0), high}},
        {"two notes in reverse order", {high, low}, {low, high}},
        {"a note past the block's end", {low, at(high, 1L << 40)}, {low, at(high, kBlock - 1)}},
    };
    // The first sample where two renders differ, -1 where none does.
    auto firstDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
        const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        return d.first == a.end() && d.second == b.end() ? -1L : static_cast<long>(d.first - a.begin()) / 2;
    };
    const std::vector<float> silent = render({off});
    for (const Case& c : cases) {
        const std::vector<float> meant = render(c.meant);
        ASSERT_NE(firstDifference(meant, silent), -1) << c.name << ": the notes must be heard";
        EXPECT_EQ(firstDifference(render(c.sent), meant), -1) << c.name;
    }
}

} // namespace
} // namespace tolvane::test
