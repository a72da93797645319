// The JACK callback allocates nothing once running: the live client in this process on a real server,
// fed voice, notes and program changes (which the plug-in reports to the host from the audio thread), its
// "midi out" on midi_out.
#include "AllocationCounter.h"
#include "LiveJackClient.h"
#include "LiveProcessor.h"
#include "LiveRig.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace tolvane::test {
namespace {

TEST(LiveCallbackAllocations, NoneWhilePlayingVoiceNotesAndProgramChanges) {
    JackTestServer server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);

    live::LiveJackClient jack;
    bool noServer = false;
    ASSERT_TRUE(jack.open("tolvane", noServer, error)) << error;
    ASSERT_TRUE(jack.registerPorts(error)) << error;
    host::PluginHost host;
    host.setRecordAutomation(false);
    ASSERT_TRUE(host.load(TOLVANE_PLUGIN_FILE, "", error)) << error;
    for (int index : {9, 15, 23, 31}) {
        host.setParameter(index, 1.0f); // dual and three harmony voices
    }
    host.setParameter(25, 0.0f); // h2 on MIDI notes
    host.setParameter(99, 1.0f); // "midi out": the lead and the voices as notes on midi_out
    host.start(jack.sampleRate(), jack.bufferSize());
    live::LiveProcessor processor(host, jack.bufferSize());
    ASSERT_TRUE(jack.activate(processor, error)) << error;

    // Four seconds of a sung-like tone, a note every 50 ms, a program change every 300 ms.
    std::vector<float> tone(static_cast<size_t>(4 * kTestRate));
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(
            0.3 * std::sin(2.0 * 3.14159265358979 * 196.0 * static_cast<double>(i) / kTestRate));
    }
    std::vector<TimedMidi> midi;
    for (long f = 0; f < static_cast<long>(tone.size()); f += kTestRate / 20) {
        TimedMidi m;
        m.frame = f;
        const bool program = (f / (kTestRate / 20)) % 6 == 5;
        m.bytes[0] = program ? 0xC0 : 0x91;
        m.bytes[1] = static_cast<std::uint8_t>(program ? (f / kTestRate) % 4 : 55 + (f / 997) % 20);
        m.bytes[2] = 100;
        m.size = program ? 2 : 3;
        midi.push_back(m);
    }
    PlayerAndRecorder rig(server.name(), tone, midi, static_cast<long>(tone.size()));
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect(jack.clientName(), error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // first periods of every size and route

    const std::uint64_t periodsBefore = processor.periods();
    std::size_t allocations = 0;
    {
        AllocationScope scope;
        rig.begin();
        while (!rig.finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        allocations = scope.count();
    }
    const std::uint64_t periods = processor.periods() - periodsBefore;
    jack.deactivate();
    host.stop();
    jack.close();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(rig.recordedMidi().empty()) << "nothing came out of midi_out";
    EXPECT_GT(periods, static_cast<std::uint64_t>(3 * kTestRate / kTestPeriod)) << "the callback did not run";
    double energy = 0.0;
    for (float x : rig.recorded(0)) {
        energy += static_cast<double>(x) * x;
    }
    EXPECT_GT(energy, 1.0) << "nothing came out";
}

} // namespace
} // namespace tolvane::test
