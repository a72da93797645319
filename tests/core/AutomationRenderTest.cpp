// Automation of many rows at every block point renders what the core rendered when each write reached
// the engine at once: the sums below were taken from the build before the writes waited for the block.
// Host blocks of many lengths, every row written between blocks (scales through MIDI and the user scale,
// levels, pans, key, tune, input gain, link, chord mode), program changes and MIDI notes inside blocks.
#include "EditorForwardingPlugin.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvane {
namespace {

// Deterministic draws for the automation, the same on every platform.
struct Draws {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFFu) / 65535.0f; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

struct AutomationCase {
    const char* what;
    int rowsPerBlock;  // rows written before each block (drawn at random); all of them when 0
    int everyNthBlock; // blocks with writes
    std::uint64_t expected;
};

// FNV-1a over the bits of both output channels.
void addToSum(std::uint64_t& sum, const float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            sum ^= (bits >> (8 * b)) & 0xFFu;
            sum *= 1099511628211ull;
        }
    }
}

// Rows 0..101: everything the classic engine hears (the engine switch and its unvoiced rule stay off).
constexpr int kAutomatedRows = kParamKeyLearn + 1;

// The sum of the render's bits; `heard` counts the samples that are not silent.
std::uint64_t render(const AutomationCase& c, int& heard) {
    signals::SyntheticVoiceOptions options;
    options.noteCount = 3;
    const signals::SyntheticVoice voice(options);
    const std::vector<float>& x = voice.samples();
    EditorForwardingPlugin core;
    core.setSampleRate(44100.0f);
    core.resume();
    // Every voice and double on, each harmony voice on a scale of its own, random on.
    const auto plain = [&](int row, double value) {
        core.setParameter(row, static_cast<float>(corinParamTable[row].normalizedValue(value)));
    };
    plain(kParamDual, 1);
    plain(kParamDualRandom, 60);
    for (int v = 1; v <= 4; ++v) {
        plain(voiceParam(v, kVoiceOn), 1);
        plain(voiceParam(v, kVoiceDual), 1);
        plain(voiceParam(v, kVoiceScale), 9 + 7 * v);
        plain(voiceParam(v, kVoiceRandom), 20.0 * v);
    }
    Draws draws{12345u};
    const int lengths[] = {1, 7, 64, 77, 256, 13, 512, 2, 130};
    std::vector<float> left(512), right(512);
    std::uint64_t sum = 1469598103934665603ull;
    int block = 0;
    for (std::size_t pos = 0; pos + 512 < x.size(); ++block) {
        const int n = lengths[static_cast<std::size_t>(block) % (sizeof lengths / sizeof lengths[0])];
        if (block % c.everyNthBlock == 0) {
            const int writes = c.rowsPerBlock > 0 ? c.rowsPerBlock : kAutomatedRows;
            for (int k = 0; k < writes; ++k) {
                const int row = c.rowsPerBlock > 0 ? draws.below(kAutomatedRows) : k;
                float value = draws.unit();
                if (row == kParamPreset) {
                    // Mostly the 0 that chooses nothing, now and then a preset.
                    value = draws.below(8) == 0 ? value : 0.0f;
                } else if (voiceSlotOf(row) > 0 && voiceFieldOf(row) == kVoiceOn) {
                    value = draws.below(6) == 0 ? 0.0f : 1.0f; // voices mostly heard
                }
                core.setParameter(row, value);
            }
        }
        // A note for the voices in MIDI mode, and now and then a program change, inside the block.
        MidiEvent events[2];
        int count = 0;
        if (n > 1 && draws.below(3) == 0) {
            events[count].deltaFrames = draws.below(n);
            events[count].midiData[0] = static_cast<unsigned char>(0x90 + draws.below(4));
            events[count].midiData[1] = static_cast<unsigned char>(48 + draws.below(24));
            events[count].midiData[2] = 100;
            ++count;
        }
        if (n > 1 && draws.below(11) == 0) {
            events[count].deltaFrames =
                count > 0 ? events[0].deltaFrames + draws.below(n - events[0].deltaFrames) : draws.below(n);
            events[count].midiData[0] = 0xC0;
            events[count].midiData[1] = static_cast<unsigned char>(draws.below(4));
            ++count;
        }
        core.addMidiEvents(events, count);
        float* in[2] = {const_cast<float*>(x.data()) + pos, const_cast<float*>(x.data()) + pos};
        float* out[2] = {left.data(), right.data()};
        core.processAudio(in, out, n);
        addToSum(sum, left.data(), n);
        addToSum(sum, right.data(), n);
        for (int i = 0; i < n; ++i) {
            heard += left[static_cast<std::size_t>(i)] != 0.0f ? 1 : 0;
        }
        pos += static_cast<std::size_t>(n);
    }
    return sum;
}

TEST(AutomationRender, ManyRowsWrittenBetweenBlocksRenderAsWhenEachWriteActedAtOnce) {
    const AutomationCase cases[] = {
        {"every row before every block", 0, 1, 0xdaab7d141f7d2ac8ull},
        {"every row before every third block", 0, 3, 0xbf61e38346abce85ull},
        {"a few rows at random before every block", 5, 1, 0x8987945652c3ea26ull},
    };
    for (const AutomationCase& c : cases) {
        int heard = 0;
        const std::uint64_t got = render(c, heard);
        EXPECT_EQ(c.expected, got) << c.what << std::hex << ": 0x" << got;
        EXPECT_GT(heard, 20000) << c.what;
    }
}

} // namespace
} // namespace tolvane
