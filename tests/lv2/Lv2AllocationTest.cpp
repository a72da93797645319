// The LV2 plug-in's run allocates nothing after the first block, whatever arrives with it: port changes,
// MIDI in and out, the UI's commands and requests, a snapshot for the UI, blocks of every length up to the
// host's.
#include "AllocationCounter.h"
#include "CorinParams.h"
#include "CorinPlugin.h"
#include "Lv2Ports.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The tests call the plug-in's entry point directly, with no host library between; C linkage makes
// this the symbol the LV2 API defines.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace tolvane::lv2 {
namespace {

// One table for both tests and all instances, so a URI keeps its number for the life of the
// process.
std::map<std::string, LV2_URID>& uridTable() {
    static std::map<std::string, LV2_URID> table;
    return table;
}

// Maps every URI the test and the plug-in use before the counting starts.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto& table = uridTable();
    const auto found = table.find(uri);
    if (found != table.end()) {
        return found->second;
    }
    // Numbers start at 1 because LV2 reserves 0 for "no URID". Nothing is ever removed, so size +
    // 1 is always unused: the first URI gets 1, the next new one 2.
    const auto id = static_cast<LV2_URID>(table.size() + 1);
    // Adding an entry allocates, and so can the lookup, which builds a string from the URI.
    // Callers therefore map what they need before an allocation scope opens.
    table.emplace(uri, id);
    return id;
}

TEST(Lv2RunAllocations, NoneAfterTheFirstBlock) {
    LV2_URID_Map map{nullptr, mapUri};
    const std::int32_t maxBlock = 1024;
    // Tells the plug-in the longest block it will get, so it can size its buffers when
    // instantiated. The value is passed by pointer and the list ends at the entry with key 0.
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0,
                                           mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                                           sizeof(std::int32_t), mapUri(nullptr, LV2_ATOM__Int), &maxBlock},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
    const LV2_Descriptor* d = lv2_descriptor(0);
    LV2_Handle plugin = d->instantiate(d, 48000.0, "", features);
    ASSERT_NE(nullptr, plugin);

    std::vector<float> in(maxBlock, 0.25f), outL(maxBlock), outR(maxBlock);
    // The plug-in keeps the addresses of these elements once connected, so from then on the vector
    // may be written to but not resized.
    std::vector<float> controls(kNumCorinParams);
    for (int i = 0; i < kNumCorinParams; ++i) {
        controls[static_cast<std::size_t>(i)] =
            static_cast<float>(portValueOf(corinParamTable[i], corinParamTable[i].defaultValue()));
    }
    // Starts at a value the final check does not accept, so the 0 expected there must have been
    // written by the plug-in.
    float latency = -1.0f;
    // Atoms must start at 8-byte boundaries, which a plain byte array does not promise.
    alignas(8) std::uint8_t control[8192];
    alignas(8) std::uint8_t notify[8192];
    alignas(8) std::uint8_t midiOut[8192];
    d->connect_port(plugin, kPortInLeft, in.data());
    d->connect_port(plugin, kPortInRight, in.data());
    d->connect_port(plugin, kPortOutLeft, outL.data());
    d->connect_port(plugin, kPortOutRight, outR.data());
    d->connect_port(plugin, kPortControl, control);
    d->connect_port(plugin, kPortNotify, notify);
    d->connect_port(plugin, kPortLatency, &latency);
    d->connect_port(plugin, kPortMidiOut, midiOut);
    for (std::uint32_t i = 0; i < kNumCorinParams; ++i) {
        d->connect_port(plugin, portOfParam(static_cast<int>(i)), &controls[i]);
    }
    d->activate(plugin);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    const LV2_URID midi = mapUri(nullptr, LV2_MIDI__MidiEvent);
    const LV2_URID command = mapUri(nullptr, kCommandUri);
    const LV2_URID request = mapUri(nullptr, kRequestUri);
    const LV2_URID key = mapUri(nullptr, kIndexUri);
    const LV2_URID value = mapUri(nullptr, kValueUri);
    const LV2_URID automate = mapUri(nullptr, kAutomateUri);
    const LV2_URID editorCommand = mapUri(nullptr, kEditorCommandUri);
    const LV2_URID kind = mapUri(nullptr, kKindUri);
    const LV2_URID target = mapUri(nullptr, kTargetUri);
    // One host cycle: write the events into the control buffer, give the two output buffers their
    // capacity, move some ports, then run. It also executes inside the counted section, so it uses
    // only numbers mapped above and buffers that already exist.
    const auto block = [&](std::uint32_t frames, int round) {
        lv2_atom_forge_set_buffer(&forge, control, sizeof control);
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        // The note walks from 60 to 71 and the program from 0 to 3 as the rounds go on, so the
        // plug-in does not meet the same messages in each block.
        const std::uint8_t note[3] = {0x90, static_cast<std::uint8_t>(60 + round % 12), 100};
        const std::uint8_t program[3] = {0xC0, static_cast<std::uint8_t>(round % 4), 0};
        lv2_atom_forge_frame_time(&forge, frames / 3);
        lv2_atom_forge_atom(&forge, 3, midi);
        lv2_atom_forge_write(&forge, note, 3);
        if (round % 5 == 0) {
            lv2_atom_forge_frame_time(&forge, frames / 2);
            lv2_atom_forge_atom(&forge, 3, midi);
            lv2_atom_forge_write(&forge, program, 3);
        }
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge, 0);
        // Odd rounds send a command and even ones a request, with the same fields. The index is
        // kParamKey when the round divides by 3 and kParamDirectPan otherwise; the value steps
        // through 0, 0.25, 0.5, 0.75 and 1.
        lv2_atom_forge_object(&forge, &object, 0, round % 2 ? command : request);
        lv2_atom_forge_key(&forge, key);
        lv2_atom_forge_int(&forge, round % 3 ? kParamDirectPan : kParamKey);
        lv2_atom_forge_key(&forge, value);
        lv2_atom_forge_float(&forge, static_cast<float>(round % 5) * 0.25f);
        lv2_atom_forge_key(&forge, automate);
        lv2_atom_forge_bool(&forge, round % 4 == 0);
        lv2_atom_forge_pop(&forge, &object);
        // The editor's other commands: copies and solo.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, editorCommand);
        lv2_atom_forge_key(&forge, kind);
        lv2_atom_forge_int(&forge,
                           static_cast<std::int32_t>(round % 3 ? EditorCommand::copy : EditorCommand::solo));
        lv2_atom_forge_key(&forge, key);
        // Runs from -1 to 3, so a negative index is among the inputs, while the target below runs
        // from 0 to 9.
        lv2_atom_forge_int(&forge, round % 5 - 1);
        lv2_atom_forge_key(&forge, value);
        lv2_atom_forge_float(&forge, 0.0f);
        lv2_atom_forge_key(&forge, target);
        lv2_atom_forge_int(&forge, round % 10);
        lv2_atom_forge_pop(&forge, &object);
        lv2_atom_forge_pop(&forge, &seq);
        // On an output atom port the host states the room after the header in the size field, here
        // 8192 - 8 = 8184 bytes. The plug-in replaces it with the size of what it wrote, so it has
        // to be set anew before each run.
        reinterpret_cast<LV2_Atom*>(notify)->size = sizeof notify - sizeof(LV2_Atom);
        reinterpret_cast<LV2_Atom*>(midiOut)->size = sizeof midiOut - sizeof(LV2_Atom);
        controls[static_cast<std::size_t>(voiceParam(1 + round % 4, kVoiceOn))] =
            static_cast<float>(round % 2);
        controls[static_cast<std::size_t>(voiceParam(1 + round % 4, kVoiceScale))] =
            static_cast<float>(round % 37);
        // Goes from 0 down to -29, so the level port moves from one round to the next.
        controls[kParamDirectLevel] = -static_cast<float>(round % 30);
        d->run(plugin, frames);
    };
    // Every voice on, random on, one in MIDI mode, MIDI out on: the engine's whole path.
    controls[kParamMidiOut] = 1.0f;
    for (int v = 1; v <= kNumHarmonyVoices; ++v) {
        controls[static_cast<std::size_t>(voiceParam(v, kVoiceDual))] = 1.0f;
        controls[static_cast<std::size_t>(voiceParam(v, kVoiceRandom))] = 60.0f;
    }
    // The first block, at full length, stays outside the count: whatever the plug-in sets up once
    // may be allocated here.
    block(static_cast<std::uint32_t>(maxBlock), 0);
    std::size_t allocations = 0;
    {
        test::AllocationScope scope;
        const std::uint32_t lengths[] = {1, 64, 1024, 333, 17, 512, 1000, 2};
        // 64 rounds use each of the eight lengths eight times, starting with 64 in round 1 and
        // reaching the single frame in round 8. The longest equals the length announced in the
        // options.
        for (int round = 1; round <= 64; ++round) {
            block(lengths[round % 8], round);
        }
        // Read while the scope is open but checked after it, so that what the test framework
        // allocates is not counted.
        allocations = scope.count();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(0.0f, latency);
    d->deactivate(plugin);
    d->cleanup(plugin);
}

// The host's worker as a queue of requests; work() then runs on the test's thread, as the host's
// non-realtime thread would.
struct Worker {
    // Counts the calls of every instance sharing this worker. The request's data is not kept, and
    // the increment allocates nothing, which matters because the call comes from within a counted
    // run().
    int requests = 0;
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, uint32_t, const void*) {
        ++static_cast<Worker*>(handle)->requests;
        return LV2_WORKER_SUCCESS;
    }
};

// "engine" moved to "Refined" through its port in run(): the state is made by the host's worker, and until
// then the classic engine plays on. Two instances, the second kept on "Classic", hear the same sawtooth.
TEST(Lv2RunAllocations, AnEngineSwitchThroughItsPortIsPreparedByTheWorker) {
    LV2_URID_Map map{nullptr, mapUri};
    Worker worker;
    LV2_Worker_Schedule schedule{&worker, Worker::schedule};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature workerFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[] = {&mapFeature, &workerFeature, nullptr};
    const LV2_Descriptor* d = lv2_descriptor(0);
    // The worker functions are not part of the descriptor; they are asked for by URI, and a
    // plug-in without them answers null.
    const auto* work = static_cast<const LV2_Worker_Interface*>(d->extension_data(LV2_WORKER__interface));
    ASSERT_NE(nullptr, work);
    constexpr std::uint32_t kBlock = 512;
    std::vector<float> in(kBlock);
    // Everything the plug-in gets a pointer to lives here, in a fixed array, so the connected
    // addresses hold until cleanup. Only "heard" grows, and it is not connected to a port.
    struct Instance {
        LV2_Handle handle = nullptr;
        std::vector<float> controls, left, right, heard;
        alignas(8) std::uint8_t control[64] = {};
        alignas(8) std::uint8_t notify[8192] = {};
    } instances[2];
    for (Instance& i : instances) {
        i.handle = d->instantiate(d, 44100.0, "", features);
        ASSERT_NE(nullptr, i.handle);
        i.controls.resize(kNumCorinParams);
        for (int k = 0; k < kNumCorinParams; ++k)
            i.controls[static_cast<std::size_t>(k)] =
                static_cast<float>(portValueOf(corinParamTable[k], corinParamTable[k].defaultValue()));
        i.controls[static_cast<std::size_t>(voiceParam(1, kVoiceOn))] = 1.0f; // a harmony voice sounds
        i.left.resize(kBlock);
        i.right.resize(kBlock);
        d->connect_port(i.handle, kPortInLeft, in.data());
        d->connect_port(i.handle, kPortInRight, in.data());
        d->connect_port(i.handle, kPortOutLeft, i.left.data());
        d->connect_port(i.handle, kPortOutRight, i.right.data());
        d->connect_port(i.handle, kPortControl, i.control);
        d->connect_port(i.handle, kPortNotify, i.notify);
        for (std::uint32_t k = 0; k < kNumCorinParams; ++k)
            d->connect_port(i.handle, portOfParam(static_cast<int>(k)), &i.controls[k]);
        d->activate(i.handle);
    }
    // The port moves before block 4 and the work is done before block 30, so 26 blocks run with
    // the request pending.
    const int asked = 4, worked = 30, blocks = 80;
    std::size_t allocations = 0;
    long phase = 0;
    for (int b = 0; b < blocks; ++b) {
        // The phase runs on across blocks, so the sawtooth has no jump at their edges. 200 samples
        // a period at 44100 Hz give 220.5 Hz, with values from -0.3 to 0.297.
        for (float& x : in) x = 0.3f * (static_cast<float>(phase++ % 200) / 100.0f - 1.0f); // 220.5 Hz
        if (b == asked) instances[0].controls[kParamEngine] = 1.0f;
        if (b == worked) {
            EXPECT_EQ(1, worker.requests); // asked for once, however many blocks waited
            // Runs between two blocks and outside any scope, so preparing the engine may allocate.
            // No respond function is given and work_response is not called, so the result has to
            // reach run() through the instance itself.
            work->work(instances[0].handle, nullptr, nullptr, 1, nullptr);
        }
        for (Instance& i : instances) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(i.control);
            // An empty sequence: the size covers the 8-byte body and no event, so the switch can
            // come only from the port.
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
            reinterpret_cast<LV2_Atom*>(i.notify)->size = sizeof i.notify - sizeof(LV2_Atom);
            // Opened after the URI lookup above, which may allocate, and around one run at a time.
            test::AllocationScope scope;
            d->run(i.handle, kBlock);
            // The count is taken before the samples are appended, as that growth allocates too.
            // Only block 0 is exempt; the block that asks for the engine and the one that takes it
            // over both count.
            if (b > 0) allocations += scope.count();
            i.heard.insert(i.heard.end(), i.left.begin(), i.left.end());
        }
    }
    EXPECT_EQ(0u, allocations);
    // Sample for sample the classic engine until the worker ran; the refined one after its warm-up.
    const std::size_t waited = static_cast<std::size_t>(worked) * kBlock;
    // 30 * 512 = 15360 samples must match exactly, so even asking for the new engine may not
    // disturb the sound.
    EXPECT_TRUE(std::equal(instances[0].heard.begin(), instances[0].heard.begin() + static_cast<long>(waited),
                           instances[1].heard.begin()));
    double departure = 0.0;
    // Starts 8192 samples after the worker ran and goes to the end, sample 23552 to 40959. Without
    // this sum, an engine that was prepared but never used would pass.
    for (std::size_t k = waited + 8192; k < instances[0].heard.size(); ++k)
        departure += std::fabs(instances[0].heard[k] - instances[1].heard[k]);
    EXPECT_GT(departure, 1.0);
    for (Instance& i : instances) {
        d->deactivate(i.handle);
        d->cleanup(i.handle);
    }
}

} // namespace
} // namespace tolvane::lv2
