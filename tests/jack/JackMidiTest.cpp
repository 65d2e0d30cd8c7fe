#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/midi/MidiManager.h"
#include "engine/midi/backends/jack/JackMidiBackend.h"
#include "tests/engine/midi/RecordingReceiver.h"
#include "tests/jack/JackProbe.h"
#include "tests/support/jack/JackServer.h"

namespace clavis::midi {
namespace {

using test::JackProbe;
using test::JackServer;

#define REQUIRE_SERVER(server) \
    if (!(server).Running()) CLAVIS_SKIP_OR_FAIL((server).Problem())

// The JACK MIDI input alone, on a client of its own or on the one shared.
MidiOptions JackOnly(JackClientShare share = {}) {
    MidiOptions options;
    options.backends = {[share] {
        JackMidiBackend::Settings settings;
        settings.share = share;
        return std::make_unique<JackMidiBackend>(settings);
    }};
    options.virtualDevice = false;
    return options;
}

// The scene side of a test: one object with a recording receiver, and the main
// thread's queue, run until the receiver has `count` calls or 5 s have passed.
struct Bridge {
    // Declaration order matters: the scene is built on the registry, the object in the scene and
    // the receiver on the object. The tests declare Bridge before MidiManager, so the manager is
    // destroyed first, while the queue it was given still exists.
    TypeRegistry registry;
    Scene scene{registry};
    MainThreadQueue queue;
    GameObject& object = scene.CreateObject("Bridge");
    RecordingReceiver& receiver = object.AddComponent<RecordingReceiver>();
    // One entry for each onCall after RecordFrames, so an index here matches the same index in
    // receiver.calls; the entry is empty when the event carries no JACK frame.
    std::vector<std::optional<uint32_t>> frames;

    // count is the total since the receiver was made, not the number of new calls, so callers add
    // what has already arrived.
    bool RunUntil(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (receiver.calls.size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Waits in slices of at most 50 ms, so that the deadline is looked at even when
            // nothing is queued.
            if (queue.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) queue.RunPending();
        }
        return true;
    }
    void RecordFrames(MidiManager& manager) {
        // The event is read inside the callback, while it is being delivered. The lambda keeps
        // references to this Bridge and to the manager, so both must exist for as long as calls
        // can come.
        receiver.onCall = [this, &manager] { frames.push_back(manager.DeliveringEvent()->time.jackFrame); };
    }
};

// SendMidi copies the bytes before it returns, so the local vector may go. It also waits until the
// process callback has taken the previous message, which puts successive messages into separate
// cycles.
void Send(JackProbe& probe, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> message(bytes);
    probe.SendMidi(message);
}

TEST(JackMidi, AnotherProgramPlaysClavisThroughClavisMidiIn) {
    JackServer server;
    REQUIRE_SERVER(server);
    Bridge bridge;
    MidiManager manager(bridge.queue, JackOnly());
    manager.RegisterReceiver(bridge.object);
    bridge.RecordFrames(manager);
    manager.InitializeMidi(nullptr);
    manager.StartScanBluetoothLeDevices(0);

    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    ASSERT_TRUE(probe.Exists("clavis:midi_in"));
    ASSERT_TRUE(probe.Connect(probe.Port("midi_out"), "clavis:midi_in"));
    // The server takes the new connection into its graph a cycle or two later; what
    // is sent before then goes nowhere (a slow, sanitized build meets that window).
    ASSERT_TRUE(probe.WaitFrames(4096));
    ASSERT_TRUE(bridge.RunUntil(1));
    EXPECT_EQ(bridge.receiver.calls.front(), "InputDeviceAttached(jack:clavis:midi_in)");
    EXPECT_FALSE(bridge.frames.front()) << "a device event has no frame time";

    const std::vector<std::string> expected{"NoteOn(jack:clavis:midi_in,0,0,60,100)", "PitchWheel(jack:clavis:midi_in,0,0,8192)",
                                            "NoteOff(jack:clavis:midi_in,0,0,60,0)", "NoteOn(jack:clavis:midi_in,0,0,62,80)",
                                            "NoteOff(jack:clavis:midi_in,0,0,62,0)"};
    // The first MIDI event the process thread reads stalls it under ThreadSanitizer
    // (the sanitizer symbolises the stacks of a suppressed report on that thread, for
    // about 25 periods), and JACK drops the MIDI of the cycles it misses. A warm-up
    // message, sent until one arrives, takes that stall before the test's own.
    for (int tries = 0;; ++tries) {
        const size_t before = bridge.receiver.calls.size();
        Send(probe, {0xB0, 0x50, 0x01});
        if (bridge.RunUntil(before + 1, std::chrono::seconds(2))) break;
        ASSERT_LT(tries, 10) << "the warm-up message never arrived";
    }
    ASSERT_EQ(bridge.receiver.calls.back(), "ControlChange(jack:clavis:midi_in,0,0,80,1)");
    // A client that misses a cycle (an xrun) never sees that cycle's MIDI: the server
    // moved on without it; such a round is played again. A message lost while no
    // cycle was missed is a fault.
    size_t first = 0;
    for (int round = 0;; ++round) {
        first = bridge.receiver.calls.size();
        const uint32_t xrunsBefore = probe.Xruns();
        Send(probe, {0x90, 0x3C, 0x64});
        Send(probe, {0xE0, 0x00, 0x40});
        Send(probe, {0x80, 0x3C, 0x00});
        Send(probe, {0x90, 0x3E, 0x50});
        Send(probe, {0x90, 0x3E, 0x00});  // a release as most keyboards send it
        const bool arrived = bridge.RunUntil(first + expected.size(), std::chrono::seconds(2));
        const std::vector<std::string> got(bridge.receiver.calls.begin() + static_cast<std::ptrdiff_t>(first),
                                           bridge.receiver.calls.end());
        if (arrived && got == expected) break;
        const uint32_t missed = probe.Xruns() - xrunsBefore;
        if (missed == 0 || round == 2) {
            std::string text;
            for (const auto& call : got) text += " " + call;
            FAIL() << "round " << round << ": five calls expected, got:" << text << " (cycles missed meanwhile: " << missed
                   << ")";
        }
    }
    ASSERT_EQ(bridge.frames.size(), first + expected.size());
    ASSERT_TRUE(bridge.frames[first] && bridge.frames[first + 2]);
    EXPECT_GT(*bridge.frames[first + 2], *bridge.frames[first]) << "sent in later cycles, stamped later";

    manager.TerminateMidi();
    EXPECT_FALSE(probe.Exists("clavis:midi_in"));
}

TEST(JackMidi, TheServerGoingAwayDetachesTheDevice) {
    JackServer server;
    REQUIRE_SERVER(server);
    Bridge bridge;
    MidiManager manager(bridge.queue, JackOnly());
    manager.RegisterReceiver(bridge.object);
    manager.InitializeMidi(nullptr);
    // Takes the attachment first, so that the second call awaited below is the detachment.
    ASSERT_TRUE(bridge.RunUntil(1));

    server.Stop();
    ASSERT_TRUE(bridge.RunUntil(2));
    EXPECT_EQ(bridge.receiver.calls.back(), "InputDeviceDetached(jack:clavis:midi_in)");
    manager.TerminateMidi();
}

// The parameter is true when the audio device closes before the MIDI manager.
class JackSharedClient : public testing::TestWithParam<bool> {};

// One client "clavis" carries out_l, out_r and midi_in. Either side may close first.
TEST_P(JackSharedClient, CarriesAudioAndMidiOnOneClient) {
    const bool audioClosesFirst = GetParam();
    JackServer server;
    REQUIRE_SERVER(server);
    audio::AudioEngine engine;
    auto device = std::make_unique<audio::JackAudioDevice>();
    ASSERT_TRUE(device->Open(engine, {}));

    Bridge bridge;
    MidiOptions options = JackOnly({device->SharedClient(), device->CycleHookSetter(), {}});
    MidiManager manager(bridge.queue, options);
    manager.RegisterReceiver(bridge.object);
    manager.InitializeMidi(nullptr);

    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    EXPECT_TRUE(probe.Exists("clavis:out_l"));
    ASSERT_TRUE(probe.Exists("clavis:midi_in"));
    ASSERT_TRUE(probe.Connect(probe.Port("midi_out"), "clavis:midi_in"));
    Send(probe, {0x90, 0x48, 0x7F});
    ASSERT_TRUE(bridge.RunUntil(2));
    EXPECT_EQ(bridge.receiver.calls[1], "NoteOn(jack:clavis:midi_in,0,0,72,127)");

    if (audioClosesFirst) {
        device.reset();
        manager.TerminateMidi();
    } else {
        manager.TerminateMidi();
        EXPECT_FALSE(probe.Exists("clavis:midi_in"));
        EXPECT_TRUE(probe.Exists("clavis:out_l"));
        device.reset();
    }
    EXPECT_FALSE(probe.Exists("clavis:out_l"));
    EXPECT_FALSE(probe.Exists("clavis:midi_in"));
}
INSTANTIATE_TEST_SUITE_P(CloseOrder, JackSharedClient, testing::Bool(),
                         [](const auto& info) { return info.param ? "AudioFirst" : "MidiFirst"; });

// On the sound device's client the MIDI input learns of the server going away as on
// a client of its own (the device line lists it no more), the device calls for its
// main-thread work by itself (no frames or input needed), and once the device is
// back the input opens again on the new client and plays.
TEST(JackMidi, OnASharedClientTheInputGoesWithTheServerAndComesBackWithIt) {
    JackServer server;
    REQUIRE_SERVER(server);
    audio::AudioEngine engine;
    audio::JackAudioDevice device;
    std::atomic<int> wakes{0};
    audio::AudioDeviceOptions deviceOptions;
    deviceOptions.wake = [&wakes] { ++wakes; };
    ASSERT_TRUE(device.Open(engine, deviceOptions));
    Bridge bridge;
    MidiOptions options;
    options.virtualDevice = false;
    // As the desktop platform makes it: on the device's client of the moment.
    options.backends = {[&device] {
        JackMidiBackend::Settings settings;
        settings.share = {device.SharedClient(), device.CycleHookSetter(), device.ShutdownHookSetter()};
        return std::make_unique<JackMidiBackend>(settings);
    }};
    MidiManager manager(bridge.queue, options);
    manager.RegisterReceiver(bridge.object);
    manager.InitializeMidi(nullptr);
    manager.StartScanBluetoothLeDevices(0);
    ASSERT_TRUE(bridge.RunUntil(1));
    EXPECT_EQ(manager.InputDevices(), std::vector<std::string>{"jack:clavis:midi_in"});

    server.Stop();
    ASSERT_TRUE(bridge.RunUntil(2)) << "no detach";
    EXPECT_EQ(bridge.receiver.calls.back(), "InputDeviceDetached(jack:clavis:midi_in)");
    EXPECT_TRUE(manager.InputDevices().empty());
    for (int i = 0; i < 300 && wakes == 0; ++i) usleep(10000);
    EXPECT_GT(wakes.load(), 0) << "the loss waits for someone to look";

    device.ReportStatus();  // says so, and starts reconnecting
    manager.CloseBackendsOnSoundDevice();  // as the runtime does when it hears of the loss
    server.Start();
    REQUIRE_SERVER(server);
    int ticks = 0;
    for (int seen = wakes; ticks < 20 && !device.Connected(); ++ticks) {
        for (int i = 0; i < 300 && wakes == seen; ++i) usleep(10000);
        ASSERT_GT(wakes.load(), seen) << "no wake while reconnecting";
        seen = wakes;
        device.ReportStatus();
    }
    ASSERT_TRUE(device.Connected());

    manager.ReopenBackendsOnSoundDevice();
    ASSERT_TRUE(bridge.RunUntil(3));
    EXPECT_EQ(bridge.receiver.calls.back(), "InputDeviceAttached(jack:clavis:midi_in)");
    EXPECT_EQ(manager.InputDevices(), std::vector<std::string>{"jack:clavis:midi_in"});
    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    ASSERT_TRUE(probe.Exists("clavis:midi_in"));
    ASSERT_TRUE(probe.Connect(probe.Port("midi_out"), "clavis:midi_in"));
    ASSERT_TRUE(probe.WaitFrames(4096));
    Send(probe, {0x90, 0x3C, 0x64});
    ASSERT_TRUE(bridge.RunUntil(4));
    EXPECT_EQ(bridge.receiver.calls.back(), "NoteOn(jack:clavis:midi_in,0,0,60,100)");
    manager.TerminateMidi();
    device.Close();
}

TEST(JackMidi, ASharedClientWhoseServerWentAwayClosesCleanly) {
    JackServer server;
    REQUIRE_SERVER(server);
    audio::AudioEngine engine;
    audio::JackAudioDevice device;
    ASSERT_TRUE(device.Open(engine, {}));
    Bridge bridge;
    MidiOptions options = JackOnly({device.SharedClient(), device.CycleHookSetter(), {}});
    MidiManager manager(bridge.queue, options);
    manager.RegisterReceiver(bridge.object);
    manager.InitializeMidi(nullptr);

    server.Stop();
    for (int i = 0; i < 500 && !device.ServerLost(); ++i) usleep(10000);
    ASSERT_TRUE(device.ServerLost());
    manager.TerminateMidi();
    device.Close();
    EXPECT_FALSE(engine.DeviceAttached());
}

}  // namespace
}  // namespace clavis::midi
