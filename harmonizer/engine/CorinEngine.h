// Front object of the voice engine: one mono input, a stereo mix of the direct voice and nine shifted paths.
// The engine knows nothing of any plug-in interface; it is steered only through setControl and setScale.
#pragma once

#include "EngineControl.h"
#include "InstructionSet.h"
#include "PitchTrack.h"

#include <atomic>
#include <memory>

namespace tolvane {

class TrackerReports;
class VoiceBank;
namespace refined {
class RefinedEngine;
}

class CorinEngine {
public:
    CorinEngine();
    ~CorinEngine();
    CorinEngine(const CorinEngine&) = delete;
    CorinEngine& operator=(const CorinEngine&) = delete;

    // Creates tracker and bank on first call; a rate that is not finite or not above 0 keeps the previous
    // one.
    void init(float sampleRate);
    // Host threads only, never the audio thread: makes the state the mode asked for needs, the refined
    // engine's on the first call after it was asked for (it is not made while only the classic one plays).
    // Until then the classic engine plays; once made, the audio thread crossfades to it and a reset lands on
    // it. Cheap when there is nothing to make.
    void prepare();
    // Any thread: the mode asked for waits for prepare().
    bool preparationPending() const;
    void setRate(float sampleRate);
    void reset();

    // Runs count samples, overwriting left/right (a host's adding call adds in its own shell).
    void process(int count, const float* input, int inputStride, float* left, float* right, int outputStride);
    // The block loop keeps the grains in lanes from call to call and, by default, writes them back to the
    // shifters after each call for whoever reads those between calls. A caller that reads them only
    // through bank(), which writes them back itself, turns this off and saves that copy on every call.
    void setPublishEveryCall(bool publish) { publishEveryCall_ = publish; }

    // While attached (null detaches), each call of process() empties `reports` and lists in it the samples
    // where the tracker of the engine that leads (see leadNote) reported, with the pitches it gave.
    void setReports(TrackerReports* reports) { reports_ = reports; }

    // The lanes' instruction set (defaultInstructionSet() unless set); one the processor lacks is refused.
    bool setInstructionSet(InstructionSet isa);
    InstructionSet instructionSet() const { return isa_; }

    // One control (EngineControl.h); none and ids outside the enum are ignored.
    void setControl(EngineControl control, float a, float b);
    void setScale(int voice, const int values[12], int marker);

    // Read access for the shell's tests and tools, from the audio thread or while it is stopped; null
    // before init.
    const PitchTrack* tracker() const { return tracker_.get(); }
    // The tracked note (69 = A 440 Hz) of the engine that leads, 0 while it has none: the classic one,
    // the refined one once a switch to it is half way. Between calls, from the audio thread.
    float leadNote() const {
        if (refinedLeads_) return refinedLeadNote();
        const PitchTrack* t = tracker_.get();
        return t != nullptr && !t->unvoiced && t->note > 0.0f ? t->note : 0.0f;
    }
    // Semitones harmony voice `voice` (1..4) of the engine that leads sounds from the tracked pitch; 0
    // while no pitch is tracked.
    float voiceShift(int voice) const;
    const VoiceBank* bank() const;
    float trackerGain() const { return trackerGain_; }
    // Null until prepare() made it.
    const refined::RefinedEngine* refinedEngine() const;

private:
    float refinedLeadNote() const;
    // The classic loop alone. Both run under process()'s floating-point guard.
    void processClassic(int count, const float* input, int inputStride, float* left, float* right,
                        int outputStride, TrackerReports* reports);
    // Any call while the refined engine plays or a switch between the two runs.
    struct RefinedState;
    void processModes(RefinedState& state, int count, const float* input, int inputStride, float* left,
                      float* right, int outputStride);

    std::unique_ptr<PitchTrack> tracker_;
    std::unique_ptr<VoiceBank> bank_;
    float trackerGain_ = 1.0f;
    bool publishEveryCall_ = true;
    TrackerReports* reports_ = nullptr;
    InstructionSet isa_ = defaultInstructionSet();
    float sampleRate_ = 44100.0f; // last usable rate; init and setRate keep it for unusable ones

    // The engine switch: the mode asked for (host side), and the refined engine with the switch's state
    // (the mix between the two and the samples each engine still runs unheard), made by prepare() and
    // handed to the audio thread through refined_.
    std::unique_ptr<RefinedState> refinedOwned_;
    std::atomic<RefinedState*> refined_{nullptr};
    // No std::mutex: the Windows builds' thread model has none.
    std::atomic_flag preparing_ = ATOMIC_FLAG_INIT;
    std::atomic<int> wantRefined_{0};
    std::atomic<int> unvoicedPass_{0};
    bool pureClassic_ = true;
    bool refinedLeads_ = false; // the audio thread's: whose pitches leadNote() and the reports give
};

} // namespace tolvane
