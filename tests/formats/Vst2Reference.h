// The reference every format must equal: the VST 2.x module rendered by our VST 2.x host, and the
// settings and inputs all format tests use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tolvane::test {

struct NormSetting {
    int index;
    float value;
};

struct MidiAt {
    long frame;
    unsigned char bytes[3];
};

struct Stereo {
    std::vector<float> ch[2];
};

// direct off, h1 on, h1 scale "High 3rd|Modal 1", key E, tune 442.
const std::vector<NormSetting>& harmonySettings();
// direct off, h1 on in MIDI mode; and its phrase of notes on channel 1.
const std::vector<NormSetting>& midiModeSettings();
const std::vector<MidiAt>& midiModePhrase();

// A few seconds of the synthetic sung voice on both inputs; or its first `frames`.
Stereo sungVoice();
Stereo sungVoice(std::size_t frames);

constexpr int kRenderBlock = 512;
constexpr double kRenderRate = 44100.0;

// The VST 2.x module's output for the input: settings before the start, blocks of kRenderBlock.
// With `sent`, the MIDI the module sent (audioMasterProcessEvents), at frames from the start.
bool renderVst2(const std::string& module, const std::vector<NormSetting>& settings,
                const std::vector<MidiAt>& midi, const Stereo& input, Stereo& output, std::string& error,
                std::vector<MidiAt>* sent = nullptr);

// Index of the first sample where the two differ, or -1.
long firstDifference(const Stereo& a, const Stereo& b);

} // namespace tolvane::test
