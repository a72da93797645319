// The LV2 face of the harmonizer: ShellCore driven from LV2 ports (its editor runs in the UI's process).
// Control ports act when their value changes (the host's view of a port may differ from the core's after a
// recall the host did not make, from MIDI or the editor: the port is then left as it is, and its next change
// applies as usual); MIDI and the UI's commands arrive on the atom control port, the UI learns the core's
// values from snapshots on the notify port, "midi out" leaves on the MIDI output, and the whole bank is
// the state.
#pragma once

#include "Lv2Ports.h"
#include "ShellCore.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolvane::lv2 {

class Lv2Effect final : public ShellCore {
public:
    Lv2Effect(double rate, LV2_URID_Map& map, std::int32_t maxBlock);

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    void setParameter(std::int32_t index, float value) override;
    void setProgram(std::int32_t program) override;

    // The host's worker (null without one): an engine switch that arrived through a port in run() has its
    // state made by work(), on the host's non-realtime thread.
    void setWorker(const LV2_Worker_Schedule* schedule) { worker = schedule; }
    LV2_Worker_Status work();

private:
    struct Urids {
        explicit Urids(LV2_URID_Map& map);
        LV2_URID midiEvent, object, blank, sequence, intType, floatType, boolType, chunk;
        LV2_URID command, request, snapshot, index, value, automate, values, names, preset, level, bank;
        LV2_URID editorCommand, kind, target, editorScale, trackedNote, heardKey, hostPorts;
    };

    void applyChangedPorts();
    void readControl(std::uint32_t frames);
    void takeCommand(const LV2_Atom_Object* object);
    void takeEditorCommand(const LV2_Atom_Object* object);
    void writeNotify();
    // The block's "midi out" events onto the MIDI output, as the VST 2.x build sends them.
    void writeMidiOut();
    void showAgain();
    // The current names into the writer's set, which becomes the ready one; on the thread that changed
    // them. takeNames makes the newest ready set the reader's, on the audio thread.
    void publishNames();
    void takeNames();

    Urids urids;
    LV2_Atom_Forge forge;
    const float* audioIn[2] = {nullptr, nullptr};
    float* audioOut[2] = {nullptr, nullptr};
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_Atom_Sequence* midiOut = nullptr;
    float* latency = nullptr;
    const LV2_Worker_Schedule* worker = nullptr;
    std::atomic<bool> workAsked{false};
    const float* params[kNumCorinParams] = {};
    // Each control port's value when the plug-in last looked at it.
    float seen[kNumCorinParams] = {};
    // After a restore the first look at the ports takes as seen, applying nothing, a port that holds the
    // value it had at the restore (the host's old view) or the value it had when the state was saved (the
    // host sets its saved port values again right after the restore); a port moved to anything else since
    // the restore is applied. A state without the saved values (an earlier build's) applies none.
    std::atomic<bool> resyncPorts{false};
    float portsAtRestore[kNumCorinParams] = {};
    float portsAtSave[kNumCorinParams] = {};
    bool havePortsAtSave = false;
    // save() may run beside run(): whichever takes the ports first applies them, the other leaves them (run()
    // takes them on its next block), so that neither waits. A restore takes it, waiting, to write the
    // values the first look after it compares with.
    std::atomic_flag portsBusy = ATOMIC_FLAG_INIT;
    // Bumped by every change the UI should see (on the audio thread, or a restore's); the notify writer
    // sends everything while the count differs from the one it last showed, else only the input level.
    std::atomic<std::uint32_t> changes{1};
    std::uint32_t shownChanges = 0;
    int shownLevel = -1;
    float shownNote = 0.0f;
    int shownKey = -1;

    // The presets' names as the UI is shown them (a few dozen characters; the state keeps the whole
    // name), handed from the thread that changed them (a restore) to the notify writer without a lock
    // and never torn: three sets, one for each side and one ready between them, whose slots are swapped
    // atomically. Each side keeps its own slot.
    static constexpr std::size_t kShownNameLength = 64;
    static constexpr int kNamesSlot = 3;
    static constexpr int kNamesFresh = 4; // the ready slot holds a set the reader has not taken yet
    struct ShownNames {
        char text[kNumCorinPrograms][kShownNameLength] = {};
        std::uint32_t length[kNumCorinPrograms] = {};
    };
    ShownNames shownNames[3];
    int namesWriting = 0;
    int namesReading = 1;
    std::atomic<int> namesReady{2};
};

} // namespace tolvane::lv2
