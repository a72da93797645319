/*
 * Translates LV2 ports, atom messages and saved state into calls on the shared core, and the
 * core's results back into atoms. A block goes through run() in a fixed order: changed ports,
 * start of block, incoming MIDI and commands, end of block, then MIDI out and the snapshot for the
 * UI. Changes bump one counter, and the notify writer sends a full snapshot while that counter
 * differs from the last one delivered. Since state calls may come from another thread, the port
 * bookkeeping is guarded by a flag and preset names travel through three swapped slots.
 */
#include "Lv2Effect.h"

#include "Lv2Atoms.h"
#include "NoteFollower.h"

#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane::lv2 {

// Every URI is mapped once here, so that the code run per block compares and writes plain integers
// and has no need to call the host's map.
Lv2Effect::Urids::Urids(LV2_URID_Map& map)
    : midiEvent(map.map(map.handle, LV2_MIDI__MidiEvent)), object(map.map(map.handle, LV2_ATOM__Object)),
      blank(map.map(map.handle, LV2_ATOM__Blank)), sequence(map.map(map.handle, LV2_ATOM__Sequence)),
      intType(map.map(map.handle, LV2_ATOM__Int)), floatType(map.map(map.handle, LV2_ATOM__Float)),
      boolType(map.map(map.handle, LV2_ATOM__Bool)), chunk(map.map(map.handle, LV2_ATOM__Chunk)),
      command(map.map(map.handle, kCommandUri)), request(map.map(map.handle, kRequestUri)),
      snapshot(map.map(map.handle, kSnapshotUri)), index(map.map(map.handle, kIndexUri)),
      value(map.map(map.handle, kValueUri)), automate(map.map(map.handle, kAutomateUri)),
      values(map.map(map.handle, kValuesUri)), names(map.map(map.handle, kNamesUri)),
      preset(map.map(map.handle, kPresetUri)), level(map.map(map.handle, kLevelUri)),
      bank(map.map(map.handle, kBankStateUri)), editorCommand(map.map(map.handle, kEditorCommandUri)),
      kind(map.map(map.handle, kKindUri)), target(map.map(map.handle, kTargetUri)),
      editorScale(map.map(map.handle, kEditorScaleUri)), trackedNote(map.map(map.handle, kTrackedNoteUri)),
      heardKey(map.map(map.handle, kHeardKeyUri)), hostPorts(map.map(map.handle, kHostPortsStateUri)) {}

Lv2Effect::Lv2Effect(double rate, LV2_URID_Map& map, std::int32_t maxBlock) : ShellCore(nullptr), urids(map) {
    lv2_atom_forge_init(&forge, &map);
    configure(rate, maxBlock);
    // Seeds the last seen port values from the core's own parameters, converted to port units and
    // to float as the ports are. A port that already holds the core's value then compares equal on
    // the first run() and is not applied.
    for (int i = 0; i < kNumCorinParams; ++i) {
        seen[i] = static_cast<float>(portValueOf(corinParamTable[i], getParameter(i)));
    }
    publishNames();
}

// The release pairs with the acquire load in writeNotify: a writer that sees the new count also
// sees what was stored before it, such as names just published. Only a difference from the last
// shown count matters, so several bumps before a snapshot cost one snapshot.
void Lv2Effect::showAgain() {
    changes.fetch_add(1, std::memory_order_release);
}

// Fills the writer's own slot, then swaps it with the ready one. From the initial writing 0,
// reading 1, ready 2, a publish leaves ready at 0 with the fresh bit (4) and writing at 2; the
// next takeNames gets slot 0 and leaves slot 1 as ready, without the bit.
void Lv2Effect::publishNames() {
    ShownNames& names = shownNames[namesWriting];
    for (int p = 0; p < numPrograms && p < kNumCorinPrograms; ++p) {
        // The editor shows a few dozen characters; the state keeps the whole name.
        const std::string& name = programName(p);
        // The copy has no terminating zero, so the length must travel with the text; writeNotify
        // passes both to the forge.
        names.length[p] = static_cast<std::uint32_t>(std::min(name.size(), kShownNameLength));
        std::memcpy(names.text[p], name.data(), names.length[p]);
    }
    namesWriting = namesReady.exchange(namesWriting | kNamesFresh, std::memory_order_acq_rel) & kNamesSlot;
}

void Lv2Effect::takeNames() {
    // Without the fresh bit the ready slot is one the reader has already given back, and swapping
    // would bring back older names. The exchange itself carries the ordering, so this first look
    // can be relaxed.
    if ((namesReady.load(std::memory_order_relaxed) & kNamesFresh) != 0) {
        namesReading = namesReady.exchange(namesReading, std::memory_order_acq_rel) & kNamesSlot;
    }
}

// Only stores the pointers; the values are read later, in run() or save(). The atom, latency and
// parameter pointers may be null, and their users test for it.
void Lv2Effect::connectPort(std::uint32_t port, void* data) {
    switch (port) {
    case kPortInLeft:
    case kPortInRight:
        audioIn[port - kPortInLeft] = static_cast<const float*>(data);
        return;
    case kPortOutLeft:
    case kPortOutRight:
        audioOut[port - kPortOutLeft] = static_cast<float*>(data);
        return;
    case kPortControl:
        control = static_cast<const LV2_Atom_Sequence*>(data);
        return;
    case kPortNotify:
        notify = static_cast<LV2_Atom_Sequence*>(data);
        return;
    case kPortLatency:
        latency = static_cast<float*>(data);
        return;
    case kPortMidiOut:
        midiOut = static_cast<LV2_Atom_Sequence*>(data);
        return;
    default:
        // A port number that belongs to no parameter is ignored.
        if (paramOfPort(port) >= 0) {
            params[paramOfPort(port)] = static_cast<const float*>(data);
        }
        return;
    }
}

void Lv2Effect::activate() {
    resume();
}

// Port changes and the UI's unautomated commands also come through this override, so the UI is
// told of them without a separate step.
void Lv2Effect::setParameter(std::int32_t index, float value) {
    ShellCore::setParameter(index, value);
    showAgain();
}

void Lv2Effect::setProgram(std::int32_t program) {
    ShellCore::setProgram(program);
    showAgain();
}

// Applies the ports that moved since the last look; called by both run() and save(). If the other
// holds the flag, this call returns at once, and the differences remain in place for a later look.
void Lv2Effect::applyChangedPorts() {
    if (portsBusy.test_and_set(std::memory_order_acquire)) {
        return;
    }
    // Consumed only once the flag is held, so a call that turned back above leaves the resync for
    // the next one.
    const bool resync = resyncPorts.exchange(false, std::memory_order_acq_rel);
    for (int i = 0; i < kNumCorinParams; ++i) {
        if (params[i] == nullptr) {
            continue;
        }
        const float v = *params[i];
        // NaN and infinities are skipped without being recorded, so the last finite value remains
        // the one to compare with.
        if (!std::isfinite(v) || v == seen[i]) {
            continue;
        }
        // Recorded whether or not it is applied below: a value taken as the host's own must not
        // look like a change on the next block.
        seen[i] = v;
        // Suppose a port stood at 0.2 at the restore and 0.7 was saved for it. On the first look
        // 0.2 or 0.7 is only recorded, while 0.5 is a move made since and reaches the core.
        const bool hostsOwn = resync && (!havePortsAtSave || v == portsAtRestore[i] || v == portsAtSave[i]);
        if (!hostsOwn) {
            setParameter(i, normalizedOfPort(corinParamTable[i], v));
        }
    }
    portsBusy.clear(std::memory_order_release);
}

// The object's type picks the action: a request only makes the next snapshot a full one, an editor
// command goes to takeEditorCommand, and a parameter command is decoded here. Other types are
// ignored.
void Lv2Effect::takeCommand(const LV2_Atom_Object* object) {
    if (object->body.otype == urids.request) {
        showAgain();
        return;
    }
    if (object->body.otype == urids.editorCommand) {
        takeEditorCommand(object);
        showAgain();
        return;
    }
    if (object->body.otype != urids.command) {
        return;
    }
    // The order of these queries fixes the indices of found below.
    PropertyQuery found[] = {{urids.index}, {urids.value}, {urids.automate}};
    if (!findProperties(object, found, 3)) {
        return;
    }
    const LV2_Atom* index = found[0].value;
    const LV2_Atom* value = found[1].value;
    const LV2_Atom* automate = found[2].value;
    if (!holds<std::int32_t>(index, urids.intType) || !holds<float>(value, urids.floatType)) {
        return;
    }
    const std::int32_t i = reinterpret_cast<const LV2_Atom_Int*>(index)->body;
    const float v = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
    if (!std::isfinite(v)) {
        return;
    }
    // The automate property is optional: when missing or of another type, the parameter is set
    // without telling the host.
    const bool tellHost = holds<std::int32_t>(automate, urids.boolType) &&
                          reinterpret_cast<const LV2_Atom_Bool*>(automate)->body != 0;
    if (tellHost) {
        setParameterAutomated(i, v);
    } else {
        setParameter(i, v);
    }
    showAgain();
}

// Kind and index are required for every command; value is read only for a global setting and
// target only for a copy. For solo, copy source and editor scale, index carries the whole
// argument.
void Lv2Effect::takeEditorCommand(const LV2_Atom_Object* object) {
    PropertyQuery found[] = {{urids.kind}, {urids.index}, {urids.value}, {urids.target}};
    if (!findProperties(object, found, 4)) {
        return;
    }
    const LV2_Atom* kind = found[0].value;
    const LV2_Atom* index = found[1].value;
    const LV2_Atom* value = found[2].value;
    const LV2_Atom* target = found[3].value;
    if (!holds<std::int32_t>(kind, urids.intType) || !holds<std::int32_t>(index, urids.intType)) {
        return;
    }
    const std::int32_t i = reinterpret_cast<const LV2_Atom_Int*>(index)->body;
    // A kind that matches no case changes nothing, though takeCommand still asks for a snapshot.
    switch (static_cast<EditorCommand>(reinterpret_cast<const LV2_Atom_Int*>(kind)->body)) {
    case EditorCommand::globalSetting:
        if (holds<float>(value, urids.floatType)) {
            const float v = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            if (std::isfinite(v)) {
                setGlobalSetting(i, v);
            }
        }
        return;
    case EditorCommand::solo:
        setSolo(i);
        return;
    case EditorCommand::copySource:
        setCopySource(i);
        return;
    case EditorCommand::copy:
        if (holds<std::int32_t>(target, urids.intType)) {
            copyItems(i, reinterpret_cast<const LV2_Atom_Int*>(target)->body);
        }
        return;
    case EditorCommand::editorScale:
        chooseEditorScale(i);
        return;
    }
}

void Lv2Effect::readControl(std::uint32_t frames) {
    if (control == nullptr || control->atom.type != urids.sequence) {
        return;
    }
    // Events past the list's room are dropped. A host's event out of order or outside the block costs
    // only its own timing: it is moved into the block and to its place in time, after the events of its
    // time (among those the host's order holds).
    const std::int64_t last = frames > 0 ? std::int64_t{frames} - 1 : 0;
    forEachEvent(control, [&](const LV2_Atom_Event& event) {
        const LV2_Atom& body = event.body;
        if (body.type == urids.midiEvent) {
            if (body.size == 0) {
                return;
            }
            MidiEvent m;
            // In a block of 64 frames, an event at 70 goes to 63 and one at -5 to 0. With no
            // frames, last is 0 rather than -1, because clamp needs its lower bound not to exceed
            // the upper.
            m.deltaFrames = static_cast<std::int32_t>(std::clamp<std::int64_t>(event.time.frames, 0, last));
            const auto* bytes = reinterpret_cast<const unsigned char*>(&body + 1);
            // At most three bytes are taken, and no more than the event holds.
            for (std::uint32_t k = 0; k < 3 && k < body.size; ++k) {
                m.midiData[k] = bytes[k];
            }
            blockNote(m);
        } else if ((body.type == urids.object || body.type == urids.blank) &&
                   body.size >= sizeof(LV2_Atom_Object_Body)) {
            // The size test above guarantees the object's header, which takeCommand reads before
            // findProperties checks anything.
            takeCommand(reinterpret_cast<const LV2_Atom_Object*>(&body));
        }
    });
}

// Starts a sequence in the host's buffer on each call, and adds one snapshot object at frame 0
// only when something moved. Level, note and key go in every snapshot; program, editor scale,
// values and names only when a change is due.
void Lv2Effect::writeNotify() {
    if (notify == nullptr) {
        return;
    }
    // The host says in the atom's size how much room its buffer has.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(notify), notify->atom.size);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0) {
        return;
    }
    const int level = inputLevelStep();
    const float note = getTrackedNote();
    const int key = getHeardKey();
    // A change the readout can show (half a cent), or the note coming or going.
    const bool noteMoved = std::fabs(note - shownNote) >= 0.005f || (note == 0.0f) != (shownNote == 0.0f);
    // Changes made on another thread meanwhile count as not shown yet.
    const std::uint32_t seenChanges = changes.load(std::memory_order_acquire);
    const bool due = seenChanges != shownChanges;
    // A buffer too small for a whole snapshot leaves it due; every frame pushed is popped all the same.
    if ((due || level != shownLevel || noteMoved || key != shownKey) &&
        lv2_atom_forge_frame_time(&forge, 0) != 0) {
        LV2_Atom_Forge_Frame object;
        if (lv2_atom_forge_object(&forge, &object, 0, urids.snapshot) == 0) {
            lv2_atom_forge_pop(&forge, &sequence);
            return;
        }
        bool written =
            lv2_atom_forge_key(&forge, urids.level) != 0 && lv2_atom_forge_int(&forge, level) != 0 &&
            lv2_atom_forge_key(&forge, urids.trackedNote) != 0 && lv2_atom_forge_float(&forge, note) != 0 &&
            lv2_atom_forge_key(&forge, urids.heardKey) != 0 && lv2_atom_forge_int(&forge, key) != 0;
        if (written && due) {
            float values[kNumCorinParams];
            for (int i = 0; i < kNumCorinParams; ++i) {
                values[i] = getParameter(i);
            }
            // The chain stops at the first write that finds no room, and written then stays false
            // through the names.
            written =
                lv2_atom_forge_key(&forge, urids.preset) != 0 &&
                lv2_atom_forge_int(&forge, getProgram()) != 0 &&
                lv2_atom_forge_key(&forge, urids.editorScale) != 0 &&
                lv2_atom_forge_int(&forge, chosenEditorScale()) != 0 &&
                lv2_atom_forge_key(&forge, urids.values) != 0 &&
                lv2_atom_forge_vector(&forge, sizeof(float), urids.floatType, kNumCorinParams, values) != 0;
            LV2_Atom_Forge_Frame tuple;
            written = written && lv2_atom_forge_key(&forge, urids.names) != 0;
            // Remembered apart from written, since a name that does not fit clears written while
            // the tuple's frame still has to be popped.
            const bool inTuple = written && lv2_atom_forge_tuple(&forge, &tuple) != 0;
            written = inTuple;
            // Taken after the change count was read: restore() publishes names before it bumps the
            // count, so a snapshot that answers that bump carries the new names.
            takeNames();
            const ShownNames& names = shownNames[namesReading];
            for (int p = 0; written && p < numPrograms && p < kNumCorinPrograms; ++p) {
                written = lv2_atom_forge_string(&forge, names.text[p], names.length[p]) != 0;
            }
            if (inTuple) {
                lv2_atom_forge_pop(&forge, &tuple);
            }
        }
        lv2_atom_forge_pop(&forge, &object);
        // After an incomplete write the shown values stay as they were, so the same differences
        // trigger another attempt on the next block.
        if (written) {
            shownLevel = level;
            shownNote = note;
            shownKey = key;
            shownChanges = seenChanges;
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

void Lv2Effect::writeMidiOut() {
    if (midiOut == nullptr) {
        return;
    }
    // An empty sequence while "midi out" is off; events past the host's room are left out.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(midiOut), midiOut->atom.size);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0) {
        return;
    }
    const MidiOutBuffer& sent = midiOutEvents();
    // Each event whole or not at all: its time, its atom header and three bytes padded to eight.
    constexpr std::uint32_t kEventRoom = sizeof(LV2_Atom_Event) + 8;
    // The event header takes 16 bytes and the padded data 8, so 24 are needed. A 64-byte buffer,
    // 16 of them used by the sequence's head, holds two events: they end at 40 and 64, and a third
    // would need 88. The writes below rely on this test and do not check their results.
    for (int i = 0; i < sent.count() && forge.offset + kEventRoom <= forge.size; ++i) {
        lv2_atom_forge_frame_time(&forge, sent[i].offset);
        lv2_atom_forge_atom(&forge, 3, urids.midiEvent);
        lv2_atom_forge_write(&forge, sent[i].bytes, 3);
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

// Ports come first so that their values are in the core before the block starts. The outputs come
// after endBlock(), so the MIDI events and the snapshot reflect the finished block.
void Lv2Effect::run(std::uint32_t frames) {
    applyChangedPorts();
    beginBlock(audioIn, audioOut, static_cast<std::int32_t>(frames), nullptr);
    readControl(frames);
    if (latency != nullptr) {
        *latency = 0.0f;
    }
    endBlock();
    writeMidiOut();
    writeNotify();
    // The exchange keeps to one request at a time: while one is outstanding, later blocks do not
    // schedule another. If the host refuses the job, the flag is cleared and the next block may
    // ask again.
    if (worker != nullptr && enginePreparationPending() &&
        !workAsked.exchange(true, std::memory_order_relaxed)) {
        // The byte is only a payload for the call; the worker side does not read it.
        const std::uint8_t job = 1;
        if (worker->schedule_work(worker->handle, sizeof job, &job) != LV2_WORKER_SUCCESS) {
            workAsked.store(false, std::memory_order_relaxed);
        }
    }
}

LV2_Worker_Status Lv2Effect::work() {
    // Cleared before the preparation, not after, so that a switch arriving while it runs can still
    // schedule another job.
    workAsked.store(false, std::memory_order_relaxed);
    prepareEngine();
    return LV2_WORKER_SUCCESS;
}

// The bank in the same layout as the VST 2.x bank chunk, as an atom:Chunk that hosts keep as it is.
LV2_State_Status Lv2Effect::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    // A host that does not run the plug-in while its transport is stopped may have moved ports since the
    // last run(): they are taken here as the next run() would take them.
    applyChangedPorts();
    const std::vector<std::uint8_t> chunk = saveBank();
    const LV2_State_Status stored = store(handle, urids.bank, chunk.data(), chunk.size(), urids.chunk,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (stored != LV2_STATE_SUCCESS) {
        return stored;
    }
    // Each port's float is stored as four bytes, lowest first, whatever the machine's byte order:
    // 1.0 has the bits 0x3F800000 and is written as 00 00 80 3F. restore() rebuilds it the same
    // way.
    std::uint8_t ports[4 * kNumCorinParams];
    for (int i = 0; i < kNumCorinParams; ++i) {
        // An unconnected port has no host value, so the core's own, in port units, stands in for
        // it.
        const float v = params[i] != nullptr
                            ? *params[i]
                            : static_cast<float>(portValueOf(corinParamTable[i], getParameter(i)));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            ports[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return store(handle, urids.hostPorts, ports, sizeof ports, urids.chunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// Checked whole before anything changes: a missing, foreign or damaged bank leaves the state as it was.
LV2_State_Status Lv2Effect::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, urids.bank, &size, &type, &flags);
    if (data == nullptr) {
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    if (type != urids.chunk) {
        return LV2_STATE_ERR_BAD_TYPE;
    }
    if (!loadBank(static_cast<const std::uint8_t*>(data), size)) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    publishNames();
    const void* ports = retrieve(handle, urids.hostPorts, &size, &type, &flags);
    // The first look at the ports reads what follows under the same flag; a run holding it finishes soon,
    // and this host thread waits for it (the audio thread never waits: it skips the ports a block).
    while (portsBusy.test_and_set(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    // The saved ports are optional: without them, or with a size that is not a whole number of
    // floats, the restore still succeeds and the flag records that there is nothing to compare
    // with.
    havePortsAtSave = ports != nullptr && type == urids.chunk && size >= 4 && size % 4 == 0;
    for (int i = 0; i < kNumCorinParams; ++i) {
        portsAtRestore[i] = params[i] != nullptr ? *params[i] : 0.0f;
        // Rows the saving build did not have: the value the restore gave them.
        float saved = static_cast<float>(portValueOf(corinParamTable[i], getParameter(i)));
        // The byte count tells how many ports were saved: 40 bytes cover indices 0 to 9. Entries
        // beyond the current parameters are not read.
        if (havePortsAtSave && static_cast<std::size_t>(i) < size / 4) {
            const auto* bytes = static_cast<const std::uint8_t*>(ports) + 4 * i;
            const std::uint32_t bits =
                static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
            std::memcpy(&saved, &bits, sizeof saved);
        }
        portsAtSave[i] = saved;
    }
    // Set while portsBusy is still held and after both arrays are filled, so the look that
    // consumes it finds them complete.
    resyncPorts.store(true, std::memory_order_release);
    portsBusy.clear(std::memory_order_release);
    showAgain();
    return LV2_STATE_SUCCESS;
}

} // namespace tolvane::lv2
