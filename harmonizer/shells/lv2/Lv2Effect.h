// The LV2 face of the harmonizer: the format-neutral CorinPlugin driven from LV2 ports. Control ports
// act when their value changes (the host's view of a port may differ from the core's after a recall the
// host did not make, from MIDI or the editor: the port is then left as it is, and its next change applies
// as usual); MIDI and the UI's commands arrive on the atom control port, the UI learns the core's values
// from snapshots on the notify port, and the whole bank is the state.
#pragma once

#include "CorinPlugin.h"
#include "Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace tolvane::lv2 {

class Lv2Effect final : public CorinPlugin {
public:
    Lv2Effect(double rate, LV2_URID_Map& map, std::int32_t maxBlock);

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    void setParameter(std::int32_t index, float value) override;
    void setProgram(std::int32_t program) override;

private:
    struct Urids {
        explicit Urids(LV2_URID_Map& map);
        LV2_URID midiEvent, object, blank, sequence, intType, floatType, boolType, chunk;
        LV2_URID command, request, snapshot, index, value, automate, values, names, preset, level, bank;
    };

    void applyChangedPorts();
    void readControl(std::uint32_t frames);
    void takeCommand(const LV2_Atom_Object* object);
    void writeNotify();

    Urids urids;
    LV2_Atom_Forge forge;
    const float* audioIn[2] = {nullptr, nullptr};
    float* audioOut[2] = {nullptr, nullptr};
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    float* latency = nullptr;
    const float* params[kNumCorinParams] = {};
    // Each control port's value when the plug-in last looked at it.
    float seen[kNumCorinParams] = {};
    // After a restore the ports hold the host's old view: take them as seen, apply nothing.
    bool resyncPorts = false;
    // The UI has something new to show: everything, or only the input level.
    bool snapshotDue = true;
    int shownLevel = -1;
};

} // namespace tolvane::lv2
