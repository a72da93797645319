// What the core keeps for the keyboard rows: chord mode's voicing and the voices' levels it sets. The rows
// set the atomics from any thread; everything else belongs to the audio thread.
#pragma once

#include "ChordVoicing.h"
#include "KeyLearn.h"
#include "NoteFollower.h"
#include "TrackerReports.h"

#include <atomic>
#include <cstdint>

namespace tolvane {

struct CorinKeyboard {
    static constexpr int kVoices = ChordVoicing::kVoices;
    // Frames between two steps of a fade's level.
    static constexpr std::int32_t kFadeStep = 64;

    std::atomic<bool> chordMode{false};
    std::atomic<bool> spareSilent{false};
    std::atomic<bool> releaseFade{false};
    std::atomic<bool> keyLearn{false};
    std::atomic<bool> midiOut{false};
    std::atomic<int> outChannel{1};
    // The key learning last heard once it was sure: tonic 0..11, plus 12 for a minor key; -1 for none yet.
    std::atomic<int> heardKey{-1};
    // Each harmony voice's level in chord mode (0 for a silent spare, falling in a fade); 1 otherwise.
    // Read by whichever thread sends a voice's gains.
    std::atomic<float> voiceLevel[kVoices] = {1.0f, 1.0f, 1.0f, 1.0f};

    // The audio thread's.
    ChordVoicing chord;
    bool chordOn = false;
    unsigned voices = 0; // harmony voices in MIDI mode as the chord last saw them, voice 1 in bit 0
    int sentNote[kVoices] = {-1, -1, -1, -1}; // the chord note each voice was last sent, or -1
    double rate = 0.0;                        // the rate the voicing counts its times in
    std::int64_t clock = 0;  // the first sample of the current block, counted since the start
    std::int32_t frames = 0; // of the current block
    // MIDI out: the block's events, filled while the block runs and read by the shell after it.
    MidiOutVoices out;
    bool outOn = false;
    // Where the engine's tracker reported in its last call, attached while MIDI out is on; the pitches
    // MIDI out last took from it or from the engine (lead 0 while unvoiced), and which harmony voices may
    // sound in the current stretch.
    TrackerReports reports;
    bool outVoiced = false;
    double outPitch = 0.0;
    double outShift[kVoices] = {0.0, 0.0, 0.0, 0.0};
    bool outVoiceOn[kVoices] = {false, false, false, false};
    bool outFresh = false; // MIDI out just switched on: the next stretch looks whatever changed
    int outLead = 1;
    double outRate = 0.0;
    KeyLearn learn;
    bool learning = false;
    std::int64_t untilPoll = 0; // frames until the learner ranks what it heard
};

} // namespace tolvane
