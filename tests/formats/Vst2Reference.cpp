/*
 * Renders audio through a VST 2.x module and compares buffers, with fixed settings, notes and a
 * synthetic voice as material. renderVst2 loads a host of its own for each call, so no state is
 * carried from one render to the next. Audio is split by channel in Stereo and interleaved in the
 * host's AudioData, and is converted on the way in and back.
 */
#include "Vst2Reference.h"

#include "PluginHost.h"
#include "Render.h"
#include "SyntheticVoice.h"

#include <algorithm>

namespace tolvane::test {

const std::vector<NormSetting>& harmonySettings() {
    static const std::vector<NormSetting> s{
        {6, 0.0f}, {15, 1.0f}, {17, 0.555555582f}, {1, 0.363636374f}, {3, 0.576923072f}};
    return s;
}

const std::vector<NormSetting>& midiModeSettings() {
    static const std::vector<NormSetting> s{{6, 0.0f}, {15, 1.0f}, {17, 0.0f}};
    return s;
}

// At frame 30000 note 60 ends before note 64 starts, so the order of equal frames matters. A
// note-on with velocity 0, as at 90000, counts as a note-off. The program change at 100000 has one
// data byte; its last 0 is padding.
const std::vector<MidiAt>& midiModePhrase() {
    static const std::vector<MidiAt> m{
        {0, {0x90, 60, 100}},   {30000, {0x80, 60, 0}}, {30000, {0x90, 64, 100}}, {61000, {0x90, 55, 90}},
        {90000, {0x90, 72, 0}}, {100000, {0xC0, 1, 0}}, {120000, {0x90, 67, 110}}};
    return m;
}

Stereo sungVoice() {
    signals::SyntheticVoiceOptions options;
    options.noteCount = 5;
    const signals::SyntheticVoice voice(options);
    Stereo s;
    s.ch[0] = voice.samples();
    s.ch[1] = voice.samples();
    return s;
}

Stereo sungVoice(std::size_t frames) {
    Stereo s = sungVoice();
    for (auto& channel : s.ch) {
        // Cuts a longer voice and fills up a shorter one with silence.
        channel.resize(frames);
    }
    return s;
}

bool renderVst2(const std::string& module, const std::vector<NormSetting>& settings,
                const std::vector<MidiAt>& midi, const Stereo& input, Stereo& output, std::string& error,
                std::vector<MidiAt>* sent) {
    host::PluginHost h;
    if (!h.load(module, "", error)) {
        return false;
    }
    // The settings are in place before processing starts, so the first block already has them.
    for (const NormSetting& s : settings) {
        h.setParameter(s.index, s.value);
    }
    h.start(kRenderRate, kRenderBlock);
    h.setCaptureOutput(sent != nullptr);
    host::AudioData in;
    in.channels = 2;
    in.sampleRate = kRenderRate;
    const std::size_t n = input.ch[0].size();
    in.samples.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Frame 3 goes to samples 6 and 7. The length comes from the left channel, so the right
        // one must be at least as long.
        in.samples[2 * i] = input.ch[0][i];
        in.samples[2 * i + 1] = input.ch[1][i];
    }
    std::vector<host::ScheduledMidi> events;
    for (const MidiAt& m : midi) {
        host::ScheduledMidi e;
        e.frame = m.frame;
        std::copy(m.bytes, m.bytes + 3, e.bytes);
        events.push_back(e);
    }
    host::RenderOptions options;
    options.blockSize = kRenderBlock;
    const host::AudioData out = host::renderAudio(h, in, events, options);
    if (sent != nullptr) {
        sent->clear();
        for (const host::ScheduledMidi& e : h.outputEvents()) {
            MidiAt m{};
            m.frame = e.frame;
            std::copy(e.bytes, e.bytes + 3, m.bytes);
            sent->push_back(m);
        }
    }
    // Stopped before the channel check, so both ways out leave a stopped host. On failure `output`
    // is untouched, though `sent` is already filled.
    h.stop();
    if (out.channels != 2) {
        error = "the VST 2.x module gave " + std::to_string(out.channels) + " outputs";
        return false;
    }
    output.ch[0].resize(n);
    output.ch[1].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        output.ch[0][i] = out.samples[2 * i];
        output.ch[1][i] = out.samples[2 * i + 1];
    }
    return true;
}

long firstDifference(const Stereo& a, const Stereo& b) {
    for (int c = 0; c < 2; ++c) {
        if (a.ch[c].size() != b.ch[c].size()) {
            // Different lengths also give 0, the same as a difference in the first frame; only -1
            // means equal.
            return 0;
        }
    }
    for (std::size_t i = 0; i < a.ch[0].size(); ++i) {
        if (a.ch[0][i] != b.ch[0][i] || a.ch[1][i] != b.ch[1][i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

} // namespace tolvane::test
