// The editor made in this process, its window on a headless frame, against an audio thread: other
// threads' changes wait for the idle, and page switches and closes at any moment stay safe.
#include "ThreadHost.h"

#include "CorinEffect.h"
#include "HarmonizerEditor.h"
#include "toolkit/Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tolvane::threads {
namespace {

using namespace std::chrono_literals;

// Answers only the version question, with 2400, and gives 0 to every other opcode, so whatever
// else the effect asks of its host goes unanswered.
VstIntPtr TOLVANE_VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Goes through the C record as a host would. The effect is owned here; the editor pointer is only
// borrowed and is never deleted by the rig.
struct Rig {
    Rig() : effect(std::make_unique<CorinEffect>(quietHost)) {
        // The cast gives null when the link holds another type of editor, which is why each test
        // asserts the pointer before using it.
        editor = dynamic_cast<HarmonizerEditor*>(effect->getEditorLink());
        AEffect* record = effect->getAeffect();
        // Rate and block size go in while the effect is still off; switching the mains on comes
        // last. The 64 matches the frames of every block the tests process.
        record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        record->dispatcher(record, effSetBlockSize, 0, 64, nullptr, 0.0f);
        record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    std::unique_ptr<CorinEffect> effect;
    HarmonizerEditor* editor = nullptr;
};

// Reads the control itself, not the effect's parameter, so a test can tell whether the window has
// caught up with the effect.
float levelKnob(const HarmonizerEditor& editor, int column) {
    return editor.column(column).knobs[HarmonizerEditor::kLevel]->getValue();
}

// One 64-frame block at full scale: the meter's three LEDs.
void loudBlock(CorinEffect& effect) {
    float loud[64];
    for (float& x : loud) {
        x = 1.0f;
    }
    float* in[2] = {loud, loud};
    // Left unset because processReplacing overwrites its outputs. The sound is dropped: only the
    // meter reading it causes matters.
    float outL[64], outR[64];
    float* out[2] = {outL, outR};
    effect.processReplacing(in, out, 64);
}

TEST(EditorThreads, ChangesFromAnotherThreadReachTheControlsAtTheNextIdle) {
    Rig rig;
    ASSERT_NE(rig.editor, nullptr);
    ASSERT_TRUE(rig.editor->open(nullptr));
    rig.editor->idle();
    const int h2Level = voiceParam(2, kVoiceLevel);
    const float before = levelKnob(*rig.editor, 2);
    std::thread other([&] {
        rig.effect->setParameter(h2Level, 0.25f);
        // The recall comes after the write, so the level the window must end on is read back from
        // the effect below, not assumed to be 0.25.
        rig.effect->setProgram(2);
        loudBlock(*rig.effect);
    });
    // Joining first makes the outcome certain: the changes are complete, and no idle has run yet
    // to bring them to the window.
    other.join();
    // Nothing of the window was touched from the other thread.
    EXPECT_EQ(levelKnob(*rig.editor, 2), before);
    EXPECT_NE(rig.editor->getShownProgram(), 2);
    EXPECT_EQ(rig.editor->getLitLevelLeds(), 0);
    EXPECT_NE(rig.editor->pendingRefreshes(), 0u);
    rig.editor->idle();
    EXPECT_EQ(rig.editor->pendingRefreshes(), 0u);
    EXPECT_EQ(rig.editor->getShownProgram(), 2);
    EXPECT_EQ(levelKnob(*rig.editor, 2), rig.effect->getParameter(h2Level));
    EXPECT_EQ(rig.editor->getLitLevelLeds(), 3);
    rig.editor->close();
}

// Without a window the core only leaves notes for the editor (no call reaches it): the meter of the last
// block and the values written meanwhile show once a window opens, and automation reaches it again.
TEST(EditorThreads, WhatHappenedWhileNoWindowWasOpenShowsInTheNextWindow) {
    Rig rig;
    ASSERT_NE(rig.editor, nullptr);
    const int h3Level = voiceParam(3, kVoiceLevel);
    // The second round reopens an editor that was closed before. Its value differs from both 0.3
    // and 0.45, so a control still showing the first round would fail.
    for (int round = 0; round < 2; ++round) {
        std::thread other([&] {
            rig.effect->setParameter(h3Level, round == 0 ? 0.3f : 0.6f);
            loudBlock(*rig.effect);
        });
        other.join();
        ASSERT_TRUE(rig.editor->open(nullptr));
        rig.editor->idle();
        EXPECT_EQ(rig.editor->getLitLevelLeds(), 3) << "round " << round;
        EXPECT_EQ(levelKnob(*rig.editor, 3), rig.effect->getParameter(h3Level)) << "round " << round;
        // With the window now open, this write must take the ordinary path again: noted by the
        // other thread, shown by the next idle.
        std::thread automation([&] { rig.effect->setParameter(h3Level, 0.45f); });
        automation.join();
        rig.editor->idle();
        EXPECT_EQ(levelKnob(*rig.editor, 3), rig.effect->getParameter(h3Level)) << "round " << round;
        rig.editor->close();
    }
}

// Each voice row automated from another thread reaches its own control at the next idle, whatever
// row came before it.
TEST(EditorThreads, EachAutomatedVoiceRowReachesItsOwnControlAtTheNextIdle) {
    Rig rig;
    ASSERT_NE(rig.editor, nullptr);
    ASSERT_TRUE(rig.editor->open(nullptr));
    rig.editor->idle();
    // One write, one join, one idle. Nothing may be pending afterwards, so a single idle has to be
    // enough for a single row.
    auto setElsewhere = [&](int row, float value) {
        std::thread other([&] { rig.effect->setParameter(row, value); });
        other.join();
        rig.editor->idle();
        EXPECT_EQ(rig.editor->pendingRefreshes(), 0u) << "row " << row;
    };
    for (int v = 1; v <= 4; ++v) {
        const HarmonizerEditor::VoiceColumn& column = rig.editor->column(v);
        setElsewhere(voiceParam(v, kVoiceOn), 1.0f);
        EXPECT_EQ(column.onButton->getValue(), 1.0f) << "h" << v;
        setElsewhere(voiceParam(v, kVoiceDual), 1.0f);
        EXPECT_EQ(column.dualButton->getValue(), 1.0f) << "h" << v;
        for (int f = 0; f < HarmonizerEditor::kNumFields; ++f) {
            // Relies on the knob fields standing in the same order as the rows from kVoiceRandom
            // on: knob f belongs to row kVoiceRandom + f.
            const int row = voiceParam(v, kVoiceRandom + f);
            // Neighbouring fields get values 0.02 apart, so a knob fed from the row beside it
            // shows up. Voice 3, field 2 gets 0.3 + 0.04 = 0.34.
            setElsewhere(row, 0.1f * static_cast<float>(v) + 0.02f * static_cast<float>(f));
            EXPECT_EQ(column.knobs[f]->getValue(), rig.effect->getParameter(row))
                << "h" << v << " row " << row;
        }
    }
    rig.editor->close();
}

class EditorPages : public ::testing::TestWithParam<Cores> {};

TEST_P(EditorPages, SwitchesAndClosesWhileTheAudioThreadRecallsAndAutomates) {
    if (GetParam() == Cores::two && !twoCoresAvailable()) {
        GTEST_SKIP() << "one core only";
    }
    Rig rig;
    ASSERT_NE(rig.editor, nullptr);
    const std::vector<float> loud = tone(220.0, 64, 44100.0, 0.95);
    const std::vector<float> quiet(64, 0.0f);
    std::vector<float> outL(64), outR(64);
    long round = 0;
    // The counter and the output buffers belong to the audio side alone while both threads run, so
    // they need no lock.
    const auto audio = [&] {
        ++round;
        VstMidiEvent change{};
        change.type = kVstMidiType;
        // Stays within 0 to 63, inside the 64-frame block.
        change.deltaFrames = static_cast<VstInt32>(round % 64);
        change.midiData[0] = static_cast<char>(0xC0);
        change.midiData[1] = static_cast<char>(round % 4);
        // Laid out like VstEvents: count, reserved, two pointers. The list and its event sit on
        // this stack frame, so they outlive the processReplacing call below that may still read
        // them.
        struct {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[2];
        } list{1, 0, {reinterpret_cast<VstEvent*>(&change), nullptr}};
        rig.effect->processEvents(reinterpret_cast<VstEvents*>(&list));
        // Voices run from 1 to 4 and values from 0 to 36/36. Round 41 recalls program 1 and sets
        // voice 2 to 4/36.
        rig.effect->setParameter(voiceParam(1 + static_cast<int>(round % 4), kVoiceScale),
                                 static_cast<float>(round % 37) / 36.0f);
        // Loud and silent blocks alternate so that the meter keeps changing while the window opens
        // and closes.
        const std::vector<float>& input = round % 2 ? loud : quiet;
        float* in[2] = {const_cast<float*>(input.data()), const_cast<float*>(input.data())};
        float* out[2] = {outL.data(), outR.data()};
        rig.effect->processReplacing(in, out, 64);
    };
    long cycles = 0;
    // A failed open leaves only this lambda, so cycles counts the passes that got as far as
    // closing the window.
    const auto ui = [&] {
        ASSERT_TRUE(rig.editor->open(nullptr));
        rig.editor->idle();
        headless::click(*rig.editor->getFrame(), CPoint(249, 19)); // the page button
        rig.editor->idle();
        headless::click(*rig.editor->getFrame(), CPoint(249, 19));
        rig.editor->idle();
        rig.editor->close();
        ++cycles;
    };
    // The audio thread has been stopped and waited for when this returns, so the checks below
    // compare a window and an effect that no longer change.
    runTogether(GetParam(), 1000ms, ui, audio);
    EXPECT_GT(cycles, 0);
    // Once the audio thread is quiet, one idle brings the window in line with the effect.
    ASSERT_TRUE(rig.editor->open(nullptr));
    rig.editor->idle();
    EXPECT_EQ(rig.editor->getShownProgram(), rig.effect->getProgram());
    EXPECT_EQ(rig.editor->getLitLevelLeds(), rig.effect->inputLevelStep());
    rig.editor->close();
}

INSTANTIATE_TEST_SUITE_P(, EditorPages, ::testing::Values(Cores::one, Cores::two),
                         [](const ::testing::TestParamInfo<Cores>& p) { return coresName(p.param); });

} // namespace
} // namespace tolvane::threads
