// The LV2 plug-in between a host's audio thread, running blocks with the UI's messages, and another thread
// that saves its state (which LV2 allows during a run) and restores banks (which LV2 forbids during a run,
// but hosts do): every name the UI is shown and every name saved is one that was set, never a torn one,
// and ThreadSanitizer (stage 25) sees no race the design does not accept.
#include "BankState.h"
#include "CorinParams.h"
#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/util.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::test {
namespace {

constexpr int kBlock = 64;

// Long names (kept on the heap, not in the string itself) of two lengths, so that a copy racing a restore
// would read a freed or half-written buffer.
std::string nameOf(char bank, int preset, std::size_t length) {
    std::string name = std::string(1, bank) + "-preset-" + std::to_string(preset + 1) + "-";
    name.resize(length, bank);
    return name;
}

BankState bankOf(char letter, std::size_t length, float value) {
    BankState bank;
    for (int p = 0; p < kNumCorinPrograms; ++p) {
        PresetState preset;
        preset.name = nameOf(letter, p, length);
        for (int i = 0; i < kNumCorinParams; ++i) {
            preset.values.push_back(static_cast<float>(corinParamTable[i].defaultValue()));
        }
        preset.values[7] = value;
        bank.presets.push_back(std::move(preset));
    }
    return bank;
}

TEST(Lv2Threads, RestoresAndSavesDuringRunsNeverShowOrSaveATornName) {
    Lv2TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
    ASSERT_TRUE(host.instantiate(44100.0, kBlock, error)) << error;
    UridMap& u = host.urids();

    const BankState banks[2] = {bankOf('a', 40, 0.25f), bankOf('b', 60, 0.75f)};
    std::vector<Lv2TestHost::Property> states[2];
    std::set<std::string> valid[kNumCorinPrograms];
    for (int b = 0; b < 2; ++b) {
        states[b] = {
            {u.map(lv2::kBankStateUri), u.map(LV2_ATOM__Chunk), 0, encodeBank(banks[b], corinStateRows)}};
        for (int p = 0; p < kNumCorinPrograms; ++p) {
            valid[p].insert(banks[b].presets[static_cast<std::size_t>(p)].name);
        }
    }
    for (std::set<std::string>& names : valid) {
        names.insert("Init");
    }
    // Every URID the audio thread needs, mapped before it starts (the test host's map is not shared).
    const LV2_URID objectType = u.map(LV2_ATOM__Object);
    const LV2_URID namesKey = u.map(lv2::kNamesUri);
    Lv2Atom request;
    request.type = objectType;
    const LV2_Atom_Object_Body requestBody{0, u.map(lv2::kRequestUri)};
    const auto* requestBytes = reinterpret_cast<const std::uint8_t*>(&requestBody);
    request.body.assign(requestBytes, requestBytes + sizeof requestBody);
    const Lv2Atom setValue = uiCommand(u, 8, 0.5f);

    std::atomic<bool> restoring{true};
    int shown = 0;
    std::vector<std::string> badShown;
    std::thread audio([&] {
        std::vector<float> in(kBlock, 0.1f), left(kBlock), right(kBlock);
        // Until the other thread is done, and at least a few hundred blocks.
        for (int block = 0; block < 400 || restoring.load(); ++block) {
            host.run(in.data(), in.data(), left.data(), right.data(), kBlock, {}, {request, setValue});
            for (const Lv2Atom& atom : host.notified()) {
                if (atom.type != objectType) {
                    continue;
                }
                std::vector<std::uint64_t> whole((sizeof(LV2_Atom) + atom.body.size() + 7) / 8);
                auto* object = reinterpret_cast<LV2_Atom_Object*>(whole.data());
                object->atom = {static_cast<std::uint32_t>(atom.body.size()), atom.type};
                std::memcpy(reinterpret_cast<std::uint8_t*>(whole.data()) + sizeof(LV2_Atom),
                            atom.body.data(), atom.body.size());
                const LV2_Atom* names = nullptr;
                lv2_atom_object_get(object, namesKey, &names, 0);
                if (names == nullptr) {
                    continue;
                }
                int p = 0;
                LV2_ATOM_TUPLE_FOREACH(reinterpret_cast<const LV2_Atom_Tuple*>(names), name) {
                    const char* body = static_cast<const char*>(LV2_ATOM_BODY_CONST(name));
                    const std::string text(body, strnlen(body, name->size));
                    if (p < kNumCorinPrograms && valid[p].count(text) == 0 && badShown.size() < 4) {
                        badShown.push_back(text);
                    }
                    ++p;
                }
                ++shown;
            }
        }
    });
    std::vector<std::string> badSaved;
    for (int round = 0; round < 300; ++round) {
        EXPECT_EQ(host.restoreProperties(states[round % 2]), 0);
        const auto saved = host.saveProperties();
        BankState bank;
        std::string reason;
        ASSERT_EQ(saved.size(), 2u); // the bank, then the ports' values at the save
        ASSERT_TRUE(decodeBank(saved[0].value.data(), saved[0].value.size(), kNumCorinPrograms,
                               corinStateRows, bank, reason))
            << reason;
        for (int p = 0; p < kNumCorinPrograms; ++p) {
            const std::string& name = bank.presets[static_cast<std::size_t>(p)].name;
            if (valid[p].count(name) == 0 && badSaved.size() < 4) {
                badSaved.push_back(name);
            }
        }
    }
    restoring = false;
    audio.join();
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(badShown.empty()) << badShown.front();
    EXPECT_TRUE(badSaved.empty()) << badSaved.front();
}

} // namespace
} // namespace tolvane::test
