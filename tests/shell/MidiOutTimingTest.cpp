// "midi out" lands on the sample where the tracker reported: the same events on the same frames whatever
// the host's block size, with either engine, and the classic lead's equal to a note follower that looks at
// a lone tracker after every sample.
#include "CorinEngine.h"
#include "NoteFollower.h"
#include "PitchTrack.h"
#include "ShellTestSupport.h"
#include "SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane {
namespace {

struct Event {
    std::int64_t frame;
    std::uint8_t bytes[3];
};

constexpr int kLeadChannel = 3;

signals::SyntheticVoiceOptions phraseOptions() {
    signals::SyntheticVoiceOptions o;
    o.seed = 11;
    o.vibratoCents = 40.0;
    return o;
}

const std::vector<float>& phrase() {
    static const std::vector<float> samples = signals::SyntheticVoice(phraseOptions()).samples();
    return samples;
}

void setPlain(test::RecordingEffect& effect, int row, int value) {
    effect.setParameter(row, static_cast<float>(corinParamTable[row].normalizedValue(value)));
}

// The phrase through the effect in blocks of `block` frames (two harmony voices on), with what it sent.
std::vector<Event> render(int block, float& trackerGain, bool refined = false) {
    auto effect = std::make_unique<test::RecordingEffect>();
    effect->setSampleRate(44100.0f);
    if (refined) {
        setPlain(*effect, kParamEngine, 1);
        effect->prepareEngine();
        effect->resume();
    }
    setPlain(*effect, kParamMidiOut, 1);
    setPlain(*effect, kParamMidiOutChannel, kLeadChannel);
    setPlain(*effect, voiceParam(1, kVoiceOn), 1);
    setPlain(*effect, voiceParam(2, kVoiceOn), 1);
    trackerGain = effect->getEngine().trackerGain();
    const std::vector<float>& in = phrase();
    test::StereoBuffers buffers(block);
    std::vector<Event> sent;
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        std::copy(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at) + n,
                  buffers.in[0].begin());
        std::copy(buffers.in[0].begin(), buffers.in[0].begin() + n, buffers.in[1].begin());
        effect->processReplacing(buffers.inPtr, buffers.outPtr, n);
        const MidiOutBuffer& out = effect->midiOutEvents();
        EXPECT_EQ(out.refused(), 0);
        for (int k = 0; k < out.count(); ++k) {
            EXPECT_LT(out[k].offset, n);
            sent.push_back({static_cast<std::int64_t>(at) + out[k].offset,
                            {out[k].bytes[0], out[k].bytes[1], out[k].bytes[2]}});
        }
    }
    return sent;
}

// The lead as a follower sees it when it looks at a tracker of its own after every sample.
std::vector<Event> leadPerSample(float trackerGain) {
    PitchTrack tracker;
    tracker.init(44100.0f);
    tracker.reset();
    MidiOutBuffer buffer;
    NoteFollower lead;
    lead.setSampleRate(44100.0);
    lead.setChannel(kLeadChannel - 1);
    std::vector<Event> sent;
    const std::vector<float>& in = phrase();
    for (std::size_t j = 0; j < in.size(); ++j) {
        tracker.process(in[j] * trackerGain);
        buffer.clear();
        const bool voiced = !tracker.unvoiced && tracker.note > 0.0f;
        lead.update(buffer, static_cast<std::int64_t>(j), 0, voiced, voiced ? tracker.note : 0.0);
        for (int k = 0; k < buffer.count(); ++k) {
            sent.push_back(
                {static_cast<std::int64_t>(j), {buffer[k].bytes[0], buffer[k].bytes[1], buffer[k].bytes[2]}});
        }
    }
    return sent;
}

std::vector<Event> onChannel(const std::vector<Event>& events, int channel) {
    std::vector<Event> kept;
    for (const Event& e : events) {
        if ((e.bytes[0] & 0x0F) == channel - 1) kept.push_back(e);
    }
    return kept;
}

void expectSame(const std::vector<Event>& got, const std::vector<Event>& want, int block) {
    ASSERT_EQ(got.size(), want.size()) << "block " << block;
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].frame, want[k].frame) << "block " << block << ", event " << k;
        EXPECT_TRUE(std::equal(got[k].bytes, got[k].bytes + 3, want[k].bytes))
            << "block " << block << ", event " << k;
    }
}

TEST(MidiOutTiming, EventsLandOnTheTrackersSampleWhateverTheHostsBlock) {
    float gain = 0.0f;
    const std::vector<Event> single = render(1, gain);
    const std::vector<Event> lead = leadPerSample(gain);
    // Notes, bends and the harmony's channels all took part.
    ASSERT_GE(lead.size(), 14u);
    ASSERT_GT(onChannel(single, kLeadChannel + 1).size(), 4u);
    ASSERT_GT(onChannel(single, kLeadChannel + 2).size(), 4u);
    expectSame(onChannel(single, kLeadChannel), lead, 1);
    // Blocks beyond one engine call's report log (512) and beyond the core's mono slice (2048) among them.
    for (const int block : {37, 512, 700, 4096}) {
        float g = 0.0f;
        expectSame(render(block, g), single, block);
    }
}

// The refined engine's tracker leads MIDI out while it plays (the classic one does not run then).
TEST(MidiOutTiming, TheRefinedEnginesTrackerLeadsWhileItPlays) {
    float gain = 0.0f;
    const std::vector<Event> single = render(1, gain, true);
    std::vector<int> notes;
    for (const Event& e : onChannel(single, kLeadChannel)) {
        if ((e.bytes[0] & 0xF0) == 0x90) notes.push_back(e.bytes[1]);
    }
    // Every note of the melody, in its order (a glide it follows may pass through others).
    const signals::SyntheticVoice voice(phraseOptions());
    std::size_t at = 0;
    for (const signals::NoteSegment& n : voice.notes()) {
        const int want = static_cast<int>(std::lround(n.midiNote));
        while (at < notes.size() && notes[at] != want) ++at;
        ASSERT_LT(at, notes.size()) << "note " << want << " not sent";
        ++at;
    }
    ASSERT_GT(onChannel(single, kLeadChannel + 1).size(), 4u);
    for (const int block : {512, 4096}) {
        float g = 0.0f;
        expectSame(render(block, g, true), single, block);
    }
}

} // namespace
} // namespace tolvane
